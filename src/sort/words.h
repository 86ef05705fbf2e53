// Checked heap arrays of 32-bit words, shared by the sorts and the driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Heap array of count 32-bit words. Never returns null: when the heap is
// exhausted it writes one line to stderr and ends the process with
// exit_out_of_memory, since no caller has a way to report the failure.
uint32_t* allocate_words(uint32_t count);
void release_words(uint32_t* words);

// For a heap that gives large blocks back to the system when they are
// released: from now on an array of up to largest_block bytes is kept when
// released, and handed out again for any later request it can hold, so its
// pages stay mapped. Arrays of other sizes are still freed.
void keep_released_words(size_t largest_block);
// Frees every kept array and stops keeping them; arrays still in use are
// freed when they are released.
void free_kept_words();
//
// Once keeping is on, allocate_words and release_words share the kept arrays
// without a lock: call them from one thread at a time, as the program does.

