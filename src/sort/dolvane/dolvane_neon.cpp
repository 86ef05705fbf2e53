// The dolvane passes' NEON build for 64-bit ARM: 8 keys a step (two vectors
// of 4), each class compressed by a table of byte shuffles indexed by its
// 8-bit lane mask. At 4 keys a step llvm-mca's models of ARM server cores
// put it behind the scalar build: the per-class bookkeeping of each step
// (cursor, room, shuffle) outweighed the lanes.
// NEON is part of every 64-bit ARM CPU, so this needs no run-time check.
#include <cstddef>
#include <cstdint>

#include "dolvane_split.h"

#if defined(DOLVANE_NEON)
#include <arm_neon.h>

namespace dolvane {

namespace {

// For each 8-bit mask over the lanes of two vectors (lanes 0-3 in the
// first, 4-7 in the second), the byte indices that gather the set lanes to
// the front in order: a two-register tbl with each half compresses one class
// of 8 keys. And the number of set bits of each byte value.
struct shuffle_table {
    uint8_t bytes[256][32];
    uint8_t lanes[256];
};

constexpr shuffle_table make_shuffle_table()
{
    shuffle_table t{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1u) {
                for (uint32_t b = 0; b < 4; ++b) t.bytes[mask][4 * n + b] = static_cast<uint8_t>(4 * lane + b);
                ++n;
            }
        }
        // The unused lanes are stored and later overwritten: any bytes do.
        for (uint32_t b = 4 * n; b < 32; ++b) t.bytes[mask][b] = static_cast<uint8_t>(b);
        t.lanes[mask] = static_cast<uint8_t>(n);
    }
    return t;
}

alignas(64) constexpr shuffle_table compress = make_shuffle_table();

class_counts count_neon(const uint32_t* keys, size_t lo, size_t hi, uint32_t pivot)
{
    const uint32x4_t p = vdupq_n_u32(pivot);
    // Two vectors a round, each with its own sums, so the adds of one round
    // do not wait on each other.
    uint32x4_t l0 = vdupq_n_u32(0), e0 = l0, g0 = l0, l1 = l0, e1 = l0, g1 = l0;
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 8 <= end; i += 8) {
        const uint32x4_t k0 = vld1q_u32(keys + i);
        const uint32x4_t k1 = vld1q_u32(keys + i + 4);
        // A true lane is all ones: subtracting it counts one.
        l0 = vsubq_u32(l0, vcltq_u32(k0, p));
        e0 = vsubq_u32(e0, vceqq_u32(k0, p));
        g0 = vsubq_u32(g0, vcgtq_u32(k0, p));
        l1 = vsubq_u32(l1, vcltq_u32(k1, p));
        e1 = vsubq_u32(e1, vceqq_u32(k1, p));
        g1 = vsubq_u32(g1, vcgtq_u32(k1, p));
    }
    class_counts c{vaddvq_u32(vaddq_u32(l0, l1)), vaddvq_u32(vaddq_u32(e0, e1)), vaddvq_u32(vaddq_u32(g0, g1))};
    if (i < end) c = c + count_scalar(keys, i, hi, pivot);
    return c;
}

// 8 lanes of 32 bits in a register pair, as a two-register tbl reads them.
using lanes8 = uint8x16x2_t;

inline lanes8 load8(const uint32_t* from)
{
    return vld1q_u8_x2(reinterpret_cast<const uint8_t*>(from));
}

inline uint32x4_t half(const lanes8& v, int which)
{
    return vreinterpretq_u32_u8(v.val[which]);
}

// The first n lanes of v at to, n < 8.
inline void store_first(uint32_t* to, uint8x16_t lo, uint8x16_t hi, size_t n)
{
    const uint32x4_t l = vreinterpretq_u32_u8(lo), h = vreinterpretq_u32_u8(hi);
    switch (n) {
    case 7: vst1q_lane_u32(to + 6, h, 2); [[fallthrough]];
    case 6: vst1q_lane_u32(to + 5, h, 1); [[fallthrough]];
    case 5: vst1q_lane_u32(to + 4, h, 0); [[fallthrough]];
    case 4: vst1q_u32(to, l); break;
    case 3: vst1q_lane_u32(to + 2, l, 2); [[fallthrough]];
    case 2: vst1q_lane_u32(to + 1, l, 1); [[fallthrough]];
    case 1: vst1q_lane_u32(to, l, 0); [[fallthrough]];
    default: break;
    }
}

