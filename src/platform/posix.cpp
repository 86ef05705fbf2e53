// POSIX stand-ins for the Windows counter, console stream and message box.
#include "platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Terminal output is decoded from CP932 to the terminal's own codeset so the
// Japanese texts are readable; files and pipes get the exact bytes.
struct display_converter {
    bool ready = false;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

bool codeset_is_cp932(const char* codeset)
{
    static const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932",
                                        "WINDOWS-31J", "MS_KANJI", "CSSHIFTJIS"};
    for (const char* name : names) {
        if (strcasecmp(codeset, name) == 0) return true;
    }
    return false;
}

iconv_t display_conversion()
{
    static display_converter converter;
    if (!converter.ready) {
        converter.ready = true;
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        if (codeset != nullptr && *codeset != '\0' && !codeset_is_cp932(codeset)) {
            converter.cd = iconv_open(codeset, "CP932");
        }
    }
    return converter.cd;
}

// Decodes CP932 text for a terminal. Falls back to the bytes as they stand
// when the codeset has no conversion or a byte has no equivalent.
std::string for_display(const char* text, size_t length)
{
    const iconv_t cd = display_conversion();
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text, length);
    std::string out(length * 4 + 16, '\0');
    char* in = const_cast<char*>(text);
    size_t in_left = length;
    char* to = &out[0];
    size_t to_left = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1)) {
        return std::string(text, length);
    }
    out.resize(out.size() - to_left);
    return out;
}

struct console_state {
    bool ready = false;
    bool terminal = false;
    bool lost = false;  // some output could not be written
};

console_state& console()
{
    static console_state state;
    if (!state.ready) {
        state.ready = true;
        state.terminal = isatty(STDOUT_FILENO) == 1;
        // Unbuffered on a terminal so each trial's time shows at once; a
        // redirected stream gets one small block buffer.
        if (state.terminal) {
            std::setvbuf(stdout, nullptr, _IONBF, 0);
        } else {
            std::setvbuf(stdout, nullptr, _IOFBF, 512);
        }
    }
    return state;
}

// Text-mode translation: LF goes out as CR LF.
std::string with_crlf(const char* text, size_t length)
{
    std::string out;
    out.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

void write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

int64_t counter_frequency()
{
    return 1000000000;
}

int64_t counter_ticks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void console_print(const char* format, ...)
{
    console_state& state = console();
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (length < 0) {
        state.lost = true;
    } else if (static_cast<size_t>(length) < sizeof small) {
        text.assign(small, static_cast<size_t>(length));
    } else {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);

    std::string bytes = with_crlf(text.data(), text.size());
    if (state.terminal) bytes = for_display(bytes.data(), bytes.size());
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) state.lost = true;
}

bool console_finish()
{
    console_state& state = console();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) state.lost = true;
    return !state.lost;
}

void message_box(const char* text, const char* caption)
{
    const size_t text_length = std::strlen(text);
    // Modal only when someone is at the keyboard: standard input is a
    // terminal and the controlling terminal can be opened.
    if (isatty(STDIN_FILENO) == 1) {
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            std::fflush(stdout);
            std::string box = "\r\n[" + std::string(caption) + "] " +
                              for_display(text, text_length) + "\r\nPress Enter to continue. ";
            write_all(tty, box);
            char c = 0;
            for (;;) {
                const ssize_t n = read(tty, &c, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || c == '\n') break;
            }
            close(tty);
            return;
        }
    }
    std::string line = std::string(caption) + ": ";
    if (isatty(STDERR_FILENO) == 1) {
        line += for_display(text, text_length);
    } else {
        line.append(text, text_length);
    }
    line += '\n';
    std::fflush(stderr);
    write_all(STDERR_FILENO, line);
}
