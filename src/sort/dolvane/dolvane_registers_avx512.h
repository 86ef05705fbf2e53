// Internal: the AVX-512 dolvane passes over ranges of 2 to 32 elements and
// every pass below them, kept in registers (up to 16 in one vector of keys
// and one of tags, 17 to 32 in two of each), for dolvane_sort.cpp's pass
// loop, which hands a range this short over whole.
//
// Most passes of a sort are this small: on the benchmark's data at 10,000
// elements, 5,400 of its 6,000 passes cover fewer than 32 elements. Such a
// pass costs little for its elements, so what it costs besides decides: a
// call, set-up, copies through the library, and above all waiting on memory
// its parent pass wrote a moment before, as a load that spans several
// recent stores cannot take their data until they are written to the cache.
// Here the range's keys and tags are loaded into vector registers once, and
// each deeper pass takes its block from the registers its parent left it in:
// every pass still writes its blocks to the destination pair and its settled
// pieces home, as the pass loop does, but no pass reads them back.
//
// Kept out of the per-instruction-set files: those hold each set's pass over
// one range, with one entry each that tests can replace at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dolvane_split.h"

#if defined(DOLVANE_X86)
#include <immintrin.h>
#endif

namespace dolvane {

#if defined(DOLVANE_X86)
#define DOLVANE_AVX512 __attribute__((target("avx512f,popcnt")))

namespace avx512 {

#if defined(__i386__)
// The pairs by sides (pass_sides, dolvane_split.h), as the AVX2 register
// passes name them. The 64-bit build keeps its four pointers, so its machine
// code stays as it was measured: no CPU here runs AVX-512 to measure a
// change to it.
//
// The pairs a pass below is handed (ahead of its range) and its side (after
// its blocks); the 64-bit build hands the four pointers and source_is_final.
#define DOLVANE_AVX512_PAIRS sides
#define DOLVANE_AVX512_SIDE side
#else
#define DOLVANE_AVX512_PAIRS src_keys, src_tags, dst_keys, dst_tags
#define DOLVANE_AVX512_SIDE source_is_final
#endif

// A range lo..lo+m-1 of up to 16 elements, its keys and tags in lanes 0..m-1
// of k and t. Recurses into the smaller block it leaves, like the pass loop
// (dolvane_pass in dolvane_sort.cpp, which says why the step is written out
// again), and continues with the larger.
template <class Probe>
#if defined(__i386__)
DOLVANE_AVX512 void register_passes_2_16(const pass_sides& sides, uint32_t lo, uint32_t m, __m512i k, __m512i t,
                                         unsigned side, Probe& probe, uint32_t level, uint32_t stack_depth)
#else
DOLVANE_AVX512 void register_passes_2_16(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                         uint32_t* dst_tags, uint32_t lo, uint32_t m, __m512i k, __m512i t,
                                         bool source_is_final, Probe& probe, uint32_t level, uint32_t stack_depth)
#endif
{
    for (;;) {
        const auto range = static_cast<__mmask16>((1u << m) - 1u);
        // The pivot, the key at offset m / 2, in every lane.
        __m512i p = _mm512_maskz_permutexvar_epi32(0xFFFF, _mm512_set1_epi32(static_cast<int>(m / 2)), k);
        probe.pass(lo, lo + m - 1, static_cast<uint32_t>(_mm512_cvtsi512_si32(p)), level, stack_depth, true);
        // Counting scan: three tests per key.
        const __mmask16 count_lt = _mm512_mask_cmplt_epu32_mask(range, k, p);  // counting test
        const __mmask16 count_eq = _mm512_mask_cmpeq_epu32_mask(range, k, p);  // counting test
        const __mmask16 count_gt = _mm512_mask_cmpgt_epu32_mask(range, k, p);  // counting test
        const auto l = static_cast<uint32_t>(_mm_popcnt_u32(count_lt));
        const auto e = static_cast<uint32_t>(_mm_popcnt_u32(count_eq));
        const auto g = static_cast<uint32_t>(_mm_popcnt_u32(count_gt));

        // Distribution: the same three tests, each class packed in source
        // order, and the three blocks laid side by side into one vector. The
        // empty asm keeps the compiler from reusing the counting scan's
        // results: the distribution makes its own tests, as in every pass.
        __asm__("" : "+v"(k), "+v"(p));
        const __mmask16 lt = _mm512_mask_cmplt_epu32_mask(range, k, p);  // distribution test
        const __mmask16 eq = _mm512_mask_cmpeq_epu32_mask(range, k, p);  // distribution test
        const __mmask16 gt = _mm512_mask_cmpgt_epu32_mask(range, k, p);  // distribution test
        const __m512i kl = _mm512_maskz_compress_epi32(lt, k);
        const __m512i tl = _mm512_maskz_compress_epi32(lt, t);
        const __m512i kg = _mm512_maskz_compress_epi32(gt, k);
        const __m512i tg = _mm512_maskz_compress_epi32(gt, t);
        const __m512i te = _mm512_maskz_compress_epi32(eq, t);
        const auto equal_block = static_cast<__mmask16>(((1u << e) - 1u) << l);
        const auto greater_block = static_cast<__mmask16>(((1u << g) - 1u) << (l + e));
        const __m512i kd = _mm512_mask_expand_epi32(_mm512_mask_mov_epi32(kl, equal_block, p), greater_block, kg);
        const __m512i td = _mm512_mask_expand_epi32(_mm512_mask_expand_epi32(tl, equal_block, te), greater_block, tg);
#if defined(__i386__)
        // Read where they are stored to, and the home pair only where it is
        // written: read at the top of the pass, they waited on the stack.
        uint32_t* const dst_keys = sides.keys[side ^ 1];
        uint32_t* const dst_tags = sides.tags[side ^ 1];
        const bool source_is_final = side == 0;
#endif
        _mm512_mask_storeu_epi32(dst_keys + lo, range, kd);
        _mm512_mask_storeu_epi32(dst_tags + lo, range, td);
        // Settled pieces home: the equal block, and lo and hi when their
        // block holds at most one element.
        if (source_is_final) {
#if defined(__i386__)
            uint32_t* const src_keys = sides.keys[0];
            uint32_t* const src_tags = sides.tags[0];
#endif
            const auto settled = static_cast<__mmask16>(equal_block | (l < 2 ? 1u : 0u) | (g < 2 ? 1u << (m - 1) : 0u));
            _mm512_mask_storeu_epi32(src_keys + lo, settled, kd);
            _mm512_mask_storeu_epi32(src_tags + lo, settled, td);
        }

#if defined(__i386__)
        side ^= 1;
#else
        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
#endif
        ++level;
        const uint32_t greater_lo = lo + l + e;
        if (l >= 2 && g >= 2) {
            if (l <= g) {
                register_passes_2_16(DOLVANE_AVX512_PAIRS, lo, l, kl, tl, DOLVANE_AVX512_SIDE, probe, level,
                                     stack_depth + 1);
                lo = greater_lo;
                m = g;
                k = kg;
                t = tg;
            } else {
                register_passes_2_16(DOLVANE_AVX512_PAIRS, greater_lo, g, kg, tg, DOLVANE_AVX512_SIDE, probe, level,
                                     stack_depth + 1);
                m = l;
                k = kl;
                t = tl;
            }
        } else if (l >= 2) {
            m = l;
            k = kl;
            t = tl;
        } else if (g >= 2) {
            lo = greater_lo;
            m = g;
            k = kg;
            t = tg;
        } else {
            return;
        }
    }
}

// The lanes of a and then of b selected by in_a and in_b, in order, packed
// into low and then high.
DOLVANE_AVX512 inline void compress2(__mmask16 in_a, __mmask16 in_b, __m512i a, __m512i b, __m512i& low,
                                           __m512i& high)
{
    const __m512i ca = _mm512_maskz_compress_epi32(in_a, a);
    const __m512i cb = _mm512_maskz_compress_epi32(in_b, b);
    const auto na = static_cast<unsigned>(_mm_popcnt_u32(in_a));
    low = _mm512_mask_expand_epi32(ca, static_cast<__mmask16>(0xFFFFu << na), cb);
    const __m512i from = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                          _mm512_set1_epi32(static_cast<int>(16 - na)));
    high = _mm512_maskz_permutexvar_epi32(0xFFFF, from, cb);
}

// Writes the first n lanes of low, then high, at to.
DOLVANE_AVX512 inline void store_first(uint32_t* to, uint32_t n, __m512i low, __m512i high)
{
    if (n > 16) {
        _mm512_storeu_si512(to, low);
        _mm512_mask_storeu_epi32(to + 16, static_cast<__mmask16>((1u << (n - 16)) - 1u), high);
    } else {
        _mm512_mask_storeu_epi32(to, static_cast<__mmask16>((1u << n) - 1u), low);
    }
}

// As register_passes_2_16, for a range of 17 to 32 elements in two vectors each:
// keys in k0 and k1, tags in t0 and t1. Blocks of up to 16 go on in one.
template <class Probe>
#if defined(__i386__)
DOLVANE_AVX512 void register_passes_17_32(const pass_sides& sides, uint32_t lo, uint32_t m, __m512i k0, __m512i k1,
                                          __m512i t0, __m512i t1, unsigned side, Probe& probe, uint32_t level,
                                          uint32_t stack_depth)
#else
DOLVANE_AVX512 void register_passes_17_32(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                         uint32_t* dst_tags, uint32_t lo, uint32_t m, __m512i k0, __m512i k1,
                                         __m512i t0, __m512i t1, bool source_is_final, Probe& probe, uint32_t level,
                                         uint32_t stack_depth)
#endif
{
    for (;;) {
        const auto high = static_cast<__mmask16>((1u << (m - 16)) - 1u);
        __m512i p = _mm512_permutex2var_epi32(k0, _mm512_set1_epi32(static_cast<int>(m / 2)), k1);
        probe.pass(lo, lo + m - 1, static_cast<uint32_t>(_mm512_cvtsi512_si32(p)), level, stack_depth, true);
        const __mmask16 count_lt0 = _mm512_cmplt_epu32_mask(k0, p);              // counting test
        const __mmask16 count_lt1 = _mm512_mask_cmplt_epu32_mask(high, k1, p);  // counting test
        const __mmask16 count_eq0 = _mm512_cmpeq_epu32_mask(k0, p);              // counting test
        const __mmask16 count_eq1 = _mm512_mask_cmpeq_epu32_mask(high, k1, p);  // counting test
        const __mmask16 count_gt0 = _mm512_cmpgt_epu32_mask(k0, p);              // counting test
        const __mmask16 count_gt1 = _mm512_mask_cmpgt_epu32_mask(high, k1, p);  // counting test
        const auto l = static_cast<uint32_t>(_mm_popcnt_u32(count_lt0) + _mm_popcnt_u32(count_lt1));
        const auto e = static_cast<uint32_t>(_mm_popcnt_u32(count_eq0) + _mm_popcnt_u32(count_eq1));
        const auto g = static_cast<uint32_t>(_mm_popcnt_u32(count_gt0) + _mm_popcnt_u32(count_gt1));

        // The distribution's own tests, not the counting scan's reused.
        __asm__("" : "+v"(k0), "+v"(k1), "+v"(p));
        const __mmask16 lt0 = _mm512_cmplt_epu32_mask(k0, p);              // distribution test
        const __mmask16 lt1 = _mm512_mask_cmplt_epu32_mask(high, k1, p);  // distribution test
        const __mmask16 eq0 = _mm512_cmpeq_epu32_mask(k0, p);              // distribution test
        const __mmask16 eq1 = _mm512_mask_cmpeq_epu32_mask(high, k1, p);  // distribution test
        const __mmask16 gt0 = _mm512_cmpgt_epu32_mask(k0, p);              // distribution test
        const __mmask16 gt1 = _mm512_mask_cmpgt_epu32_mask(high, k1, p);  // distribution test
        __m512i kl0, kl1, tl0, tl1, te0, te1, kg0, kg1, tg0, tg1;
        compress2(lt0, lt1, k0, k1, kl0, kl1);
        compress2(lt0, lt1, t0, t1, tl0, tl1);
        compress2(eq0, eq1, t0, t1, te0, te1);
        compress2(gt0, gt1, k0, k1, kg0, kg1);
        compress2(gt0, gt1, t0, t1, tg0, tg1);
        const uint32_t equal_lo = lo + l;
        const uint32_t greater_lo = equal_lo + e;
#if defined(__i386__)
        // As in register_passes_2_16, read where they are stored to.
        uint32_t* const dst_keys = sides.keys[side ^ 1];
        uint32_t* const dst_tags = sides.tags[side ^ 1];
        const bool source_is_final = side == 0;
#endif
        store_first(dst_keys + lo, l, kl0, kl1);
        store_first(dst_tags + lo, l, tl0, tl1);
        store_first(dst_keys + equal_lo, e, p, p);
        store_first(dst_tags + equal_lo, e, te0, te1);
        store_first(dst_keys + greater_lo, g, kg0, kg1);
        store_first(dst_tags + greater_lo, g, tg0, tg1);
        if (source_is_final) {
#if defined(__i386__)
            uint32_t* const src_keys = sides.keys[0];
            uint32_t* const src_tags = sides.tags[0];
#endif
            store_first(src_keys + equal_lo, e, p, p);
            store_first(src_tags + equal_lo, e, te0, te1);
            const auto one = static_cast<__mmask16>(1u);
            _mm512_mask_storeu_epi32(src_keys + lo, l == 1 ? one : 0, kl0);
            _mm512_mask_storeu_epi32(src_tags + lo, l == 1 ? one : 0, tl0);
            _mm512_mask_storeu_epi32(src_keys + greater_lo, g == 1 ? one : 0, kg0);
            _mm512_mask_storeu_epi32(src_tags + greater_lo, g == 1 ? one : 0, tg0);
        }

#if defined(__i386__)
        side ^= 1;
#else
        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
#endif
        ++level;
        // Recurse into the smaller block, go on with the larger: dolvane_pass's step after a pass (dolvane_sort.cpp says why it
        // is written out again here).
        const bool less_first = l >= 2 && g >= 2 && l <= g;
        const bool greater_first = l >= 2 && g >= 2 && l > g;
        if (less_first) {
            if (l > 16) {
                register_passes_17_32(DOLVANE_AVX512_PAIRS, lo, l, kl0, kl1, tl0, tl1, DOLVANE_AVX512_SIDE, probe, level,
                                      stack_depth + 1);
            } else {
                register_passes_2_16(DOLVANE_AVX512_PAIRS, lo, l, kl0, tl0, DOLVANE_AVX512_SIDE, probe, level,
                                     stack_depth + 1);
            }
        } else if (greater_first) {
            register_passes_2_16(DOLVANE_AVX512_PAIRS, greater_lo, g, kg0, tg0, DOLVANE_AVX512_SIDE, probe, level,
                                 stack_depth + 1);
        }
        if (g >= 2 && !greater_first) {
            lo = greater_lo;
            m = g;
            k0 = kg0;
            k1 = kg1;
            t0 = tg0;
            t1 = tg1;
        } else if (l >= 2 && !less_first) {
            m = l;
            k0 = kl0;
            k1 = kl1;
            t0 = tl0;
            t1 = tl1;
        } else {
            return;
        }
        if (m <= 16) {
            register_passes_2_16(DOLVANE_AVX512_PAIRS, lo, m, k0, t0, DOLVANE_AVX512_SIDE, probe, level, stack_depth);
            return;
        }
    }
}

// The passes over lo..hi, of 2 to 32 elements, and every pass below them.
template <class Probe>
DOLVANE_AVX512 void register_passes_2_32(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi,
                                              bool source_is_final, Probe& probe, uint32_t level,
                                              uint32_t stack_depth)
{
    const uint32_t m = hi - lo + 1;
#if defined(__i386__)
    // In this frame, not the caller's: the pass loop hands the range over in
    // a tail call, which a pointer into its frame would keep it from.
    const pass_sides sides = sides_from(src, dst, source_is_final);
    const unsigned side = source_is_final ? 0u : 1u;
#else
    uint32_t* const src_keys = src.keys;
    uint32_t* const src_tags = src.tags;
    uint32_t* const dst_keys = dst.keys;
    uint32_t* const dst_tags = dst.tags;
#endif
    if (m <= 16) {
        const auto range = static_cast<__mmask16>((1u << m) - 1u);
        register_passes_2_16(DOLVANE_AVX512_PAIRS, lo, m, _mm512_maskz_loadu_epi32(range, src.keys + lo),
                             _mm512_maskz_loadu_epi32(range, src.tags + lo), DOLVANE_AVX512_SIDE, probe, level,
                             stack_depth);
    } else {
        const auto high = static_cast<__mmask16>((1u << (m - 16)) - 1u);
        register_passes_17_32(DOLVANE_AVX512_PAIRS, lo, m, _mm512_loadu_si512(src.keys + lo),
                              _mm512_maskz_loadu_epi32(high, src.keys + lo + 16), _mm512_loadu_si512(src.tags + lo),
                              _mm512_maskz_loadu_epi32(high, src.tags + lo + 16), DOLVANE_AVX512_SIDE, probe, level,
                              stack_depth);
    }
}
#undef DOLVANE_AVX512_PAIRS
#undef DOLVANE_AVX512_SIDE
}  // namespace avx512
#endif

}  // namespace dolvane
