// Internal: the NEON dolvane passes over ranges of up to 8 elements and every
// pass below them, kept in registers as the AVX-512 and AVX2 builds keep
// their short ranges (dolvane_registers_avx512.h says why).
//
// A range of up to 4 elements sits in one vector of keys and one of tags, a
// longer one in a pair of each (lanes 0-3 and 4-7). NEON has no compress:
// table lookups (tbl) lay the three blocks side by side, with byte indices
// from a table: for up to 4 lanes one row for each way the lanes fall into
// the classes, for more the three classes' rows, each moved up to where its
// block begins. Nor has it a masked store: a run of lanes goes out as stores
// of 4, 2 and 1 lanes, so that no slot beside it is written, as those hold
// other ranges' elements.
//
// Every load spans slots that lie inside the arrays, not only inside the
// range: past the arrays' ends may lie a page that cannot be touched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dolvane_split.h"

#if defined(DOLVANE_NEON)
#include <arm_neon.h>

namespace dolvane {
namespace neon {

// For each mask over Lanes lanes, 4 * Lanes bytes of 0xFF, then the byte
// indices that gather the set lanes to the front in order, then 0xFF again.
// Read from s lanes before its indices, a row comes moved up by s lanes. The
// three classes' rows, each moved up to its block, give every lane of the
// range its index once and 0xFF twice: ANDed, they are the pass's order.
template <uint32_t Lanes>
struct order_table {
    uint8_t rows[1u << Lanes][8 * Lanes];
};

// Every table in one object.
struct table_set {
    order_table<8> orders8;
    // A range of up to 4 lanes has a row of its own for each way its lanes
    // fall into the classes: indexed by the sum over the lanes of 4^lane
    // times 1 (less), 2 (equal) or 3 (greater), 0 for a lane past the range,
    // the byte indices that lay the less, equal and greater lanes side by
    // side in order, 0xFF past them.
    uint8_t orders4[256][16];
    // Byte indices 0..63: read from 4 s, a tbl's indices that move lanes
    // down by s, the lanes past the end 0 (tbl gives 0 for an index past its
    // table).
    uint8_t window[64];
    // Read from 8 - m, lanes 0..m-1 of a pair all ones, the rest zero.
    uint32_t first_lanes[16];
    // Each lane's bit in the less mask (bits 0-7 of the sum of a pair's
    // lanes), the equal mask (bits 8-15) and the greater mask (bits 16-23).
    uint32_t lane_weights[3][8];
    // Each lane's share of the index into orders4: less, equal, greater.
    uint32_t lane_digits[3][4];
};

template <uint32_t Lanes>
constexpr void fill_orders(order_table<Lanes>& t)
{
    for (uint32_t mask = 0; mask < (1u << Lanes); ++mask) {
        for (uint8_t& b : t.rows[mask]) b = 0xFF;
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < Lanes; ++lane) {
            if ((mask >> lane) & 1u) {
                for (uint32_t b = 0; b < 4; ++b) {
                    t.rows[mask][4 * (Lanes + n) + b] = static_cast<uint8_t>(4 * lane + b);
                }
                ++n;
            }
        }
    }
}

constexpr table_set make_tables()
{
    table_set t{};
    fill_orders(t.orders8);
    for (uint32_t index = 0; index < 256; ++index) {
        for (uint8_t& b : t.orders4[index]) b = 0xFF;
        uint32_t n = 0;
        for (uint32_t digit = 1; digit <= 3; ++digit) {
            for (uint32_t lane = 0; lane < 4; ++lane) {
                if (((index >> (2 * lane)) & 3u) != digit) continue;
                for (uint32_t b = 0; b < 4; ++b) t.orders4[index][4 * n + b] = static_cast<uint8_t>(4 * lane + b);
                ++n;
            }
        }
    }
    for (uint32_t lane = 0; lane < 4; ++lane) {
        for (uint32_t digit = 1; digit <= 3; ++digit) t.lane_digits[digit - 1][lane] = digit << (2 * lane);
    }
    for (uint32_t b = 0; b < 64; ++b) t.window[b] = static_cast<uint8_t>(b);
    for (uint32_t lane = 0; lane < 8; ++lane) {
        t.first_lanes[lane] = ~0u;
        for (uint32_t c = 0; c < 3; ++c) t.lane_weights[c][lane] = 1u << (8 * c + lane);
    }
    return t;
}

alignas(64) inline constexpr table_set tables = make_tables();

// The row of mask, moved up by s lanes.
template <uint32_t Lanes>
inline const uint8_t* order_row(const order_table<Lanes>& table, unsigned mask, uint32_t s)
{
    return table.rows[mask] + 4 * (Lanes - s);
}

// The lanes of v picked by byte indices from, 0 where an index is past 15.
inline uint32x4_t pick1(uint32x4_t v, uint8x16_t from)
{
    return vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(v), from));
}

