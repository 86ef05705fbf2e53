// Forced into every source of the span-checked build of the dolvane sort
// (-include, tests/CMakeLists.txt): each vector load and store the x86 builds
// make on memory goes through span_check first, which span_test.cpp holds to
// the arrays the sort was given or allocated. Whether a masked-off lane of
// vpmaskmovd faults is left open on AMD, and this machine's CPU does not
// fault, so only a check like this one sees an AVX2 store whose unwritten
// lanes reach past the arrays; a full store there would corrupt the heap.
// In a call over one range, span_test.cpp also holds each access to the
// slots around the range that the call may touch.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

// The sorts keep their C++ where they would call assembly that makes
// vector accesses (dolvane_registers_avx2.h), so those are checked too.
#define SORTBENCH_SPAN_CHECKED 1

#include <cstddef>
#include <cstdint>

// A load or store of the bytes at..at+bytes-1. Those of a masked AVX-512
// access are the lanes it selects; an AVX2 masked store's are all eight.
void span_check(const void* at, size_t bytes, bool store);

namespace span_checked {

inline void masked(const void* at, unsigned lanes, bool store)
{
    if (lanes == 0) return;
    const unsigned first = static_cast<unsigned>(__builtin_ctz(lanes));
    const unsigned last = 31u - static_cast<unsigned>(__builtin_clz(lanes));
    span_check(static_cast<const uint32_t*>(at) + first, (last - first + 1) * sizeof(uint32_t), store);
}

__attribute__((target("sse2"))) inline __m128i loadu128(const __m128i_u* at)
{
    span_check(at, 16, false);
    return _mm_loadu_si128(at);
}
__attribute__((target("sse2"))) inline void storeu128(__m128i_u* at, __m128i words)
{
    span_check(at, 16, true);
    _mm_storeu_si128(at, words);
}
__attribute__((target("sse2"))) inline void storel64(__m128i_u* at, __m128i words)
{
    span_check(at, 8, true);
    _mm_storel_epi64(at, words);
}

__attribute__((target("avx2"))) inline __m256i load256(const __m256i* at)
{
    span_check(at, 32, false);
    return _mm256_load_si256(at);
}
__attribute__((target("avx2"))) inline __m256i loadu256(const __m256i_u* at)
{
    span_check(at, 32, false);
    return _mm256_loadu_si256(at);
}
__attribute__((target("avx2"))) inline void storeu256(__m256i_u* at, __m256i words)
{
    span_check(at, 32, true);
    _mm256_storeu_si256(at, words);
}
__attribute__((target("avx2"))) inline void maskstore256(int* at, __m256i mask, __m256i words)
{
    span_check(at, 32, true);
    _mm256_maskstore_epi32(at, mask, words);
}

__attribute__((target("avx512f"))) inline __m512i loadu512(const void* at)
{
    span_check(at, 64, false);
    return _mm512_loadu_si512(at);
}
__attribute__((target("avx512f"))) inline void storeu512(void* at, __m512i words)
{
    span_check(at, 64, true);
    _mm512_storeu_si512(at, words);
}
__attribute__((target("avx512f"))) inline __m512i maskz_loadu512(__mmask16 lanes, const void* at)
{
    masked(at, lanes, false);
    return _mm512_maskz_loadu_epi32(lanes, at);
}
__attribute__((target("avx512f"))) inline void mask_storeu512(void* at, __mmask16 lanes, __m512i words)
{
    masked(at, lanes, true);
    _mm512_mask_storeu_epi32(at, lanes, words);
}

}  // namespace span_checked

#define _mm_loadu_si128(at) span_checked::loadu128(at)
#define _mm_storeu_si128(at, words) span_checked::storeu128(at, words)
#define _mm_storel_epi64(at, words) span_checked::storel64(at, words)
#define _mm256_load_si256(at) span_checked::load256(at)
#define _mm256_loadu_si256(at) span_checked::loadu256(at)
#define _mm256_storeu_si256(at, words) span_checked::storeu256(at, words)
#define _mm256_maskstore_epi32(at, mask, words) span_checked::maskstore256(at, mask, words)
#define _mm512_loadu_si512(at) span_checked::loadu512(at)
#define _mm512_storeu_si512(at, words) span_checked::storeu512(at, words)
#define _mm512_maskz_loadu_epi32(lanes, at) span_checked::maskz_loadu512(lanes, at)
#define _mm512_mask_storeu_epi32(at, lanes, words) span_checked::mask_storeu512(at, lanes, words)
#endif
