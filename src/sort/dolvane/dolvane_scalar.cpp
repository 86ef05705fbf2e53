// The dolvane passes' scalar build: every target has it, and ranges too
// short for a vector build take it there as well.
#include <cstddef>
#include <cstdint>

#include "dolvane_scalar.h"
#include "dolvane_split.h"

#if defined(__i386__) && defined(__GNUC__) && !defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// count_keys as g++ vectorises it needs nine xmm registers (the pivot, its
// biased copy, the bias, three sums and three temporaries) where 32-bit code
// has eight, so it loads each vector twice. Biasing the keys once and testing
// equality on the biased values, which are equal where the keys are, takes
// seven; g++ given that form copies its sums round the loop, hence the asm.
__attribute__((target("sse2"))) inline class_counts count_keys_sse2(const uint32_t* keys, size_t lo, size_t hi,
                                                                    uint32_t pivot)
{
    const uint32_t* p = keys + lo;
    const uint32_t* const end = keys + hi + 1;
    const uint32_t* const vectors_end = p + ((hi - lo + 1) & ~size_t{3});
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i biased_pivot = _mm_set1_epi32(static_cast<int32_t>(pivot ^ 0x80000000u));
    __m128i less = _mm_setzero_si128(), equal = _mm_setzero_si128(), greater = _mm_setzero_si128();
    __m128i k, t;
    if (p != vectors_end) {
        // Each test leaves all ones (-1) in the lanes it holds for.
        __asm__("1:\n\t"
                "movdqu (%[p]), %[k]\n\t"
                "pxor %[bias], %[k]\n\t"
                "movdqa %[pivot], %[t]\n\t"
                "pcmpgtd %[k], %[t]\n\t"  // key < pivot
                "psubd %[t], %[less]\n\t"
                "movdqa %[k], %[t]\n\t"
                "pcmpeqd %[pivot], %[t]\n\t"  // key == pivot
                "psubd %[t], %[equal]\n\t"
                "pcmpgtd %[pivot], %[k]\n\t"  // key > pivot
                "psubd %[k], %[greater]\n\t"
                "addl $16, %[p]\n\t"
                "cmpl %[end], %[p]\n\t"
                "jne 1b"
                : [p] "+r"(p), [less] "+x"(less), [equal] "+x"(equal), [greater] "+x"(greater), [k] "=&x"(k),
                  [t] "=&x"(t)
                : [end] "r"(vectors_end), [bias] "x"(bias), [pivot] "x"(biased_pivot)
                : "cc", "memory");
    }
    less = _mm_add_epi32(less, _mm_srli_si128(less, 8));
    equal = _mm_add_epi32(equal, _mm_srli_si128(equal, 8));
    greater = _mm_add_epi32(greater, _mm_srli_si128(greater, 8));
    auto l = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(less, _mm_srli_si128(less, 4))));
    auto e = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(equal, _mm_srli_si128(equal, 4))));
    auto g = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(greater, _mm_srli_si128(greater, 4))));
    // At most three keys: not a loop, which g++ would vectorise again.
    const auto count = [&](uint32_t key) {
        l += key < pivot;
        e += key == pivot;
        g += key > pivot;
    };
    if (p != end) {
        count(p[0]);
        if (p + 1 != end) {
            count(p[1]);
            if (p + 2 != end) count(p[2]);
        }
    }
    return {l, e, g};
}

// The 32-bit baseline has no SSE2, with which the count vectorises: the CPUs
// that have it, all but the oldest, take this copy.
__attribute__((target("sse2"))) class_counts split_scalar_sse2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi,
                                                               uint32_t pivot)
{
    const class_counts c = count_keys_sse2(src.keys, lo, hi, pivot);
    distribute(src, dst, lo, hi, pivot, lo, lo + c.less, hi - c.greater + 1);
    return c;
}
#endif

}  // namespace dolvane