// Byte indices into the pair lo (bytes 0-15), hi (16-31): from, and from - 16
// for hi, whose indices past 15 (from's bytes of lo, and 0xFF) leave the
// byte lo gave. Two one-register lookups rather than one of two registers:
// g++ builds a register pair for a two-register tbl through the stack.
struct lookup {
    uint8x16_t from, from_hi;
};

inline lookup lookup_of(uint8x16_t from)
{
    return {from, vsubq_u8(from, vdupq_n_u8(16))};
}

inline lookup lookup_at(const uint8_t* from)
{
    return lookup_of(vld1q_u8(from));
}

inline uint32x4_t pick(uint32x4_t lo, uint32x4_t hi, const lookup& at)
{
    return vreinterpretq_u32_u8(
        vqtbx1q_u8(vqtbl1q_u8(vreinterpretq_u8_u32(lo), at.from), vreinterpretq_u8_u32(hi), at.from_hi));
}

// Slots at .. at + 3 of an array of count (at least 4) words, in lanes 0..3;
// where they run past its end, the last four moved down to lane 0.
inline uint32x4_t get4(const uint32_t* from, size_t at, size_t count)
{
    if (at + 4 <= count) return vld1q_u32(from + at);
    return pick1(vld1q_u32(from + count - 4), vld1q_u8(tables.window + 4 * (at + 4 - count)));
}

// The same for slots at .. at + 7, in lanes 0..3 of lo and 0..3 of hi, of an
// array of at least 8 words.
inline void get8(const uint32_t* from, size_t at, size_t count, uint32x4_t& lo, uint32x4_t& hi)
{
    if (at + 8 <= count) {
        lo = vld1q_u32(from + at);
        hi = vld1q_u32(from + at + 4);
        return;
    }
    const uint32x4_t last_lo = vld1q_u32(from + count - 8), last_hi = vld1q_u32(from + count - 4);
    const uint8_t* const down = tables.window + 4 * (at + 8 - count);
    lo = pick(last_lo, last_hi, lookup_at(down));
    hi = pick(last_lo, last_hi, lookup_at(down + 16));
}

// Lanes 0..n-1 (n <= 4) of keys and tags to slots 0..n-1 from to_keys and
// to_tags, and to no other slot.
inline void put4(uint32_t* to_keys, uint32_t* to_tags, uint32_t n, uint32x4_t keys, uint32x4_t tags)
{
    switch (n) {
    case 4:
        vst1q_u32(to_keys, keys);
        vst1q_u32(to_tags, tags);
        break;
    case 3:
        vst1_u32(to_keys, vget_low_u32(keys));
        vst1q_lane_u32(to_keys + 2, keys, 2);
        vst1_u32(to_tags, vget_low_u32(tags));
        vst1q_lane_u32(to_tags + 2, tags, 2);
        break;
    case 2:
        vst1_u32(to_keys, vget_low_u32(keys));
        vst1_u32(to_tags, vget_low_u32(tags));
        break;
    case 1:
        vst1q_lane_u32(to_keys, keys, 0);
        vst1q_lane_u32(to_tags, tags, 0);
        break;
    default: break;
    }
}