// Writes the n lanes of keys/tags selected by mask at the cursor, in lane
// order, and advances it. Whole vectors are stored while the block has room
// for them (the lanes past the selected ones are overwritten later by the
// same block); near the block's end, where fewer than 8 slots are left, only
// the selected lanes are written.
template <bool ShuffleKeys>
inline void put8(block_cursor& c, uintptr_t to_tags, unsigned mask, size_t n, const lanes8& keys,
                 const lanes8& tags)
{
    const uint8x16_t order_lo = vld1q_u8(compress.bytes[mask]);
    const uint8x16_t order_hi = vld1q_u8(compress.bytes[mask] + 16);
    const uint8x16_t k_lo = ShuffleKeys ? vqtbl2q_u8(keys, order_lo) : keys.val[0];
    const uint8x16_t k_hi = ShuffleKeys ? vqtbl2q_u8(keys, order_hi) : keys.val[1];
    const uint8x16_t t_lo = vqtbl2q_u8(tags, order_lo);
    const uint8x16_t t_hi = vqtbl2q_u8(tags, order_hi);
    uint32_t* const tag_at = tag_slot(c.at, to_tags);
    if (c.end - c.at >= 8) {
        vst1q_u8(reinterpret_cast<uint8_t*>(c.at), k_lo);
        vst1q_u8(reinterpret_cast<uint8_t*>(c.at + 4), k_hi);
        vst1q_u8(reinterpret_cast<uint8_t*>(tag_at), t_lo);
        vst1q_u8(reinterpret_cast<uint8_t*>(tag_at + 4), t_hi);
    } else {
        store_first(c.at, k_lo, k_hi, n);
        store_first(tag_at, t_lo, t_hi, n);
    }
    c.at += n;
}

}  // namespace

class_counts split_neon(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_neon(src.keys, lo, hi, pivot);
    // One variable per block, never an array indexed by class: that would
    // keep the cursors in memory.
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    block_cursor less_block = blocks[0], equal_block = blocks[1], greater_block = blocks[2];
    const uintptr_t to_tags = tags_from_keys(dst);
    const uint32x4_t p = vdupq_n_u32(pivot);
    // Lane weights of the less mask (bits 0-7), the greater mask (bits 8-15)
    // and the equal mask (bits 16-23) of 8 keys: one horizontal add makes all
    // three.
    alignas(16) static constexpr uint32_t weights[6][4] = {
        {1, 2, 4, 8},
        {16, 32, 64, 128},
        {1u << 8, 1u << 9, 1u << 10, 1u << 11},
        {1u << 12, 1u << 13, 1u << 14, 1u << 15},
        {1u << 16, 1u << 17, 1u << 18, 1u << 19},
        {1u << 20, 1u << 21, 1u << 22, 1u << 23}};
    const uint32x4_t less_lo = vld1q_u32(weights[0]), less_hi = vld1q_u32(weights[1]);
    const uint32x4_t greater_lo = vld1q_u32(weights[2]), greater_hi = vld1q_u32(weights[3]);
    const uint32x4_t equal_lo = vld1q_u32(weights[4]), equal_hi = vld1q_u32(weights[5]);
    lanes8 pivots;
    pivots.val[0] = pivots.val[1] = vreinterpretq_u8_u32(p);
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 8 <= end; i += 8) {
        const lanes8 k = load8(src.keys + i);
        const lanes8 t = load8(src.tags + i);
        // The three tests of every key; the classes never overlap, so their
        // weighted lanes add up without carries.
        const uint32x4_t bits_lo = vorrq_u32(vorrq_u32(vandq_u32(vcltq_u32(half(k, 0), p), less_lo),
                                                       vandq_u32(vcgtq_u32(half(k, 0), p), greater_lo)),
                                             vandq_u32(vceqq_u32(half(k, 0), p), equal_lo));
        const uint32x4_t bits_hi = vorrq_u32(vorrq_u32(vandq_u32(vcltq_u32(half(k, 1), p), less_hi),
                                                       vandq_u32(vcgtq_u32(half(k, 1), p), greater_hi)),
                                             vandq_u32(vceqq_u32(half(k, 1), p), equal_hi));
        const unsigned masks = vaddvq_u32(vorrq_u32(bits_lo, bits_hi));
        const unsigned less = masks & 255u;
        const unsigned greater = (masks >> 8) & 255u;
        const unsigned equal = masks >> 16;
        put8<true>(less_block, to_tags, less, compress.lanes[less], k, t);
        // Every equal key is the pivot: no need to gather them.
        put8<false>(equal_block, to_tags, equal, compress.lanes[equal], pivots, t);
        put8<true>(greater_block, to_tags, greater, compress.lanes[greater], k, t);
    }
    // The last 0 to 7 elements: the scalar build's distribution, from where
    // the cursors stand.
    distribute_scalar(src, dst, i, hi, pivot, static_cast<size_t>(less_block.at - dst.keys),
                      static_cast<size_t>(equal_block.at - dst.keys), static_cast<size_t>(greater_block.at - dst.keys));
    return c;
}

}  // namespace dolvane

#endif  // DOLVANE_NEON
