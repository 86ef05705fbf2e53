// Internal: the AVX2 dolvane passes over ranges of 2 to 16 elements and
// every pass below them, kept in registers as the AVX-512 build keeps its
// short ranges (dolvane_registers_avx512.h, which says why): up to 8 in one
// vector of keys and one of tags, 9 to 16 in two of each.
//
// AVX2 has no compress: each class is gathered to the front of a vector by a
// vpermd from the table indexed by its lane mask. A pass over up to 8 lays
// its three blocks side by side by one more vpermd, whose indices are the
// three classes' table rows moved up to where their blocks begin, and
// stores them at once; a pass over 9 to 16 gathers each class into a pair
// of vectors and stores each block on its own.
//
// Stores are plain and full-width: a masked store (vpmaskmovd) is microcoded
// on AMD's Zen 1 to Zen 3, about 12 cycles each. A pass stores its blocks
// one after the other, each store's lanes past its block overwritten by the
// next block's; the eight slots past the range, which belong to other
// ranges, are loaded before the pass's stores and stored back after them
// (slots_past). So every range here needs eight slots of the arrays past it.
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__i386__)
#include <type_traits>
#endif

#include "dolvane_avx2_lanes.h"
#include "dolvane_split.h"

#if defined(DOLVANE_X86)

namespace dolvane {
namespace avx2 {

DOLVANE_AVX2 inline __m256i get_lanes(const uint32_t* from, size_t at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at));
}

// Lanes 0..7 of keys and tags to slots at .. at + 7 of the pair.
DOLVANE_AVX2 inline void put_lanes(uint32_t* to_keys, uint32_t* to_tags, size_t at, __m256i keys, __m256i tags)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to_keys + at), keys);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to_tags + at), tags);
}

// The eight slots of a pair from end on, past a range: loaded before a
// pass's stores reach into them, stored back after the last.
struct slots_past {
    uint32_t* keys;
    uint32_t* tags;
    size_t end;
    __m256i saved_keys, saved_tags;
};

DOLVANE_AVX2 inline slots_past save_past(uint32_t* keys, uint32_t* tags, size_t end)
{
    return {keys, tags, end, get_lanes(keys, end), get_lanes(tags, end)};
}

DOLVANE_AVX2 inline void restore_past(const slots_past& s)
{
    put_lanes(s.keys, s.tags, s.end, s.saved_keys, s.saved_tags);
}

#if defined(__i386__)
// The pivot's lane, m / 2, in every lane (vpermd reads the low three bits:
// lane 0 of the second vector where m is 16). The passes below carry it
// from one pass to the next, set where the next block's count is still in
// a register: m itself lives on the stack across their loops (six general
// registers), and each pivot waited on its reload.
DOLVANE_AVX2 inline __m256i pivot_lane(uint32_t m)
{
    return _mm256_set1_epi32(static_cast<int>(m / 2));
}
#define DOLVANE_NEXT_PIVOT(lane, m) ((lane) = pivot_lane(m))
#else
#define DOLVANE_NEXT_PIVOT(lane, m) ((void)0)
#endif

