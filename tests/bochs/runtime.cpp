// What a hosted program gets from its C library and operating system, for
// the guest on a bare PC: the console (the first serial port), the
// vector state switched on, a heap, the memory functions the compiler
// calls, and the few C++ runtime entries the sorts and the standard
// headers refer to.
#include "runtime.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {
extern char __heap_start[];
extern char __heap_end[];
extern char __edge_window[];
extern uint32_t edge_page_table[1024];
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
[[noreturn]] void guest_stop();
}

namespace {

inline void out8(uint16_t port, uint8_t value)
{
    __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline uint8_t in8(uint16_t port)
{
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

constexpr uint16_t com1 = 0x3F8;

// 115200 baud, 8 data bits, no parity, one stop bit; no interrupts.
void serial_init()
{
    out8(com1 + 1, 0x00);
    out8(com1 + 3, 0x80);  // the divisor latch
    out8(com1 + 0, 0x01);
    out8(com1 + 1, 0x00);
    out8(com1 + 3, 0x03);
    out8(com1 + 2, 0xC7);  // FIFOs on and cleared
    out8(com1 + 4, 0x03);
}

void put(char c)
{
    while ((in8(com1 + 5) & 0x20) == 0) {
    }
    out8(com1, static_cast<uint8_t>(c));
}

// Waits until the last character has left the line: the emulator stops at
// once, and one still in the transmitter would be lost.
[[noreturn]] void stop()
{
    while ((in8(com1 + 5) & 0x40) == 0) {
    }
    guest_stop();
}

struct cpuid_regs {
    uint32_t eax, ebx, ecx, edx;
};

cpuid_regs cpuid(uint32_t leaf, uint32_t subleaf = 0)
{
    cpuid_regs r;
    __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

bool bit(uint32_t word, unsigned n)
{
    return ((word >> n) & 1u) != 0;
}

// What the CPU offers, as one line, and the vector state switched on: the
// FPU and SSE through CR0 and CR4, and through XCR0 every state the AVX and
// AVX-512 registers need that the CPU has, as an operating system that saves
// them would. Without the XCR0 bits the CPU refuses the instructions and the
// run-time checks report them missing.
void enable_vector_state()
{
    uint32_t cr0, cr4;
    __asm__ volatile("mov %%cr0, %0" : "=r"(cr0));
    cr0 = (cr0 & ~(1u << 2)) | (1u << 1) | (1u << 5);  // no EM; MP, NE
    __asm__ volatile("mov %0, %%cr0" : : "r"(cr0));
    __asm__ volatile("fninit");

    const cpuid_regs basic = cpuid(1);
    const cpuid_regs extended = cpuid(0).eax >= 7 ? cpuid(7) : cpuid_regs{0, 0, 0, 0};
    __asm__ volatile("mov %%cr4, %0" : "=r"(cr4));
    if (bit(basic.edx, 24)) cr4 |= (1u << 9) | (1u << 10);  // OSFXSR, OSXMMEXCPT
    if (bit(basic.ecx, 26)) cr4 |= 1u << 18;                  // OSXSAVE
    __asm__ volatile("mov %0, %%cr4" : : "r"(cr4));

    const cpuid_regs vendor = cpuid(0);
    char name[13];
    const uint32_t parts[3] = {vendor.ebx, vendor.edx, vendor.ecx};
    for (unsigned i = 0; i < 12; ++i) name[i] = static_cast<char>(parts[i / 4] >> (8 * (i % 4)));
    name[12] = '\0';
    guest_print("cpu: ");
    guest_print(name);
    const struct {
        const char* name;
        uint32_t word;
        unsigned bit;
    } features[] = {
        {"sse2", basic.edx, 26},         {"popcnt", basic.ecx, 23},      {"xsave", basic.ecx, 26},
        {"avx", basic.ecx, 28},          {"avx2", extended.ebx, 5},      {"avx512f", extended.ebx, 16},
        {"avx512dq", extended.ebx, 17},  {"avx512cd", extended.ebx, 28}, {"avx512bw", extended.ebx, 30},
        {"avx512vl", extended.ebx, 31},
    };
    for (const auto& f : features) {
        if (bit(f.word, f.bit)) {
            guest_print(" ");
            guest_print(f.name);
        }
    }
    guest_print("\n");

    if (bit(basic.ecx, 26)) {
        // x87, SSE, AVX, then the AVX-512 mask, upper-256 and upper-16 states.
        const uint32_t wanted = 0xE7u;
        const uint32_t xcr0 = cpuid(0xD, 0).eax & wanted;
        __asm__ volatile("xsetbv" : : "c"(0u), "a"(xcr0), "d"(0u));
        guest_print("xcr0: ");
        guest_print_hex(xcr0);
        guest_print("\n");
    }
}

// ---- the heap ---------------------------------------------------------
// Power-of-two size classes, each with a list of freed blocks: simple, and
// memory comes back for reuse, which the many short-lived vectors need.
constexpr size_t header = 16;  // keeps blocks 16-byte aligned
constexpr unsigned class_count = 28;

uintptr_t heap_next = 0;
void* free_lists[class_count] = {};

unsigned size_class(size_t bytes)
{
    unsigned c = 4;
    while ((size_t{1} << c) < bytes + header) ++c;
    return c;
}

}  // namespace

void guest_print(const char* text)
{
    while (*text != '\0') put(*text++);
}

void guest_print_number(uint64_t n)
{
    char digits[21];
    unsigned i = 0;
    do {
        digits[i++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (i > 0) put(digits[--i]);
}

void guest_print_hex(uint32_t n)
{
    guest_print("0x");
    for (int shift = 28; shift >= 0; shift -= 4) {
        put("0123456789abcdef"[(n >> shift) & 0xFu]);
    }
}

[[noreturn]] void guest_panic(const char* what)
{
    guest_print("guest: stopped: ");
    guest_print(what);
    guest_print("\n");
    stop();
}

void* guest_allocate(size_t bytes)
{
    const unsigned c = size_class(bytes);
    if (c >= class_count) guest_panic("allocation too large");
    void* block = free_lists[c];
    if (block != nullptr) {
        free_lists[c] = *static_cast<void**>(block);
    } else {
        if (heap_next == 0) heap_next = reinterpret_cast<uintptr_t>(__heap_start);
        if (reinterpret_cast<uintptr_t>(__heap_end) - heap_next < (uintptr_t{1} << c)) guest_panic("out of memory");
        block = reinterpret_cast<void*>(heap_next);
        heap_next += uintptr_t{1} << c;
    }
    *static_cast<unsigned*>(block) = c;
    return static_cast<char*>(block) + header;
}

void guest_release(void* p)
{
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - header;
    const unsigned c = *static_cast<unsigned*>(block);
    *static_cast<void**>(block) = free_lists[c];
    free_lists[c] = block;
}

char* guest_edge_window()
{
    return __edge_window;
}

void guest_page_present(const char* page, bool present)
{
    const auto at = static_cast<size_t>(page - __edge_window) / guest_page_bytes;
    if (at >= 1024) guest_panic("page outside the edge window");
    edge_page_table[at] = present ? edge_page_table[at] | 1u : edge_page_table[at] & ~1u;
    __asm__ volatile("invlpg (%0)" : : "r"(page) : "memory");
}

extern "C" {

struct fault_frame {
    uint32_t vector, error, eip, cs, eflags;
};

[[noreturn]] void guest_fault(const fault_frame* frame)
{
    guest_print("guest: stopped: CPU exception ");
    guest_print_number(frame->vector);
    guest_print(" (error code ");
    guest_print_hex(frame->error);
    guest_print(") at eip ");
    guest_print_hex(frame->eip);
    if (frame->vector == 14) {
        uint32_t cr2;
        __asm__ volatile("mov %%cr2, %0" : "=r"(cr2));
        guest_print(", page fault at ");
        guest_print_hex(cr2);
    }
    guest_print("\n");
    stop();
}

[[noreturn]] void guest_start()
{
    serial_init();
    guest_print("guest: start\n");
    enable_vector_state();
    for (auto* f = __init_array_start; f != __init_array_end; ++f) (*f)();
    guest_main();
    stop();
}

// String instructions: the emulator runs a repeated move or store as one
// block copy, where a loop would cost it every byte.
void* memcpy(void* to, const void* from, size_t n)
{
    void* d = to;
    __asm__ volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, size_t n)
{
    if (to <= from || static_cast<const char*>(from) + n <= to) return memcpy(to, from, n);
    // Overlapping with the destination above: copy downwards.
    void* d = static_cast<char*>(to) + n - 1;
    const void* s = static_cast<const char*>(from) + n - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, size_t n)
{
    void* d = to;
    __asm__ volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

size_t strlen(const char* s)
{
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// One thread, no unwinding: a guard is taken once, an exception stops the
// guest, and nothing is torn down at exit.
int __cxa_guard_acquire(uint64_t* guard)
{
    return *reinterpret_cast<unsigned char*>(guard) == 0 ? 1 : 0;
}

void __cxa_guard_release(uint64_t* guard)
{
    *reinterpret_cast<unsigned char*>(guard) = 1;
}

void __cxa_guard_abort(uint64_t*) {}

int __cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}

void* __dso_handle = nullptr;

[[noreturn]] void __cxa_pure_virtual()
{
    guest_panic("pure virtual call");
}

[[noreturn]] void _Unwind_Resume(void*)
{
    guest_panic("exception unwinding");
}

[[noreturn]] int __gxx_personality_v0()
{
    guest_panic("exception personality");
}

[[noreturn]] void abort()
{
    guest_panic("abort");
}

}  // extern "C"

namespace std {
const nothrow_t nothrow{};

[[noreturn]] void __throw_length_error(const char*)
{
    guest_panic("length error");
}
[[noreturn]] void __throw_bad_alloc()
{
    guest_panic("bad alloc");
}
[[noreturn]] void __throw_bad_array_new_length()
{
    guest_panic("bad array new length");
}
}  // namespace std

void* operator new(size_t bytes)
{
    return guest_allocate(bytes);
}

void* operator new[](size_t bytes)
{
    return guest_allocate(bytes);
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return guest_allocate(bytes);
}

void operator delete(void* p) noexcept
{
    guest_release(p);
}

void operator delete[](void* p) noexcept
{
    guest_release(p);
}

void operator delete(void* p, size_t) noexcept
{
    guest_release(p);
}

void operator delete[](void* p, size_t) noexcept
{
    guest_release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    guest_release(p);
}
