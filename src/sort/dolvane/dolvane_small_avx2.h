// Internal: the AVX2 dolvane passes over ranges of up to 63 elements and
// every pass below them. Ranges of up to 16 are kept in registers as the
// AVX-512 build keeps its short ranges (dolvane_small_avx512.h, which says
// why); longer ones take one pass at a time in vectors with no loop.
//
// AVX2 has no compress: each class is gathered to the front of a vector by a
// vpermd from the table indexed by its lane mask, and a pass's three blocks
// are laid side by side by one vpermd whose indices are the three classes'
// table rows, moved up to where their blocks begin.
//
// Every load and store spans eight slots that lie inside the arrays, not only
// inside the range: AMD leaves it open whether a masked-off lane of vpmaskmovd
// can fault, and past the arrays' ends may lie a page that cannot be touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dolvane_avx2_lanes.h"
#include "dolvane_split.h"

#if defined(DOLVANE_X86)

namespace dolvane {
namespace avx2 {

// The eight slots a load or store for slot at spans in arrays of count, at
// least 8, slots: from at where they fit, else the arrays' last eight, the
// lanes moved by shift = at - start to meet them.
struct window {
    size_t start;
    uint32_t shift;
};

inline window window_for(size_t at, size_t count)
{
    return at + 8 <= count ? window{at, 0} : window{count - 8, static_cast<uint32_t>(at + 8 - count)};
}

// Lanes a..b-1 of keys and tags to slots at + a .. at + b - 1 of the pair,
// arrays of count elements, at + b <= count.
DOLVANE_AVX2 inline void put_lanes(uint32_t* to_keys, uint32_t* to_tags, size_t at, size_t count, uint32_t a,
                                   uint32_t b, __m256i keys, __m256i tags)
{
    const window w = window_for(at, count);
    const __m256i write = lanes_mask(a + w.shift, b + w.shift);
    if (w.shift != 0) {
        const __m256i up = lanes_up(w.shift);
        keys = _mm256_permutevar8x32_epi32(keys, up);
        tags = _mm256_permutevar8x32_epi32(tags, up);
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to_keys + w.start), write, keys);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to_tags + w.start), write, tags);
}

// Slots at .. at + 7 of an array of count (at least 8) words, in lanes 0..7;
// where they run past its end, the lanes past it hold others of the array.
DOLVANE_AVX2 inline __m256i get_lanes(const uint32_t* from, size_t at, size_t count)
{
    const window w = window_for(at, count);
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + w.start));
    return w.shift == 0 ? words : _mm256_permutevar8x32_epi32(words, lanes_down(w.shift));
}

