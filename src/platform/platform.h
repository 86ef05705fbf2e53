// What the benchmark needs from the operating system, one implementation file
// per platform.
#pragma once

#include <cstddef>
#include <cstdint>

// Asks the heap to keep the memory it frees, for blocks of up to
// largest_block bytes, rather than hand it back to the system. True when it
// will: memory touched once then stays mapped, and later blocks reuse it
// without page faults. False where the heap cannot be told so; the caller
// then keeps its blocks itself. A heap refusing part of the request may keep
// the part it took, which is harmless to blocks the caller keeps.
bool heap_keep_freed_memory(size_t largest_block);

// High-resolution counter: raw ticks and ticks per second.
int64_t counter_frequency();
int64_t counter_ticks();

// Formatted printing to standard output. Files and pipes get the bytes of a
// Windows text-mode stream everywhere: strings pass through unchanged (our
// texts are Shift_JIS) and every line feed becomes CR LF, in blocks of 512
// bytes. A terminal shows each call's output before it returns, with the
// texts decoded: POSIX converts them to the terminal's codeset, Windows
// writes them to the console as UTF-16.
void console_print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes out whatever standard output still holds. False when any of the
// run's output could not be written (on POSIX a pipe whose reader has gone
// included: SIGPIPE is ignored from the first print on).
bool console_finish();

// Shows text under caption, both Shift_JIS, to the user.
// Windows: always a modal message box (the texts as UTF-16, one OK button,
// no owner window) that halts the run until it is dismissed, also when
// nobody is there to see it.
// POSIX: with standard input on a terminal and the controlling terminal
// open, the caption, the text and a prompt there, then waits for Enter;
// otherwise one line "caption: text" on standard error, returning at once so
// unattended runs never hang. Standard output is written out first.
void message_box(const char* text, const char* caption);
