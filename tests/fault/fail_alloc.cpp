// Preloaded into sortbench to make one heap request fail, as an exhausted
// heap would: the FAIL_ALLOC_AT-th request (1 = the first) of exactly
// FAIL_ALLOC_SIZE bytes. Counting one size only keeps the numbering free of
// the runtime's own start-up allocations.
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(size_t size);

namespace {
long matching_requests = 0;
}

extern "C" void* malloc(size_t size)
{
    static long fail_at = -1;
    static size_t fail_size = 0;
    if (fail_at < 0) {
        const char* at = std::getenv("FAIL_ALLOC_AT");
        const char* bytes = std::getenv("FAIL_ALLOC_SIZE");
        fail_at = at != nullptr ? std::atol(at) : 0;
        fail_size = bytes != nullptr ? static_cast<size_t>(std::atol(bytes)) : 0;
    }
    if (size == fail_size && ++matching_requests == fail_at) return nullptr;
    return __libc_malloc(size);
}