// Lanes 0..n-1 (n <= 8) of the pairs k0, k1 and t0, t1.
inline void put8(uint32_t* to_keys, uint32_t* to_tags, uint32_t n, uint32x4_t k0, uint32x4_t k1, uint32x4_t t0,
                 uint32x4_t t1)
{
    if (n > 4) {
        vst1q_u32(to_keys, k0);
        vst1q_u32(to_tags, t0);
        put4(to_keys + 4, to_tags + 4, n - 4, k1, t1);
    } else {
        put4(to_keys, to_tags, n, k0, t0);
    }
}

// The counting scan's three tests of one vector (each lane all ones where
// true) as counts: per lane of the range, 1 in the byte of its class (less,
// equal, greater from the bottom). A lane is in one class only, so each
// select leaves the others' bits standing.
inline uint32x4_t class_ones(uint32x4_t lt, uint32x4_t eq, uint32x4_t gt, uint32x4_t range)
{
    const uint32x4_t ones = vbslq_u32(lt, vdupq_n_u32(1), vandq_u32(eq, vdupq_n_u32(1u << 8)));
    return vandq_u32(vbslq_u32(gt, vdupq_n_u32(1u << 16), ones), range);
}

// The distribution's three tests of one vector as each lane's weight in the
// sum that makes its class's mask or row index: weights[0] for less,
// weights[1] for equal, weights[2] for greater.
inline uint32x4_t class_weights(uint32x4_t lt, uint32x4_t eq, uint32x4_t gt, const uint32_t* less,
                                const uint32_t* equal, const uint32_t* greater)
{
    const uint32x4_t weights = vbslq_u32(lt, vld1q_u32(less), vandq_u32(eq, vld1q_u32(equal)));
    return vbslq_u32(gt, vld1q_u32(greater), weights);
}

// The masks' bits of the lanes of a range of m.
inline uint32_t range_bits(uint32_t m)
{
    return ((1u << m) - 1u) * 0x010101u;
}

// Lanes s..s+7 of the pairs k0, k1 and t0, t1 (0 <= s <= 7), moved down to
// lane 0; the lanes past 7 are any. Moves by a constant number of lanes
// (ext) cost less than table lookups, so one case for each s.
inline void lanes_down(uint32x4_t& k0, uint32x4_t& k1, uint32x4_t& t0, uint32x4_t& t1, uint32_t s)
{
    switch (s) {
    case 1:
        k0 = vextq_u32(k0, k1, 1), k1 = vextq_u32(k1, k1, 1), t0 = vextq_u32(t0, t1, 1), t1 = vextq_u32(t1, t1, 1);
        break;
    case 2:
        k0 = vextq_u32(k0, k1, 2), k1 = vextq_u32(k1, k1, 2), t0 = vextq_u32(t0, t1, 2), t1 = vextq_u32(t1, t1, 2);
        break;
    case 3:
        k0 = vextq_u32(k0, k1, 3), k1 = vextq_u32(k1, k1, 3), t0 = vextq_u32(t0, t1, 3), t1 = vextq_u32(t1, t1, 3);
        break;
    case 4: k0 = k1, t0 = t1; break;
    case 5: k0 = vextq_u32(k1, k1, 1), t0 = vextq_u32(t1, t1, 1); break;
    case 6: k0 = vextq_u32(k1, k1, 2), t0 = vextq_u32(t1, t1, 2); break;
    case 7: k0 = vextq_u32(k1, k1, 3), t0 = vextq_u32(t1, t1, 3); break;
    default: break;
    }
}

// Where a pass leaves the range the next pass takes, lo..lo+m-1: its keys
// and tags in lanes 0..m-1 of k and t (pairs: k0, k1 and t0, t1).
struct range4 {
    uint32_t lo, m;
    uint32x4_t k, t;
};

struct range8 {
    uint32_t lo, m;
    uint32x4_t k0, k1, t0, t1;
};