// A range lo..lo+m-1 of up to 8 elements, its keys and tags in lanes 0..m-1
// of k and t. Recurses into the smaller block it leaves, like the pass loop,
// and continues with the larger.
template <class Probe>
DOLVANE_AVX2 void small_passes8(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys, uint32_t* dst_tags,
                                uint32_t lo, uint32_t m, __m256i k, __m256i t, bool source_is_final, size_t count,
                                Probe& probe, uint32_t level, uint32_t stack_depth)
{
    for (;;) {
        const unsigned range = (1u << m) - 1u;
        // The pivot, the key at offset m / 2, in every lane.
        __m256i p = _mm256_permutevar8x32_epi32(k, _mm256_set1_epi32(static_cast<int>(m / 2)));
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
        put_lanes(dst_keys, dst_tags, lo, count, 0, m, kd, td);
        // Settled pieces home: the equal block, and lo and hi when their
        // block holds at most one element; always one run of lanes.
        if (source_is_final) put_lanes(src_keys, src_tags, lo, count, l < 2 ? 0 : l, g < 2 ? m : l + e, kd, td);

        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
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
                small_passes8(src_keys, src_tags, dst_keys, dst_tags, lo, l, kl, tl, source_is_final, count, probe,
                              level, stack_depth + 1);
                lo = greater_lo;
                m = g;
                k = kg;
                t = tg;
            } else {
                small_passes8(src_keys, src_tags, dst_keys, dst_tags, greater_lo, g, kg, tg, source_is_final, count,
                              probe, level, stack_depth + 1);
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

// Lanes 0..n-1 of low, then of high, to slots at .. at + n - 1 of the pair.
DOLVANE_AVX2 inline void put_block(uint32_t* to_keys, uint32_t* to_tags, size_t at, size_t count, uint32_t n,
                                   __m256i keys_low, __m256i keys_high, __m256i tags_low, __m256i tags_high)
{
    put_lanes(to_keys, to_tags, at, count, 0, n < 8 ? n : 8, keys_low, tags_low);
    if (n > 8) put_lanes(to_keys, to_tags, at + 8, count, 0, n - 8, keys_high, tags_high);
}

// As small_passes8, for a range of 9 to 16 elements in two vectors each:
// keys in k0 and k1, tags in t0 and t1. Blocks of up to 8 go on in one.
template <class Probe>
DOLVANE_AVX2 void small_passes16(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys, uint32_t* dst_tags,
                                 uint32_t lo, uint32_t m, __m256i k0, __m256i k1, __m256i t0, __m256i t1,
                                 bool source_is_final, size_t count, Probe& probe, uint32_t level,
                                 uint32_t stack_depth)
{
    for (;;) {
        const unsigned high = (1u << (m - 8)) - 1u;
        const uint32_t at = m / 2;
        __m256i p = _mm256_permutevar8x32_epi32(at < 8 ? k0 : k1, _mm256_set1_epi32(static_cast<int>(at & 7)));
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
        put_block(dst_keys, dst_tags, lo, count, l, kl0, kl1, tl0, tl1);
        put_block(dst_keys, dst_tags, equal_lo, count, e, p, p, te0, te1);
        put_block(dst_keys, dst_tags, greater_lo, count, g, kg0, kg1, tg0, tg1);
        if (source_is_final) {
            put_block(src_keys, src_tags, equal_lo, count, e, p, p, te0, te1);
            if (l == 1) put_lanes(src_keys, src_tags, lo, count, 0, 1, kl0, tl0);
            if (g == 1) put_lanes(src_keys, src_tags, greater_lo, count, 0, 1, kg0, tg0);
        }

        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
        ++level;
        // Recurse into the smaller block, go on with the larger.
        const bool less_first = l >= 2 && g >= 2 && l <= g;
        const bool greater_first = l >= 2 && g >= 2 && l > g;
        if (less_first) {
            // l <= g and l + g <= 16: one vector.
            small_passes8(src_keys, src_tags, dst_keys, dst_tags, lo, l, kl0, tl0, source_is_final, count, probe,
                          level, stack_depth + 1);
        } else if (greater_first) {
            small_passes8(src_keys, src_tags, dst_keys, dst_tags, greater_lo, g, kg0, tg0, source_is_final, count,
                          probe, level, stack_depth + 1);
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
        if (m <= 8) {
            small_passes8(src_keys, src_tags, dst_keys, dst_tags, lo, m, k0, t0, source_is_final, count, probe, level,
                          stack_depth);
            return;
        }
    }
}

// The passes over lo..hi, of 2 to 16 elements, and every pass below them, in
// arrays of count elements, at least 8.
template <class Probe>
DOLVANE_AVX2 void small_passes(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final,
                               size_t count, Probe& probe, uint32_t level, uint32_t stack_depth)
{
    const uint32_t m = hi - lo + 1;
    if (m <= 8) {
        small_passes8(src.keys, src.tags, dst.keys, dst.tags, lo, m, get_lanes(src.keys, lo, count),
                      get_lanes(src.tags, lo, count), source_is_final, count, probe, level, stack_depth);
    } else {
        small_passes16(src.keys, src.tags, dst.keys, dst.tags, lo, m, get_lanes(src.keys, lo, count),
                       get_lanes(src.keys, lo + 8, count), get_lanes(src.tags, lo, count),
                       get_lanes(src.tags, lo + 8, count), source_is_final, count, probe, level, stack_depth);
    }
}

// The lanes of keys and tags that mask selects, in lane order, to slots
// at.. of the pair, advancing at. All eight slots are written but those from
// end on: what lies past the selected lanes is overwritten by the next piece
// of the range.
DOLVANE_AVX2 inline void put_piece(uint32_t* to_keys, uint32_t* to_tags, size_t& at, size_t end, unsigned mask,
                                   __m256i keys, __m256i tags, bool permute_keys)
{
    const __m256i from = compress_indices(mask);
    const __m256i write = first_lanes_mask(static_cast<uint32_t>(end - at < 8 ? end - at : 8));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to_keys + at), write,
                           permute_keys ? _mm256_permutevar8x32_epi32(keys, from) : keys);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(to_tags + at), write, _mm256_permutevar8x32_epi32(tags, from));
    at += static_cast<size_t>(_mm_popcnt_u32(mask));
}

