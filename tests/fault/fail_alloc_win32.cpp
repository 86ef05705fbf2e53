// Linked into a Windows build of sortbench in place of the C runtime's
// malloc, to make one heap request fail as an exhausted heap would: the
// FAIL_ALLOC_AT-th request (1 = the first) of exactly FAIL_ALLOC_SIZE bytes.
// Every other request goes to the C runtime's own malloc.
#include <windows.h>

#include <cstddef>
#include <cstdlib>

namespace {

using malloc_fn = void* (*)(size_t);
malloc_fn runtime_malloc = nullptr;
long fail_at = -1;
size_t fail_size = 0;
long matching_requests = 0;

long number_from(const char* name)
{
    char text[32];
    const DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    return n > 0 && n < sizeof text ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

extern "C" void* malloc(size_t size)
{
    if (runtime_malloc == nullptr) {
        runtime_malloc = reinterpret_cast<malloc_fn>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "malloc")));
        if (runtime_malloc == nullptr) std::abort();
        fail_at = number_from("FAIL_ALLOC_AT");
        fail_size = static_cast<size_t>(number_from("FAIL_ALLOC_SIZE"));
    }
    if (size == fail_size && ++matching_requests == fail_at) return nullptr;
    return runtime_malloc(size);
}
