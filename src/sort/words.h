// Checked heap arrays of 32-bit words, shared by the sorts and the driver.
#pragma once

#include <cstdint>

// Heap array of count 32-bit words. Never returns null: when the heap is
// exhausted it writes one line to stderr and ends the process with
// exit_out_of_memory, since no caller has a way to report the failure.
uint32_t* allocate_words(uint32_t count);
void release_words(uint32_t* words);
