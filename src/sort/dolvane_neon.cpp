// The dolvane passes' NEON build for 64-bit ARM: 4 keys a step, each class
// compressed by a table of byte shuffles indexed by its 4-bit lane mask.
// NEON is part of every 64-bit ARM CPU, so this needs no run-time check.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dolvane_split.h"

#if defined(DOLVANE_NEON)
#include <arm_neon.h>

namespace dolvane {

namespace {

// For each 4-bit lane mask, the byte indices that gather the set lanes to the
// front in order (a tbl with it compresses one class of a vector), and the
// number of set lanes.
struct shuffle_table {
    uint8_t bytes[16][16];
    uint8_t lanes[16];
};

constexpr shuffle_table make_shuffle_table()
{
    shuffle_table t{};
    for (uint32_t mask = 0; mask < 16; ++mask) {
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask >> lane) & 1u) {
                for (uint32_t b = 0; b < 4; ++b) t.bytes[mask][4 * n + b] = static_cast<uint8_t>(4 * lane + b);
                ++n;
            }
        }
        // The unused lanes are stored and later overwritten: any bytes do.
        for (uint32_t b = 4 * n; b < 16; ++b) t.bytes[mask][b] = static_cast<uint8_t>(b);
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
    if (i < end) {
        const class_counts rest = count_scalar(keys, i, hi, pivot);
        c.less += rest.less;
        c.equal += rest.equal;
        c.greater += rest.greater;
    }
    return c;
}

// Writes the lanes of keys/tags selected by mask at the cursor, in lane
// order, and advances it. A whole vector is stored while the block has room
// for it (the lanes past the selected ones are overwritten later by the same
// block); near the block's end only the selected lanes are written.
inline void put4(block_cursor& c, uintptr_t to_tags, unsigned mask, uint32x4_t keys, uint32x4_t tags,
                 bool shuffle_keys)
{
    const uint8x16_t order = vld1q_u8(compress.bytes[mask]);
    const uint32x4_t k = shuffle_keys ? vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(keys), order)) : keys;
    const uint32x4_t t = vreinterpretq_u32_u8(vqtbl1q_u8(vreinterpretq_u8_u32(tags), order));
    const size_t n = compress.lanes[mask];
    if (c.at + 4 <= c.end) {
        vst1q_u32(c.at, k);
        vst1q_u32(tag_slot(c.at, to_tags), t);
    } else {
        uint32_t lanes[2][4];
        vst1q_u32(lanes[0], k);
        vst1q_u32(lanes[1], t);
        std::memcpy(c.at, lanes[0], n * sizeof(uint32_t));
        std::memcpy(tag_slot(c.at, to_tags), lanes[1], n * sizeof(uint32_t));
    }
    c.at += n;
}

}  // namespace

class_counts split_neon(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_neon(src.keys, lo, hi, pivot);
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    const uintptr_t to_tags = tags_from_keys(dst);
    const uint32x4_t p = vdupq_n_u32(pivot);
    // Lane weights of the less mask (bits 0-3) and the greater mask (bits
    // 4-7): one horizontal add makes both masks; the equal lanes are the rest.
    alignas(16) static constexpr uint32_t less_bits[4] = {1, 2, 4, 8};
    alignas(16) static constexpr uint32_t greater_bits[4] = {16, 32, 64, 128};
    const uint32x4_t lw = vld1q_u32(less_bits);
    const uint32x4_t gw = vld1q_u32(greater_bits);
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 4 <= end; i += 4) {
        const uint32x4_t k = vld1q_u32(src.keys + i);
        const uint32x4_t t = vld1q_u32(src.tags + i);
        const uint32x4_t weights = vorrq_u32(vandq_u32(vcltq_u32(k, p), lw), vandq_u32(vcgtq_u32(k, p), gw));
        const unsigned masks = vaddvq_u32(weights);
        const unsigned less = masks & 15u;
        const unsigned greater = masks >> 4;
        put4(blocks[0], to_tags, less, k, t, true);
        // Every equal key is the pivot: no need to gather them.
        put4(blocks[1], to_tags, 15u & ~(less | greater), p, t, false);
        put4(blocks[2], to_tags, greater, k, t, true);
    }
    // The last 0 to 3 elements, one at a time.
    for (; i < end; ++i) {
        const uint32_t key = src.keys[i];
        block_cursor& to = blocks[key < pivot ? 0 : key == pivot ? 1 : 2];
        *to.at = key;
        *tag_slot(to.at, to_tags) = src.tags[i];
        ++to.at;
    }
    return c;
}

}  // namespace dolvane

#endif  // DOLVANE_NEON
