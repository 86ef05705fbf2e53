// POSIX stand-ins for the Windows counter, console stream and message box.
#include "platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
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

// Decodes CP932 text for a terminal into out, which holds out_size bytes.
// Falls back to the bytes as they stand when the codeset has no conversion,
// a byte has no equivalent or out is too small. Returns the length written.
size_t decode_for_display(const char* text, size_t length, char* out, size_t out_size)
{
    const iconv_t cd = display_conversion();
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char* in = const_cast<char*>(text);
        size_t in_left = length;
        char* to = out;
        size_t to_left = out_size;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) return out_size - to_left;
    }
    const size_t kept = length < out_size ? length : out_size;
    std::memcpy(out, text, kept);
    return kept;
}

// Room for any decoding of n bytes: a CP932 byte never takes more than four.
constexpr size_t decoded_size(size_t n)
{
    return 4 * n + 16;
}

std::string for_display(const char* text, size_t length)
{
    std::string out(decoded_size(length), '\0');
    out.resize(decode_for_display(text, length, &out[0], out.size()));
    return out;
}

struct console_state {
    bool ready = false;
    bool terminal = false;
    bool lost = false;  // some output could not be written
};

// The redirected stream's buffer: one small block, and none from the heap.
char stream_buffer[512];

console_state& console()
{
    static console_state state;
    if (!state.ready) {
        state.ready = true;
        // A reader that goes away (sortbench | head) then makes writes fail
        // with EPIPE instead of ending the process by SIGPIPE: the run ends
        // with exit_output_lost, as for any other output that is lost.
        std::signal(SIGPIPE, SIG_IGN);
        state.terminal = isatty(STDOUT_FILENO) == 1;
        // Unbuffered on a terminal so each trial's time shows at once; a
        // redirected stream gets one small block buffer.
        if (state.terminal) {
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            display_conversion();
        } else {
            std::setvbuf(stdout, stream_buffer, _IOFBF, sizeof stream_buffer);
        }
    }
    return state;
}

bool is_cp932_lead_byte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Writes text to standard output as a Windows text-mode stream would (LF as
// CR LF), decoded when it goes to a terminal. Works through buffers on the
// stack, whole characters at a time: a heap block made here in the middle of
// a run would stay among the run's arrays (the heap keeps small freed blocks
// for reuse) and move them off the memory mapped for them.
void write_console(console_state& state, const char* text, size_t length)
{
    char bytes[512];
    char shown[decoded_size(sizeof bytes)];
    size_t at = 0;
    while (at < length) {
        size_t n = 0;
        while (at < length && n + 2 <= sizeof bytes) {
            if (text[at] == '\n') {
                bytes[n++] = '\r';
            } else if (is_cp932_lead_byte(text[at]) && at + 1 < length) {
                bytes[n++] = text[at++];
            }
            bytes[n++] = text[at++];
        }
        const char* out = bytes;
        if (state.terminal) {
            n = decode_for_display(bytes, n, shown, sizeof shown);
            out = shown;
        }
        if (std::fwrite(out, 1, n, stdout) != n) state.lost = true;
    }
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

bool heap_keep_freed_memory(size_t largest_block)
{
#if defined(__GLIBC__)
    // By default glibc gives blocks this large a mapping of their own and
    // unmaps it on release, or trims the heap's top: every block would come
    // back as fresh pages to be faulted in and zeroed. Serve them from the
    // heap instead, and never trim it.
    // The console first: what it keeps for the whole run (its converter on a
    // terminal) then lies below the blocks the run warms and reuses.
    console();
    // glibc 2.36 takes any threshold that fits an int, on 32-bit as on
    // 64-bit: under one of 1 GiB a 48 MiB block comes from the heap and,
    // freed and taken again, faults no page in; under one of 32 MiB it is
    // mapped afresh each time. A refusal of the second call would leave
    // the first in force: such blocks then come from the heap's top, which
    // the caller's keeping them itself makes harmless.
    const size_t step = 64 * 1024;
    const size_t threshold = (largest_block / step + 1) * step;
    if (threshold > INT_MAX || mallopt(M_MMAP_THRESHOLD, static_cast<int>(threshold)) != 1) return false;
    return mallopt(M_TRIM_THRESHOLD, -1) == 1;  // -1: never trim
#else
    (void)largest_block;
    return false;
#endif
}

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
    // Formatted on the stack, for the reason write_console gives; the heap
    // only for a text longer than any of the run's.
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        state.lost = true;
    } else if (static_cast<size_t>(length) < sizeof small) {
        write_console(state, small, static_cast<size_t>(length));
    } else {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, again);
        write_console(state, text.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

bool console_finish()
{
    console_state& state = console();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) state.lost = true;
    return !state.lost;
}

void message_box(const char* text, const char* caption)
{
    console();  // set up, SIGPIPE ignored, before the first write
    const size_t text_length = std::strlen(text);
    // The run's output so far goes out first, so that the box or notice
    // follows the trial's time also where both streams share one file.
    std::fflush(stdout);
    // Modal only when someone is at the keyboard: standard input is a
    // terminal and the controlling terminal can be opened.
    if (isatty(STDIN_FILENO) == 1) {
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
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