// A range lo..lo+m-1 of up to 8 elements, its keys and tags in lanes 0..m-1
// of k and t. Recurses into the smaller block it leaves, like the pass loop
// (dolvane_pass in dolvane_sort.cpp, which says why the step is written out
// again), and continues with the larger.
template <class Probe>
DOLVANE_AVX2 void register_passes_2_8(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t m, __m256i k,
                                      __m256i t, Probe& probe, uint32_t level, uint32_t stack_depth)
{
#if defined(__i386__)
    // With a probe that holds nothing, and so records nothing (no_probe),
    // the same passes in assembly: compiled, this loop keeps its range,
    // side and counts on the stack. The span-checked test build keeps the
    // C++, whose accesses it checks.
#if !defined(SORTBENCH_SPAN_CHECKED)
    if constexpr (std::is_empty<Probe>::value) {
        register __m256i keys __asm__("xmm0") = k;
        register __m256i tags __asm__("xmm1") = t;
        const pass_sides* at = &sides;
        uint32_t count_side = m + 16 * side;
        // Its own register convention (asm_i386.h).
        __asm__ volatile("call sortbench_register_passes_2_8_i386"
                         : "+a"(at), "+c"(lo), "+d"(count_side), "+x"(keys), "+x"(tags)
                         :
                         : "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "cc", "memory");
        return;
    }
#endif
    __m256i pivot_at = pivot_lane(m);
#endif
    for (;;) {
        uint32_t* const src_keys = sides.keys[side];
        uint32_t* const src_tags = sides.tags[side];
        uint32_t* const dst_keys = sides.keys[side ^ 1];
        uint32_t* const dst_tags = sides.tags[side ^ 1];
        const bool source_is_final = side == 0;
        const unsigned range = (1u << m) - 1u;
        // The pivot, the key at offset m / 2, in every lane.
#if defined(__i386__)
        __m256i p = _mm256_permutevar8x32_epi32(k, pivot_at);
#else
        __m256i p = _mm256_permutevar8x32_epi32(k, _mm256_set1_epi32(static_cast<int>(m / 2)));
#endif
        probe.pass(lo, lo + m - 1, static_cast<uint32_t>(_mm256_cvtsi256_si32(p)), level, stack_depth, true);
        // Counting scan: three tests per key.
        __m256i kb = flip_sign(k), pb = flip_sign(p);
        const unsigned count_lt = lane_bits(_mm256_cmpgt_epi32(pb, kb)) & range;  // counting test
        const unsigned count_eq = lane_bits(_mm256_cmpeq_epi32(k, p)) & range;    // counting test
        const unsigned count_gt = lane_bits(_mm256_cmpgt_epi32(kb, pb)) & range;  // counting test
        const auto l = static_cast<uint32_t>(_mm_popcnt_u32(count_lt));
        const auto e = static_cast<uint32_t>(_mm_popcnt_u32(count_eq));
        const auto g = static_cast<uint32_t>(_mm_popcnt_u32(count_gt));

        // Distribution: the same three tests, not the counting scan's reused
        // (the empty asm hides that they are the same), each class's table row.
        __asm__("" : "+x"(k), "+x"(p));
        kb = flip_sign(k);
        pb = flip_sign(p);
        const unsigned lt = lane_bits(_mm256_cmpgt_epi32(pb, kb)) & range;  // distribution test
        const unsigned eq = lane_bits(_mm256_cmpeq_epi32(k, p)) & range;    // distribution test
        const unsigned gt = lane_bits(_mm256_cmpgt_epi32(kb, pb)) & range;  // distribution test
        const __m256i from_less = compress_indices(lt);
        const __m256i from_greater = compress_indices(gt);
        // The three blocks side by side: the less block from lane 0, the
        // equal block from lane l, the greater block from lane l + e.
        __m256i from = _mm256_blendv_epi8(from_less,
                                          _mm256_permutevar8x32_epi32(compress_indices(eq), lanes_up(l)),
                                          lanes_from_mask(l));
        from = _mm256_blendv_epi8(from, _mm256_permutevar8x32_epi32(from_greater, lanes_up(l + e)),
                                  lanes_from_mask(l + e));
        const __m256i kd = _mm256_permutevar8x32_epi32(k, from);
        const __m256i td = _mm256_permutevar8x32_epi32(t, from);
        const slots_past dst_past = save_past(dst_keys, dst_tags, lo + m);
        put_lanes(dst_keys, dst_tags, lo, kd, td);
        restore_past(dst_past);
        // Settled pieces home: the equal block, and lo and hi when their
        // block holds at most one element; always one run of lanes. The
        // lanes beside it land in a block of two or more, whose own pass
        // writes them later, or past the range.
        if (source_is_final) {
            const slots_past src_past = save_past(src_keys, src_tags, lo + m);
            put_lanes(src_keys, src_tags, lo, kd, td);
            restore_past(src_past);
        }

        side ^= 1;
        ++level;
        // The blocks for the passes below gathered straight from k and t,
        // not from kd and td, which wait on the equal block's count.
        const uint32_t greater_lo = lo + l + e;
        const __m256i kl = _mm256_permutevar8x32_epi32(k, from_less);
        const __m256i tl = _mm256_permutevar8x32_epi32(t, from_less);
        if (l >= 2 && g >= 2) {
            const __m256i kg = _mm256_permutevar8x32_epi32(k, from_greater);
            const __m256i tg = _mm256_permutevar8x32_epi32(t, from_greater);
            if (l <= g) {
                register_passes_2_8(sides, side, lo, l, kl, tl, probe, level, stack_depth + 1);
                lo = greater_lo;
                m = g;
                DOLVANE_NEXT_PIVOT(pivot_at, g);
                k = kg;
                t = tg;
            } else {
                register_passes_2_8(sides, side, greater_lo, g, kg, tg, probe, level, stack_depth + 1);
                m = l;
                DOLVANE_NEXT_PIVOT(pivot_at, l);
                k = kl;
                t = tl;
            }
        } else if (l >= 2) {
            m = l;
            DOLVANE_NEXT_PIVOT(pivot_at, l);
            k = kl;
            t = tl;
        } else if (g >= 2) {
            lo = greater_lo;
            m = g;
            DOLVANE_NEXT_PIVOT(pivot_at, g);
            k = _mm256_permutevar8x32_epi32(k, from_greater);
            t = _mm256_permutevar8x32_epi32(t, from_greater);
        } else {
            return;
        }
    }
}

// The lanes of a and then of b selected by in_a and in_b, in order: the
// first eight in low, the rest from lane 0 of high. The indices come from
// compress_pair, shared by the keys and the tags.
struct pair_indices {
    __m256i from_a, from_b, take_b;
};

DOLVANE_AVX2 inline pair_indices compress_pair(unsigned in_a, unsigned in_b)
{
    const auto na = static_cast<uint32_t>(_mm_popcnt_u32(in_a));
    return {compress_indices(in_a), _mm256_permutevar8x32_epi32(compress_indices(in_b), lanes_up(na)),
            lanes_from_mask(na)};
}

DOLVANE_AVX2 inline void gather_pair(const pair_indices& i, __m256i a, __m256i b, __m256i& low, __m256i& high)
{
    high = _mm256_permutevar8x32_epi32(b, i.from_b);
    low = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, i.from_a), high, i.take_b);
}

