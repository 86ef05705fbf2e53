// Windows: the performance counter, standard output and the message box.
// The texts are code page 932; a console and a message box get them as
// UTF-16 through the wide calls, so they read right whatever the system's
// code page. Files and pipes get the exact bytes from the C runtime's
// text-mode stdout, which writes CR LF itself.
#include "platform.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct console_state {
    bool ready = false;
    bool lost = false;
    HANDLE console = nullptr;  // standard output, when it is a console
};

console_state& console()
{
    static console_state state;
    if (!state.ready) {
        state.ready = true;
        // GetConsoleMode succeeds for a console alone; _isatty would also
        // take a character device such as NUL for one.
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0) {
            state.console = out;
            std::setvbuf(stdout, nullptr, _IONBF, 0);
        } else {
            // Redirected output gets one small block buffer.
            std::setvbuf(stdout, nullptr, _IOFBF, 512);
        }
    }
    return state;
}

// Code page 932 text as UTF-16; false when the system cannot convert it.
bool from_cp932(const char* text, size_t length, std::wstring& wide)
{
    wide.clear();
    if (length == 0) return true;
    const int in_length = static_cast<int>(length);
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, in_length, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, in_length, &wide[0], n) == n;
}

// Writes formatted text to the console as UTF-16, each line feed as CR LF
// as text mode writes it. Falls back to the bytes through the C runtime
// when code page 932 is not there to convert them.
bool write_console(HANDLE out, const char* format, va_list args)
{
    char small[256];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
        text.assign(small, static_cast<size_t>(length));
    } else if (length >= 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    if (length < 0) return false;

    std::wstring wide;
    if (!from_cp932(text.data(), text.size(), wide)) {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }
    std::wstring lines;
    lines.reserve(wide.size() + 8);
    for (const wchar_t c : wide) {
        if (c == L'\n') lines.push_back(L'\r');
        lines.push_back(c);
    }
    const wchar_t* at = lines.data();
    size_t left = lines.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left < 16384 ? static_cast<DWORD>(left) : 16384;
        if (WriteConsoleW(out, at, chunk, &written, nullptr) == 0 || written == 0) return false;
        at += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool heap_keep_freed_memory(size_t)
{
    // The C runtime's heap takes blocks this large (above about 512 KiB,
    // 1 MiB on 64-bit) straight from VirtualAlloc and gives them back with
    // VirtualFree on release, and has no setting to keep them: the caller
    // keeps them itself.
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
    if (state.console != nullptr) {
        if (!write_console(state.console, format, args)) state.lost = true;
    } else if (std::vfprintf(stdout, format, args) < 0) {
        state.lost = true;
    }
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
    std::wstring wide_text, wide_caption;
    if (from_cp932(text, std::strlen(text), wide_text) && from_cp932(caption, std::strlen(caption), wide_caption)) {
        MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_OK);
    } else {
        MessageBoxA(nullptr, text, caption, MB_OK);
    }
}
