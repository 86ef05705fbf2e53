// Internal: the AVX2 dolvane passes over ranges of 17 to 63 elements and
// every pass below them: one pass at a time in up to eight vectors of keys
// with no loop, blocks of up to 16 going on in registers
// (dolvane_registers_avx2.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dolvane_avx2_lanes.h"
#include "dolvane_registers_avx2.h"
#include "dolvane_split.h"

#if defined(DOLVANE_X86)

namespace dolvane {
namespace avx2 {

// The lanes of keys and tags that mask selects, in lane order, to slots
// at.. of the pair, advancing at. All eight slots are written: what lies
// past the selected lanes is overwritten by the next piece of the range, or
// lies past the range, where the caller puts back what was there.
DOLVANE_AVX2 inline void put_piece(uint32_t* to_keys, uint32_t* to_tags, size_t& at, unsigned mask, __m256i keys,
                                   __m256i tags, bool permute_keys)
{
    const __m256i from = compress_indices(mask);
    put_lanes(to_keys, to_tags, at, permute_keys ? _mm256_permutevar8x32_epi32(keys, from) : keys,
              _mm256_permutevar8x32_epi32(tags, from));
    at += static_cast<size_t>(_mm_popcnt_u32(mask));
}

#if defined(__i386__)
// In 32-bit code each pass inlined into its caller: one called costs its
// stack's realignment and its arguments' pushes, and the compiler leaves
// the shorter ones out of line there.
#define DOLVANE_PASS_IN_VECTORS DOLVANE_AVX2 __attribute__((always_inline))
#else
#define DOLVANE_PASS_IN_VECTORS DOLVANE_AVX2
#endif

// One pass over lo..hi, of 8 * V - 7 to 8 * V elements, as V vectors of keys
// and of tags with no loop: each class of each vector is gathered by its
// table row and put at its block's cursor, the less pieces first, then the
// equal and the greater ones. Reads slots lo .. lo + 8 * V - 1 of the source
// pair, at most hi + 7, and writes lo .. hi + 8 of the destination pair:
// each piece is stored whole, eight slots from its cursor, the last from up
// to hi + 1. What it stores past hi stays there; the caller puts back what
// was there (slots_past). Returns the counts in l, e and g.
template <size_t V>
DOLVANE_PASS_IN_VECTORS inline void pass_in_vectors(const uint32_t* src_keys, const uint32_t* src_tags,
                                                    uint32_t* dst_keys, uint32_t* dst_tags, uint32_t lo, uint32_t hi,
                                                    uint32_t pivot, uint32_t& l, uint32_t& e, uint32_t& g)
{
    const unsigned last = (1u << (hi - lo + 1 - 8 * (V - 1))) - 1u;  // the last vector's lanes in the range
#if defined(__i386__)
    // Eight vector registers: V vectors of keys would be kept on the stack,
    // so each scan reads them from the source instead. The counts go in
    // locals until the scan ends, as the keys' loads might alias the result
    // references.
    struct {
        const __m256i* from;
        DOLVANE_AVX2 __m256i operator[](size_t j) const { return _mm256_loadu_si256(from + j); }
    } k{reinterpret_cast<const __m256i*>(src_keys + lo)};
    // Inlined, the passes of every V would begin alike, and the compiler
    // would merge their first tests into one before the caller's switch.
    __asm__("" : "+r"(k.from));
    uint32_t nl, ne, ng;
#else
    __m256i k[V];
    for (size_t j = 0; j < V; ++j) k[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src_keys + lo + 8 * j));
    uint32_t& nl = l;
    uint32_t& ne = e;
    uint32_t& ng = g;
#endif
    __m256i p = _mm256_set1_epi32(static_cast<int>(pivot));
    __m256i pb = flip_sign(p);
    nl = ne = ng = 0;
    for (size_t j = 0; j < V; ++j) {
        const unsigned in_range = j < V - 1 ? 0xFFu : last;
        const __m256i kb = flip_sign(k[j]);
        const unsigned count_lt = lane_bits(_mm256_cmpgt_epi32(pb, kb)) & in_range;  // counting test, each vector
        const unsigned count_eq = lane_bits(_mm256_cmpeq_epi32(k[j], p)) & in_range;  // counting test, each vector
        const unsigned count_gt = lane_bits(_mm256_cmpgt_epi32(kb, pb)) & in_range;  // counting test, each vector
        nl += static_cast<uint32_t>(_mm_popcnt_u32(count_lt));
        ne += static_cast<uint32_t>(_mm_popcnt_u32(count_eq));
        ng += static_cast<uint32_t>(_mm_popcnt_u32(count_gt));
    }
#if defined(__i386__)
    l = nl;
    e = ne;
    g = ng;
    // The distribution's own tests, not the counting scan's reused: the
    // keys read again.
    __asm__("" : "+r"(k.from));
#else
    // The distribution's own tests, not the counting scan's reused.
    for (size_t j = 0; j < V; ++j) __asm__("" : "+x"(k[j]));
#endif
    __asm__("" : "+x"(p));
    pb = flip_sign(p);
    unsigned lt[V], eq[V], gt[V];
    for (size_t j = 0; j < V; ++j) {
        const unsigned in_range = j < V - 1 ? 0xFFu : last;
        const __m256i kb = flip_sign(k[j]);
        lt[j] = lane_bits(_mm256_cmpgt_epi32(pb, kb)) & in_range;  // distribution test, each vector
        eq[j] = lane_bits(_mm256_cmpeq_epi32(k[j], p)) & in_range;  // distribution test, each vector
        gt[j] = lane_bits(_mm256_cmpgt_epi32(kb, pb)) & in_range;  // distribution test, each vector
    }
    size_t at = lo;
    // The tags loaded where they are put: V vectors of each would not all
    // fit in the registers.
    const auto* tags = reinterpret_cast<const __m256i*>(src_tags + lo);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, lt[j], k[j], _mm256_loadu_si256(tags + j), true);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, eq[j], p, _mm256_loadu_si256(tags + j), false);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, gt[j], k[j], _mm256_loadu_si256(tags + j), true);
}