// One pass over r, 2 to 4 elements, from src into dst; SourceIsFinal when
// src is the caller's pair. Leaves in r the block the next pass takes, or
// returns false when no block of two or more is left. There is at most one:
// the pivot's own block holds at least one element.
template <bool SourceIsFinal, class Probe>
__attribute__((always_inline)) inline bool pass4(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                                 uint32_t* dst_tags, range4& r, Probe& probe, uint32_t level,
                                                 uint32_t stack_depth)
{
    const uint32_t lo = r.lo, m = r.m;
    uint32x4_t k = r.k;
    const uint32x4_t t = r.t;
    // The pivot, the key at offset m / 2 (lane 1, or 2 when m is 4), in
    // every lane.
    uint32x4_t p = m == 4 ? vdupq_laneq_u32(k, 2) : vdupq_laneq_u32(k, 1);
    probe.pass(lo, lo + m - 1, vgetq_lane_u32(p, 0), level, stack_depth, true);
    // Counting scan: three tests per key, the counts summed a byte each.
    const uint32x4_t range = vld1q_u32(tables.first_lanes + 8 - m);
    const uint32x4_t count_lt = vcltq_u32(k, p);  // counting test
    const uint32x4_t count_eq = vceqq_u32(k, p);  // counting test
    const uint32x4_t count_gt = vcgtq_u32(k, p);  // counting test
    const uint32_t counts = vaddvq_u32(class_ones(count_lt, count_eq, count_gt, range));
    const uint32_t l = counts & 0xFFu, e = (counts >> 8) & 0xFFu, g = counts >> 16;

    // Distribution: the same three tests, not the counting scan's reused
    // (the empty asm hides that they are the same), each lane's class a
    // digit of the row that lays the three blocks side by side.
    __asm__("" : "+w"(k), "+w"(p));
    const uint32x4_t lt = vcltq_u32(k, p);  // distribution test
    const uint32x4_t eq = vceqq_u32(k, p);  // distribution test
    const uint32x4_t gt = vcgtq_u32(k, p);  // distribution test
    const uint32x4_t digits = class_weights(lt, eq, gt, tables.lane_digits[0], tables.lane_digits[1],
                                            tables.lane_digits[2]);
    const uint8x16_t order = vld1q_u8(tables.orders4[vaddvq_u32(vandq_u32(digits, range))]);
    const uint32x4_t kd = pick1(k, order), td = pick1(t, order);
    put4(dst_keys + lo, dst_tags + lo, m, kd, td);
    // Settled pieces home: the equal block, and lo and hi when their block
    // holds at most one element; always one run of lanes.
    if (SourceIsFinal) {
        const uint32_t b = g < 2 ? m : l + e;
        if (l < 2) {
            put4(src_keys + lo, src_tags + lo, b, kd, td);
        } else if (l == 3) {
            // Then m is 4 and lane 3, the pivot, is the run.
            vst1q_lane_u32(src_keys + lo + 3, kd, 3);
            vst1q_lane_u32(src_tags + lo + 3, td, 3);
        } else if (b == 3) {
            // l is 2: the run is lane 2, or lanes 2 and 3.
            vst1q_lane_u32(src_keys + lo + 2, kd, 2);
            vst1q_lane_u32(src_tags + lo + 2, td, 2);
        } else {
            vst1_u32(src_keys + lo + 2, vget_high_u32(kd));
            vst1_u32(src_tags + lo + 2, vget_high_u32(td));
        }
    }
    if (l >= 2) {
        // The less block: the first l lanes of this pass's order.
        r = {lo, l, kd, td};
        return true;
    }
    if (g >= 2) {
        // The greater block: the order's lanes from l + e, which is 1 or 2.
        if (l + e == 1) {
            r = {lo + 1, g, vextq_u32(kd, kd, 1), vextq_u32(td, td, 1)};
        } else {
            r = {lo + 2, g, vextq_u32(kd, kd, 2), vextq_u32(td, td, 2)};
        }
        return true;
    }
    return false;
}

