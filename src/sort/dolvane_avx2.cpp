// The dolvane passes' AVX2 build: 8 keys a step, each class compressed by a
// table of lane permutations. Compiled for AVX2 per function, so the program
// still runs on CPUs without it; dolvane_sort.cpp picks it at run time.
#include <cstddef>
#include <cstdint>

#include "dolvane_split.h"

#if defined(DOLVANE_X86)
#include <immintrin.h>

#define AVX2_TARGET __attribute__((target("avx2,popcnt")))

namespace dolvane {

namespace {

// For each 8-bit lane mask, the lane indices that gather the set lanes to the
// front in order: a vpermd with it compresses one class of a vector.
struct lane_table {
    uint32_t lanes[256][8];
};

constexpr lane_table make_lane_table()
{
    lane_table t{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1u) t.lanes[mask][n++] = lane;
        }
    }
    return t;
}

alignas(64) constexpr lane_table compress_lanes = make_lane_table();

AVX2_TARGET inline __m256i flip_sign(__m256i v)
{
    // Signed compares order the sign-flipped values as unsigned ones.
    return _mm256_xor_si256(v, _mm256_set1_epi32(static_cast<int>(0x80000000u)));
}

AVX2_TARGET class_counts count_avx2(const uint32_t* keys, size_t lo, size_t hi, uint32_t pivot)
{
    const __m256i p = _mm256_set1_epi32(static_cast<int>(pivot));
    const __m256i pb = flip_sign(p);
    __m256i l = _mm256_setzero_si256(), e = l, g = l;
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 8 <= end; i += 8) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i));
        const __m256i kb = flip_sign(k);
        // A true lane is all ones: subtracting it counts one.
        l = _mm256_sub_epi32(l, _mm256_cmpgt_epi32(pb, kb));
        e = _mm256_sub_epi32(e, _mm256_cmpeq_epi32(k, p));
        g = _mm256_sub_epi32(g, _mm256_cmpgt_epi32(kb, pb));
    }
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), l);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), e);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), g);
    class_counts c = sum_lanes(lanes);
    if (i < end) {
        const class_counts rest = count_scalar(keys, i, hi, pivot);
        c.less += rest.less;
        c.equal += rest.equal;
        c.greater += rest.greater;
    }
    return c;
}

// Lane masks of the first n lanes, n = 0..8, for the partial loads and stores.
alignas(64) constexpr int32_t first_lanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

AVX2_TARGET inline __m256i first_lanes_mask(size_t n)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_lanes + 8 - n));
}

// Writes the lanes of keys/tags selected by mask at the cursor, in lane
// order, and advances it. A whole vector is stored while the block has room
// for it (the lanes past the selected ones are overwritten later by the same
// block); near the block's end a masked store writes the selected lanes only.
AVX2_TARGET inline void put8(block_cursor& c, uintptr_t to_tags, unsigned mask, __m256i keys, __m256i tags,
                             bool permute_keys)
{
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(compress_lanes.lanes[mask]));
    const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
    const __m256i t = _mm256_permutevar8x32_epi32(tags, lanes);
    const auto n = static_cast<size_t>(_mm_popcnt_u32(mask));
    if (c.end - c.at >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.at), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tag_slot(c.at, to_tags)), t);
    } else {
        const __m256i head = first_lanes_mask(n);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(c.at), head, k);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(tag_slot(c.at, to_tags)), head, t);
    }
    c.at += n;
}

// One step of the distribution over the lanes selected by valid.
AVX2_TARGET inline void distribute8(block_cursor (&blocks)[3], uintptr_t to_tags, __m256i k, __m256i t,
                                    unsigned valid, __m256i p, __m256i pb)
{
    const __m256i kb = flip_sign(k);
    const auto lt = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pb, kb))));
    const auto eq = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, p))));
    const auto gt = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(kb, pb))));
    put8(blocks[0], to_tags, lt & valid, k, t, true);
    // Every equal key is the pivot: no need to gather them.
    put8(blocks[1], to_tags, eq & valid, p, t, false);
    put8(blocks[2], to_tags, gt & valid, k, t, true);
}

}  // namespace

AVX2_TARGET class_counts split_avx2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_avx2(src.keys, lo, hi, pivot);
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    const uintptr_t to_tags = tags_from_keys(dst);
    const __m256i p = _mm256_set1_epi32(static_cast<int>(pivot));
    const __m256i pb = flip_sign(p);
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 8 <= end; i += 8) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
        distribute8(blocks, to_tags, k, t, 0xFFu, p, pb);
    }
    if (i < end) {
        // A masked load reads nothing past the range, not even a fault.
        const __m256i valid = first_lanes_mask(end - i);
        const __m256i k = _mm256_maskload_epi32(reinterpret_cast<const int*>(src.keys + i), valid);
        const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(src.tags + i), valid);
        distribute8(blocks, to_tags, k, t, (1u << (end - i)) - 1u, p, pb);
    }
    return c;
}

}  // namespace dolvane

#endif  // DOLVANE_X86
