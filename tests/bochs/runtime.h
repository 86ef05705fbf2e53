// The guest's runtime on a bare PC (runtime.cpp): output through the
// emulator's debug port, and the heap behind operator new.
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

// The checks, run once the vector state is on and the constructors have run.
extern "C" void guest_main();