// Every pass over r and below it, SourceIsFinal for the first; two passes
// a round, so that the pairs' roles need no swapping.
template <bool SourceIsFinal, class Probe>
__attribute__((always_inline)) inline void run4(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                                uint32_t* dst_tags, range4 r, Probe& probe, uint32_t level,
                                                uint32_t stack_depth)
{
    for (;; level += 2) {
        if (!pass4<SourceIsFinal>(src_keys, src_tags, dst_keys, dst_tags, r, probe, level, stack_depth)) return;
        if (!pass4<!SourceIsFinal>(dst_keys, dst_tags, src_keys, src_tags, r, probe, level + 1, stack_depth)) return;
    }
}

template <bool SourceIsFinal, class Probe>
__attribute__((noinline)) void passes4(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                       uint32_t* dst_tags, range4 r, Probe& probe, uint32_t level,
                                       uint32_t stack_depth)
{
    run4<SourceIsFinal>(src_keys, src_tags, dst_keys, dst_tags, r, probe, level, stack_depth);
}

// One pass over r, 5 to 8 elements, as pass4, and every pass below it. Of
// the two blocks it may leave it takes the smaller first, which holds at
// most 3 (l + g <= 7), then the larger: a block of up to 4 in one vector,
// a longer one by a call that needs nothing of this one's frame. The step is
// the pass loop's (dolvane_pass in dolvane_sort.cpp says why it is written
// out again).
template <bool SourceIsFinal, class Probe>
__attribute__((noinline)) void passes8(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                       uint32_t* dst_tags, range8 r, Probe& probe, uint32_t level,
                                       uint32_t stack_depth)
{
    const uint32_t lo = r.lo, m = r.m;
    uint32x4_t k0 = r.k0, k1 = r.k1;
    const uint32x4_t t0 = r.t0, t1 = r.t1;
    // The pivot: lane 2 when m is 5, 3 when it is 6 or 7, 4 when it is 8.
    uint32x4_t p = m == 5 ? vdupq_laneq_u32(k0, 2) : m < 8 ? vdupq_laneq_u32(k0, 3) : vdupq_laneq_u32(k1, 0);
    probe.pass(lo, lo + m - 1, vgetq_lane_u32(p, 0), level, stack_depth, true);
    // Counting scan, as pass4's.
    const uint32x4_t count_lt0 = vcltq_u32(k0, p), count_lt1 = vcltq_u32(k1, p);  // counting test
    const uint32x4_t count_eq0 = vceqq_u32(k0, p), count_eq1 = vceqq_u32(k1, p);  // counting test
    const uint32x4_t count_gt0 = vcgtq_u32(k0, p), count_gt1 = vcgtq_u32(k1, p);  // counting test
    const uint32_t counts =
        vaddvq_u32(vaddq_u32(class_ones(count_lt0, count_eq0, count_gt0, vld1q_u32(tables.first_lanes + 8 - m)),
                             class_ones(count_lt1, count_eq1, count_gt1, vld1q_u32(tables.first_lanes + 12 - m))));
    const uint32_t l = counts & 0xFFu, e = (counts >> 8) & 0xFFu, g = counts >> 16;

    // Distribution: its own tests again, each class's mask of 8 lanes, the
    // three blocks laid side by side from the three classes' rows.
    __asm__("" : "+w"(k0), "+w"(k1), "+w"(p));
    const uint32x4_t lt0 = vcltq_u32(k0, p), lt1 = vcltq_u32(k1, p);  // distribution test
    const uint32x4_t eq0 = vceqq_u32(k0, p), eq1 = vceqq_u32(k1, p);  // distribution test
    const uint32x4_t gt0 = vcgtq_u32(k0, p), gt1 = vcgtq_u32(k1, p);  // distribution test
    const uint32_t* const w = tables.lane_weights[0];
    const uint32_t masks = vaddvq_u32(vorrq_u32(class_weights(lt0, eq0, gt0, w, w + 8, w + 16),
                                                class_weights(lt1, eq1, gt1, w + 4, w + 12, w + 20))) &
                           range_bits(m);
    const unsigned lt = masks & 0xFFu, eq = (masks >> 8) & 0xFFu, gt = masks >> 16;
    const uint8_t* const less_row = order_row(tables.orders8, lt, 0);
    const uint8_t* const equal_row = order_row(tables.orders8, eq, l);
    const uint8_t* const greater_row = order_row(tables.orders8, gt, l + e);
    const lookup order0 =
        lookup_of(vandq_u8(vandq_u8(vld1q_u8(less_row), vld1q_u8(equal_row)), vld1q_u8(greater_row)));
    const lookup order1 = lookup_of(
        vandq_u8(vandq_u8(vld1q_u8(less_row + 16), vld1q_u8(equal_row + 16)), vld1q_u8(greater_row + 16)));
    const uint32x4_t kd0 = pick(k0, k1, order0), kd1 = pick(k0, k1, order1);
    const uint32x4_t td0 = pick(t0, t1, order0), td1 = pick(t0, t1, order1);
    put8(dst_keys + lo, dst_tags + lo, m, kd0, kd1, td0, td1);
    if (SourceIsFinal) {
        const uint32_t b = g < 2 ? m : l + e;
        if (l < 2) {
            put8(src_keys + lo, src_tags + lo, b, kd0, kd1, td0, td1);
        } else {
            uint32x4_t ks0 = kd0, ks1 = kd1, ts0 = td0, ts1 = td1;
            lanes_down(ks0, ks1, ts0, ts1, l);
            put8(src_keys + lo + l, src_tags + lo + l, b - l, ks0, ks1, ts0, ts1);
        }
    }

    // The blocks below, from this pass's order: the less block in its first
    // l lanes, the greater block from lane l + e.
    const uint32_t greater_lo = lo + l + e;
    uint32x4_t kg0 = kd0, kg1 = kd1, tg0 = td0, tg1 = td1;
    if (g >= 2) lanes_down(kg0, kg1, tg0, tg1, l + e);
    const bool both = l >= 2 && g >= 2, less_first = both && l <= g;
    if (both) {
        const range4 first = less_first ? range4{lo, l, kd0, td0} : range4{greater_lo, g, kg0, tg0};
        run4<!SourceIsFinal>(dst_keys, dst_tags, src_keys, src_tags, first, probe, level + 1, stack_depth + 1);
    }
    range8 next;
    if (g >= 2 && (less_first || !both)) {
        next = {greater_lo, g, kg0, kg1, tg0, tg1};
    } else if (l >= 2) {
        next = {lo, l, kd0, kd1, td0, td1};
    } else {
        return;
    }
    if (next.m <= 4) {
        run4<!SourceIsFinal>(dst_keys, dst_tags, src_keys, src_tags, {next.lo, next.m, next.k0, next.t0}, probe,
                             level + 1, stack_depth);
        return;
    }
    passes8<!SourceIsFinal>(dst_keys, dst_tags, src_keys, src_tags, next, probe, level + 1, stack_depth);
}

// The passes over lo..hi, of 2 to 8 elements, and every pass below them, in
// arrays of count elements, at least 8.
template <class Probe>
void register_passes_2_8(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final, size_t count,
                  Probe& probe, uint32_t level, uint32_t stack_depth)
{
    const uint32_t m = hi - lo + 1;
    if (m <= 4) {
        const range4 r{lo, m, get4(src.keys, lo, count), get4(src.tags, lo, count)};
        if (source_is_final) {
            passes4<true>(src.keys, src.tags, dst.keys, dst.tags, r, probe, level, stack_depth);
        } else {
            passes4<false>(src.keys, src.tags, dst.keys, dst.tags, r, probe, level, stack_depth);
        }
        return;
    }
    range8 r{lo, m, {}, {}, {}, {}};
    get8(src.keys, lo, count, r.k0, r.k1);
    get8(src.tags, lo, count, r.t0, r.t1);
    if (source_is_final) {
        passes8<true>(src.keys, src.tags, dst.keys, dst.tags, r, probe, level, stack_depth);
    } else {
        passes8<false>(src.keys, src.tags, dst.keys, dst.tags, r, probe, level, stack_depth);
    }
}

}  // namespace neon
}  // namespace dolvane

#endif  // DOLVANE_NEON