// One pass over lo..hi, of 8 * V - 7 to 8 * V elements, as V vectors of keys
// and of tags with no loop: each class of each vector is gathered by its
// table row and put at its block's cursor, the less pieces first, then the
// equal and the greater ones. Reads slots lo .. lo + 8 * V - 1, at most
// hi + 7, and writes none past hi. Returns the counts in l, e and g.
template <size_t V>
DOLVANE_AVX2 inline void pass_in_vectors(const uint32_t* src_keys, const uint32_t* src_tags, uint32_t* dst_keys,
                                         uint32_t* dst_tags, uint32_t lo, uint32_t hi, uint32_t pivot, uint32_t& l,
                                         uint32_t& e, uint32_t& g)
{
    const unsigned last = (1u << (hi - lo + 1 - 8 * (V - 1))) - 1u;  // the last vector's lanes in the range
    __m256i k[V];
    for (size_t j = 0; j < V; ++j) k[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src_keys + lo + 8 * j));
    __m256i p = _mm256_set1_epi32(static_cast<int>(pivot));
    __m256i pb = flip_sign(p);
    l = e = g = 0;
    for (size_t j = 0; j < V; ++j) {
        const unsigned in_range = j < V - 1 ? 0xFFu : last;
        const __m256i kb = flip_sign(k[j]);
        const unsigned count_lt = lane_bits(_mm256_cmpgt_epi32(pb, kb)) & in_range;  // counting test, each vector
        const unsigned count_eq = lane_bits(_mm256_cmpeq_epi32(k[j], p)) & in_range;  // counting test, each vector
        const unsigned count_gt = lane_bits(_mm256_cmpgt_epi32(kb, pb)) & in_range;  // counting test, each vector
        l += static_cast<uint32_t>(_mm_popcnt_u32(count_lt));
        e += static_cast<uint32_t>(_mm_popcnt_u32(count_eq));
        g += static_cast<uint32_t>(_mm_popcnt_u32(count_gt));
    }

    // The distribution's own tests, not the counting scan's reused.
    for (size_t j = 0; j < V; ++j) __asm__("" : "+x"(k[j]));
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
    const size_t end = size_t{hi} + 1;
    size_t at = lo;
    // The tags loaded where they are put: V vectors of each would not all
    // fit in the registers.
    const auto* tags = reinterpret_cast<const __m256i*>(src_tags + lo);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, end, lt[j], k[j], _mm256_loadu_si256(tags + j), true);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, end, eq[j], p, _mm256_loadu_si256(tags + j), false);
    for (size_t j = 0; j < V; ++j) put_piece(dst_keys, dst_tags, at, end, gt[j], k[j], _mm256_loadu_si256(tags + j), true);
}

// The passes over lo..hi, of up to 63 elements, and every pass below them:
// ranges of up to 16 in registers (small_passes), longer ones one pass at a
// time by pass_in_vectors. Through the pass loop such a range costs nearly
// twice its elements' worth, in its loops' set-up and tails and its blocks'
// room checks, which these passes do not have. Its loads and stores span
// no slot past hi + 8 (a block's last piece, stored at hi + 1 with no lane
// written), so it needs hi + 9 <= count; the passes below stay within it.
template <class Probe>
DOLVANE_AVX2 void vector_passes(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys, uint32_t* dst_tags,
                                uint32_t lo, uint32_t hi, bool source_is_final, size_t count, Probe& probe,
                                uint32_t level, uint32_t stack_depth)
{
    for (;;) {
        const uint32_t m = hi - lo + 1;
        if (m <= 16) {
            small_passes({src_keys, src_tags}, {dst_keys, dst_tags}, lo, hi, source_is_final, count, probe, level,
                         stack_depth);
            return;
        }
        const uint32_t pivot = src_keys[lo + m / 2];
        probe.pass(lo, hi, pivot, level, stack_depth, false, true);
        uint32_t l, e, g;
        switch ((m + 7) / 8) {
        case 3: pass_in_vectors<3>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 4: pass_in_vectors<4>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 5: pass_in_vectors<5>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 6: pass_in_vectors<6>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        case 7: pass_in_vectors<7>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        default: pass_in_vectors<8>(src_keys, src_tags, dst_keys, dst_tags, lo, hi, pivot, l, e, g); break;
        }
        const uint32_t less_hi = lo + l - 1;
        const uint32_t greater_lo = lo + l + e;
        if (source_is_final) {
            // Settled pieces home: the equal block, and lo and hi when their
            // block holds at most one element; always one run, mostly short,
            // copied eight slots at a time with no branch on its length.
            const uint32_t home_hi = g < 2 ? hi : greater_lo - 1;
            for (uint32_t x = l < 2 ? lo : lo + l; x <= home_hi; x += 8) {
                const uint32_t n = home_hi - x + 1;
                const __m256i write = first_lanes_mask(n < 8 ? n : 8);
                _mm256_maskstore_epi32(reinterpret_cast<int*>(src_keys + x), write,
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst_keys + x)));
                _mm256_maskstore_epi32(reinterpret_cast<int*>(src_tags + x), write,
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst_tags + x)));
            }
        }
        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
        ++level;
        // Recurse into the smaller block, go on with the larger.
        if (l >= 2 && g >= 2) {
            if (l <= g) {
                vector_passes(src_keys, src_tags, dst_keys, dst_tags, lo, less_hi, source_is_final, count, probe,
                              level, stack_depth + 1);
                lo = greater_lo;
            } else {
                vector_passes(src_keys, src_tags, dst_keys, dst_tags, greater_lo, hi, source_is_final, count, probe,
                              level, stack_depth + 1);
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