// Lanes 0..n-1 of low, then of high, to slots at .. at + n - 1 of the pair,
// and the lanes after them to the slots after those: at + 7 at least.
DOLVANE_AVX2 inline void put_block(uint32_t* to_keys, uint32_t* to_tags, size_t at, uint32_t n, __m256i keys_low,
                                   __m256i keys_high, __m256i tags_low, __m256i tags_high)
{
    put_lanes(to_keys, to_tags, at, keys_low, tags_low);
    if (n > 8) put_lanes(to_keys, to_tags, at + 8, keys_high, tags_high);
}

// As register_passes_2_8, for a range of 9 to 16 elements in two vectors each:
// keys in k0 and k1, tags in t0 and t1. Blocks of up to 8 go on in one. (The
// 32-bit build without a probe takes these passes in assembly instead, from
// register_passes_2_16.)
template <class Probe>
DOLVANE_AVX2 void register_passes_9_16(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t m, __m256i k0,
                                       __m256i k1, __m256i t0, __m256i t1, Probe& probe, uint32_t level,
                                       uint32_t stack_depth)
{
#if defined(__i386__)
    __m256i pivot_at = pivot_lane(m);
#endif
    for (;;) {
        uint32_t* const src_keys = sides.keys[side];
        uint32_t* const src_tags = sides.tags[side];
        uint32_t* const dst_keys = sides.keys[side ^ 1];
        uint32_t* const dst_tags = sides.tags[side ^ 1];
        const bool source_is_final = side == 0;
        const unsigned high = (1u << (m - 8)) - 1u;
        const uint32_t at = m / 2;
#if defined(__i386__)
        __m256i p = _mm256_permutevar8x32_epi32(at < 8 ? k0 : k1, pivot_at);
#else
        __m256i p = _mm256_permutevar8x32_epi32(at < 8 ? k0 : k1, _mm256_set1_epi32(static_cast<int>(at & 7)));
#endif
        probe.pass(lo, lo + m - 1, static_cast<uint32_t>(_mm256_cvtsi256_si32(p)), level, stack_depth, true);
        __m256i kb0 = flip_sign(k0), kb1 = flip_sign(k1), pb = flip_sign(p);
        const unsigned count_lt = lane_bits(_mm256_cmpgt_epi32(pb, kb0)) |               // counting test
                                  (lane_bits(_mm256_cmpgt_epi32(pb, kb1)) & high) << 8;  // counting test
        const unsigned count_eq = lane_bits(_mm256_cmpeq_epi32(k0, p)) |                 // counting test
                                  (lane_bits(_mm256_cmpeq_epi32(k1, p)) & high) << 8;    // counting test
        const unsigned count_gt = lane_bits(_mm256_cmpgt_epi32(kb0, pb)) |               // counting test
                                  (lane_bits(_mm256_cmpgt_epi32(kb1, pb)) & high) << 8;  // counting test
        const auto l = static_cast<uint32_t>(_mm_popcnt_u32(count_lt));
        const auto e = static_cast<uint32_t>(_mm_popcnt_u32(count_eq));
        const auto g = static_cast<uint32_t>(_mm_popcnt_u32(count_gt));

        // The distribution's own tests, not the counting scan's reused.
        __asm__("" : "+x"(k0), "+x"(k1), "+x"(p));
        kb0 = flip_sign(k0);
        kb1 = flip_sign(k1);
        pb = flip_sign(p);
        const pair_indices less = compress_pair(lane_bits(_mm256_cmpgt_epi32(pb, kb0)),           // distribution test
                                                lane_bits(_mm256_cmpgt_epi32(pb, kb1)) & high);   // distribution test
        const pair_indices equal = compress_pair(lane_bits(_mm256_cmpeq_epi32(k0, p)),            // distribution test
                                                 lane_bits(_mm256_cmpeq_epi32(k1, p)) & high);    // distribution test
        const pair_indices greater = compress_pair(lane_bits(_mm256_cmpgt_epi32(kb0, pb)),        // distribution test
                                                   lane_bits(_mm256_cmpgt_epi32(kb1, pb)) & high);  // distribution test
        __m256i kl0, kl1, tl0, tl1, te0, te1, kg0, kg1, tg0, tg1;
        gather_pair(less, k0, k1, kl0, kl1);
        gather_pair(less, t0, t1, tl0, tl1);
        gather_pair(equal, t0, t1, te0, te1);
        gather_pair(greater, k0, k1, kg0, kg1);
        gather_pair(greater, t0, t1, tg0, tg1);
        const uint32_t equal_lo = lo + l;
        const uint32_t greater_lo = equal_lo + e;
        // The blocks in order, each overwriting what the one before put past
        // its end.
        const slots_past dst_past = save_past(dst_keys, dst_tags, lo + m);
        put_block(dst_keys, dst_tags, lo, l, kl0, kl1, tl0, tl1);
        put_block(dst_keys, dst_tags, equal_lo, e, p, p, te0, te1);
        put_block(dst_keys, dst_tags, greater_lo, g, kg0, kg1, tg0, tg1);
        restore_past(dst_past);
        // Settled pieces home, in order: lo when the less block holds it
        // alone, the equal block, hi when the greater block holds it alone.
        // What lands beside them is a block of two or more, whose own pass
        // writes it later, or past the range.
        if (source_is_final) {
            const slots_past src_past = save_past(src_keys, src_tags, lo + m);
            if (l == 1) put_lanes(src_keys, src_tags, lo, kl0, tl0);
            put_block(src_keys, src_tags, equal_lo, e, p, p, te0, te1);
            if (g == 1) put_lanes(src_keys, src_tags, greater_lo, kg0, tg0);
            restore_past(src_past);
        }

        side ^= 1;
        ++level;
        // Recurse into the smaller block, go on with the larger: dolvane_pass's step after a pass (dolvane_sort.cpp says why it
        // is written out again here).
        const bool less_first = l >= 2 && g >= 2 && l <= g;
        const bool greater_first = l >= 2 && g >= 2 && l > g;
        if (less_first) {
            // l <= g and l + g <= 16: one vector.
            register_passes_2_8(sides, side, lo, l, kl0, tl0, probe, level, stack_depth + 1);
        } else if (greater_first) {
            register_passes_2_8(sides, side, greater_lo, g, kg0, tg0, probe, level, stack_depth + 1);
        }
        if (g >= 2 && !greater_first) {
            lo = greater_lo;
            m = g;
            DOLVANE_NEXT_PIVOT(pivot_at, g);
            k0 = kg0;
            k1 = kg1;
            t0 = tg0;
            t1 = tg1;
        } else if (l >= 2 && !less_first) {
            m = l;
            DOLVANE_NEXT_PIVOT(pivot_at, l);
            k0 = kl0;
            k1 = kl1;
            t0 = tl0;
            t1 = tl1;
        } else {
            return;
        }
        if (m <= 8) {
            register_passes_2_8(sides, side, lo, m, k0, t0, probe, level, stack_depth);
            return;
        }
    }
}

