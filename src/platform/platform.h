// What the benchmark needs from the operating system, one implementation file
// per platform.
#pragma once

#include <cstddef>
#include <cstdint>

// Asks the heap to keep the memory it frees, for blocks of up to
// largest_block bytes, rather than hand it back to the system. True when it
// will: memory touched once then stays mapped, and later blocks reuse it
// without page faults. False where the heap cannot, and nothing is changed.
bool heap_keep_freed_memory(size_t largest_block);

// High-resolution counter: raw ticks and ticks per second.
int64_t counter_frequency();
int64_t counter_ticks();

// Formatted printing to standard output. The bytes are those of a Windows
// text-mode stream everywhere: strings pass through unchanged (our texts are
// Shift_JIS) and every line feed becomes CR LF. On a terminal each call's
// output is shown before it returns; redirected output is buffered.
void console_print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes out whatever standard output still holds. False when any of the
// run's output could not be written.
bool console_finish();

// Shows text under caption and waits until the user has seen it; returns at
// once when nobody is there to see it, so unattended runs never hang.
void message_box(const char* text, const char* caption);
