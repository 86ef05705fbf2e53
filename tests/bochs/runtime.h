// The guest's runtime on a bare PC (runtime.cpp): output on the serial
// line, the heap behind operator new, and pages that can be taken away.
#pragma once

#include <cstddef>
#include <cstdint>

void guest_print(const char* text);
void guest_print_number(uint64_t n);
void guest_print_hex(uint32_t n);
// Reports what went wrong and stops the guest.
[[noreturn]] void guest_panic(const char* what);

void* guest_allocate(size_t bytes);
void guest_release(void* p);

// 4 MiB of memory in pages of guest_page_bytes, each of which can be made to
// fault on any access (a CPU exception stops the guest with a report).
constexpr size_t guest_page_bytes = 4096;
char* guest_edge_window();
void guest_page_present(const char* page, bool present);

// The checks, run once the vector state is on and the constructors have run.
extern "C" void guest_main();