// The passes over lo..hi, of 2 to 16 elements, and every pass below them,
// from side's pair, in arrays that hold eight slots past hi.
template <class Probe>
DOLVANE_AVX2 void register_passes_2_16(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t hi, Probe& probe,
                                       uint32_t level, uint32_t stack_depth)
{
    const uint32_t m = hi - lo + 1;
#if defined(__i386__) && !defined(SORTBENCH_SPAN_CHECKED)
    // As in register_passes_2_8: the passes over 9 to 16 in assembly where
    // the probe records nothing. Compiled, their loop spilled its vectors
    // (only ymm0-ymm7 here) and kept its range and counts on the stack.
    if constexpr (std::is_empty<Probe>::value) {
        if (m > 8) {
            const pass_sides* at = &sides;
            uint32_t count_side = m + 32 * side;
            // Its own register convention (asm_i386.h).
            __asm__ volatile("call sortbench_register_passes_9_16_i386"
                             : "+a"(at), "+c"(lo), "+d"(count_side)
                             :
                             : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "cc", "memory");
            return;
        }
    }
#endif
    const uint32_t* const keys = sides.keys[side];
    const uint32_t* const tags = sides.tags[side];
    if (m <= 8) {
        register_passes_2_8(sides, side, lo, m, get_lanes(keys, lo), get_lanes(tags, lo), probe, level, stack_depth);
    } else {
        register_passes_9_16(sides, side, lo, m, get_lanes(keys, lo), get_lanes(keys, lo + 8), get_lanes(tags, lo),
                             get_lanes(tags, lo + 8), probe, level, stack_depth);
    }
}

}  // namespace avx2
}  // namespace dolvane

#endif  // DOLVANE_X86