// The passes over lo..hi, of up to 63 elements, and every pass below them:
// ranges of up to 16 in registers (register_passes_2_16), longer ones one
// pass at a time by pass_in_vectors. Through the pass loop such a range costs nearly
// twice its elements' worth, in its loops' set-up and tails and its blocks'
// room checks, which these passes do not have. Its loads and stores span
// no slot past hi + 8 (a block's last piece, stored at hi + 1 with no lane
// of its own), so the arrays must reach that far; the passes below stay
// within it.
template <class Probe>
DOLVANE_AVX2 void vector_passes_17_63(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t hi, Probe& probe,
                                      uint32_t level, uint32_t stack_depth)
{
    for (;;) {
        const uint32_t m = hi - lo + 1;
        if (m <= 16) {
            register_passes_2_16(sides, side, lo, hi, probe, level, stack_depth);
            return;
        }
        uint32_t* const src_keys = sides.keys[side];
        uint32_t* const src_tags = sides.tags[side];
        uint32_t* const dst_keys = sides.keys[side ^ 1];
        uint32_t* const dst_tags = sides.tags[side ^ 1];
        const bool source_is_final = side == 0;
        const uint32_t pivot = src_keys[lo + m / 2];
        probe.pass(lo, hi, pivot, level, stack_depth, false, true);
        uint32_t l, e, g;
        const slots_past dst_past = save_past(dst_keys, dst_tags, size_t{hi} + 1);
        switch ((m + 7) / 8) {
        case 3: pass_in_vectors<3>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 4: pass_in_vectors<4>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 5: pass_in_vectors<5>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 6: pass_in_vectors<6>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 7: pass_in_vectors<7>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        default: pass_in_vectors<8>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        }
        restore_past(dst_past);
        const uint32_t less_hi = lo + l - 1;
        const uint32_t greater_lo = lo + l + e;
        if (source_is_final) {
            // Settled pieces home: the equal block, and lo and hi when their
            // block holds at most one element; always one run, mostly short,
            // copied eight slots at a time with no branch on its length. The
            // last eight reach into the greater block, whose own pass writes
            // it later, or past the range.
            const uint32_t home_hi = g < 2 ? hi : greater_lo - 1;
            const slots_past src_past = save_past(src_keys, src_tags, size_t{hi} + 1);
            for (uint32_t x = l < 2 ? lo : lo + l; x <= home_hi; x += 8) {
                put_lanes(src_keys, src_tags, x, get_lanes(dst_keys, x), get_lanes(dst_tags, x));
            }
            restore_past(src_past);
        }
        side ^= 1;
        ++level;
        // Recurse into the smaller block, go on with the larger: dolvane_pass's step after a pass (dolvane_sort.cpp says why it
        // is written out again here).
        if (l >= 2 && g >= 2) {
            if (l <= g) {
                vector_passes_17_63(sides, side, lo, less_hi, probe, level, stack_depth + 1);
                lo = greater_lo;
            } else {
                vector_passes_17_63(sides, side, greater_lo, hi, probe, level, stack_depth + 1);
                hi = less_hi;
            }
        } else if (l >= 2) {
            hi = less_hi;
        } else if (g >= 2) {
            lo = greater_lo;
        } else {
            return;
        }
    }
}

}  // namespace avx2
}  // namespace dolvane

#endif  // DOLVANE_X86
