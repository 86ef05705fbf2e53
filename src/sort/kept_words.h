// The heap behind allocate_words and release_words: malloc and free, except
// that arrays are kept for reuse once keep_released_words has been called.
// Apart from words.cpp so that a program which supplies its own
// allocate_words and release_words still links the keeping switch.
#pragma once

#include <cstddef>

// A block of at least bytes bytes; null when the heap is exhausted.
void* take_words_block(size_t bytes);
// Keeps or frees a block from take_words_block.
void give_words_block(void* block);
