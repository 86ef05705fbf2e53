// The dolvane passes' scalar build: every target has it, and ranges too
// short for a vector build take it there as well.
#include <cstddef>
#include <cstdint>

#include "dolvane_scalar.h"
#include "dolvane_split.h"

namespace dolvane {

// Three separate tests per key; free of branches and of state other than the
// sums, so the compiler vectorises it with the baseline instruction set.
__attribute__((always_inline)) inline class_counts count_keys(const uint32_t* __restrict keys, size_t lo, size_t hi,
                                                              uint32_t pivot)
{
    uint32_t l = 0, e = 0, g = 0;
    // A trip count known up front (no i <= hi) lets the loop vectorise.
    const uint32_t* __restrict range = keys + lo;
    const size_t n = hi - lo + 1;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = range[i];
        l += key < pivot;
        e += key == pivot;
        g += key > pivot;
    }
    return {l, e, g};
}

class_counts count_scalar(const uint32_t* __restrict keys, size_t lo, size_t hi, uint32_t pivot)
{
    return count_keys(keys, lo, hi, pivot);
}

// Out of line for the NEON build's tails; split_scalar keeps its own copy
// inlined, a call fewer on every pass it makes.
void distribute_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot, size_t less_at,
                       size_t equal_at, size_t greater_at)
{
    distribute(src, dst, lo, hi, pivot, less_at, equal_at, greater_at);
}

class_counts split_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_scalar(src.keys, lo, hi, pivot);
    distribute(src, dst, lo, hi, pivot, lo, lo + c.less, hi - c.greater + 1);
    return c;
}

#if defined(DOLVANE_X86) && !defined(__SSE2__)
// The 32-bit baseline has no SSE2, with which the count vectorises: the CPUs
// that have it, all but the oldest, take this copy.
__attribute__((target("sse2"))) class_counts split_scalar_sse2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi,
                                                               uint32_t pivot)
{
    const class_counts c = count_keys(src.keys, lo, hi, pivot);
    distribute(src, dst, lo, hi, pivot, lo, lo + c.less, hi - c.greater + 1);
    return c;
}
#endif

}  // namespace dolvane
