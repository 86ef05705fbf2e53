// Windows: the performance counter, the C runtime's text-mode stdout (which
// writes CR LF itself and passes Shift_JIS bytes through) and MessageBoxA.
#include "platform.h"

#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace {

struct console_state {
    bool ready = false;
    bool lost = false;
};

console_state& console()
{
    static console_state state;
    if (!state.ready) {
        state.ready = true;
        // Unbuffered on a console so each trial's time shows at once;
        // redirected output gets one small block buffer.
        if (_isatty(_fileno(stdout))) {
            std::setvbuf(stdout, nullptr, _IONBF, 0);
        } else {
            std::setvbuf(stdout, nullptr, _IOFBF, 512);
        }
    }
    return state;
}

}  // namespace

bool heap_keep_freed_memory(size_t)
{
    // The C runtime's heap takes blocks this large (above about 512 KiB,
    // 1 MiB on 64-bit) straight from VirtualAlloc and gives them back with
    // VirtualFree on release; keeping them would take an allocator of our own.
    return false;
}

int64_t counter_frequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

int64_t counter_ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void console_print(const char* format, ...)
{
    console_state& state = console();
    va_list args;
    va_start(args, format);
    if (std::vfprintf(stdout, format, args) < 0) state.lost = true;
    va_end(args);
}

bool console_finish()
{
    console_state& state = console();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) state.lost = true;
    return !state.lost;
}

void message_box(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK);
}
