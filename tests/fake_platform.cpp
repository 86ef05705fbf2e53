// The platform functions, recording into fake() instead of reaching the
// system, and allocate_words with arrays the stand-in can close: linked into
// driver tests in place of the real platform file and allocator.
#include "fake_platform.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform.h"
#include "words.h"

namespace {

struct mapping {
    void* at;
    size_t bytes;
};

// Mapped arrays, live or kept for reuse (fresh pages would cost each trial
// the kernel's page faults), and those closed for the timed interval. Fixed
// tables: the fault handler reads them.
constexpr size_t max_arrays = 16;
mapping mapped[max_arrays];
bool in_use[max_arrays];
mapping closed[max_arrays];
size_t closed_count = 0;
volatile sig_atomic_t touched = 0;
struct sigaction previous_handler;

void set_access(const mapping& m, int protection)
{
    if (mprotect(m.at, m.bytes, protection) != 0) std::abort();
}

// A touch of a closed array: note it and open them all again, so the access
// is retried and succeeds. Any other fault is a real one, for the handler
// that was there before (a sanitizer's, say) when it is retried.
void on_fault(int, siginfo_t* info, void*)
{
    const auto* address = static_cast<const char*>(info->si_addr);
    for (size_t k = 0; k < closed_count; ++k) {
        const auto* first = static_cast<const char*>(closed[k].at);
        if (address >= first && address < first + closed[k].bytes) {
            touched = 1;
            for (size_t j = 0; j < closed_count; ++j) set_access(closed[j], PROT_READ | PROT_WRITE);
            return;
        }
    }
    sigaction(SIGSEGV, &previous_handler, nullptr);
}

void close_arrays()
{
    closed_count = 0;
    for (size_t k = 0; k < max_arrays; ++k) {
        if (in_use[k]) closed[closed_count++] = mapped[k];
    }
    for (size_t k = 0; k < closed_count; ++k) set_access(closed[k], PROT_NONE);
}

// Reopens the closed arrays; a touch since they were closed becomes an event.
void open_arrays()
{
    for (size_t k = 0; k < closed_count; ++k) set_access(closed[k], PROT_READ | PROT_WRITE);
    closed_count = 0;
    if (touched) fake().events.push_back("touch");
    touched = 0;
}

}  // namespace

fake_platform& fake()
{
    static fake_platform state;
    return state;
}

uint32_t* allocate_words(uint32_t count)
{
    static const bool handler_installed = [] {
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGSEGV, &action, &previous_handler) == 0;
    }();
    if (!handler_installed) std::abort();
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = ((size_t{count} * sizeof(uint32_t)) / page + 1) * page;
    // A kept array of this size, else a free slot, else one whose kept array
    // is given back.
    size_t slot = max_arrays;
    for (size_t k = 0; k < max_arrays && slot == max_arrays; ++k) {
        if (!in_use[k] && mapped[k].bytes == bytes) slot = k;
    }
    for (size_t k = 0; k < max_arrays && slot == max_arrays; ++k) {
        if (!in_use[k]) {
            slot = k;
            if (mapped[k].at != nullptr) munmap(mapped[k].at, mapped[k].bytes);
            void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (at == MAP_FAILED) std::abort();
            mapped[k] = {at, bytes};
        }
    }
    if (slot == max_arrays) std::abort();
    in_use[slot] = true;
    return static_cast<uint32_t*>(mapped[slot].at);
}

void release_words(uint32_t* words)
{
    for (size_t k = 0; k < max_arrays; ++k) {
        if (in_use[k] && mapped[k].at == words) {
            in_use[k] = false;
            return;
        }
    }
    std::abort();
}

void sort_entered()
{
    open_arrays();
    fake().events.push_back("sort");
}

void sort_returned()
{
    close_arrays();
}

bool heap_keep_freed_memory(size_t)
{
    return false;
}

int64_t counter_frequency()
{
    fake().events.push_back("frequency");
    return 1000;
}

int64_t counter_ticks()
{
    fake_platform& f = fake();
    if (f.started) open_arrays();
    f.events.push_back(f.started ? "stop" : "start");
    if (f.started) f.now += f.elapsed_ms();
    f.started = !f.started;
    if (f.started) close_arrays();
    return f.now;
}

void console_print(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fake().events.push_back("print");
    fake().output += text;
}

bool console_finish()
{
    return !fake().output_lost;
}

void message_box(const char* text, const char* caption)
{
    fake_platform& f = fake();
    f.events.push_back("box");
    f.box_texts.push_back(text);
    f.box_captions.push_back(caption);
    f.box_output_sizes.push_back(f.output.size());
}
