// The dolvane passes' AVX2 build: 8 keys a step, each class compressed by a
// table of lane permutations. Compiled for AVX2 per function, so the program
// still runs on CPUs without it; dolvane_sort.cpp picks it at run time.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dolvane_avx2_lanes.h"
#include "dolvane_split.h"

#if defined(DOLVANE_X86)

#define AVX2_TARGET DOLVANE_AVX2

namespace dolvane {

namespace {

using avx2::compress_indices;
using avx2::flip_sign;
using avx2::lanes_down;

// The counts of a pass from per-lane counts of the less, equal and greater
// keys, added up across the lanes in registers.
AVX2_TARGET inline class_counts sum_lanes(__m256i l, __m256i e, __m256i g)
{
    const __m256i pairs = _mm256_hadd_epi32(_mm256_hadd_epi32(l, e), _mm256_hadd_epi32(g, g));
    const __m128i sums = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    return {static_cast<uint32_t>(_mm_cvtsi128_si32(sums)), static_cast<uint32_t>(_mm_extract_epi32(sums, 1)),
            static_cast<uint32_t>(_mm_extract_epi32(sums, 2))};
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
    if (i < end) {
        // The range's last eight slots, the lanes before i left out: the
        // range holds at least eight, so this reads nothing past it.
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + end - 8));
        const __m256i kb = flip_sign(k);
        const __m256i rest = avx2::lanes_from_mask(static_cast<uint32_t>(8 - (end - i)));
        l = _mm256_sub_epi32(l, _mm256_and_si256(rest, _mm256_cmpgt_epi32(pb, kb)));
        e = _mm256_sub_epi32(e, _mm256_and_si256(rest, _mm256_cmpeq_epi32(k, p)));
        g = _mm256_sub_epi32(g, _mm256_and_si256(rest, _mm256_cmpgt_epi32(kb, pb)));
    }
    const class_counts c = sum_lanes(l, e, g);
    return c;
}

// Writes the lanes of keys/tags selected by mask at the cursor, in lane
// order, and advances it. A whole vector is stored while the block has room
// for it (the lanes past the selected ones are overwritten later by the same
// block). Near the block's end a masked store writes the selected lanes only,
// and its eight slots are kept inside the range: where the range ends less
// than eight slots past the cursor, the store covers the range's last eight
// and the lanes move up to meet the cursor. Past the range may lie the end of
// the array and an unmapped page, and AMD leaves it open whether a masked-off
// lane of vpmaskmovd can fault there. Unchecked, the caller has made sure
// the block has room for a whole vector.
template <bool Checked = true>
AVX2_TARGET inline void put8(block_cursor& c, const uint32_t* range_end, uintptr_t to_tags, unsigned mask,
                             __m256i keys, __m256i tags, bool permute_keys)
{
    __m256i lanes = compress_indices(mask);
    const auto n = static_cast<size_t>(_mm_popcnt_u32(mask));
    if (!Checked || c.end - c.at >= 8) {
        const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.at), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tag_slot(c.at, to_tags)),
                            _mm256_permutevar8x32_epi32(tags, lanes));
    } else {
        const auto room = static_cast<size_t>(range_end - c.at);
        const size_t up = room < 8 ? 8 - room : 0;
        lanes = _mm256_permutevar8x32_epi32(lanes, lanes_down(static_cast<uint32_t>(8 - up)));
        const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
        const __m256i t = _mm256_permutevar8x32_epi32(tags, lanes);
        const __m256i write = avx2::lanes_mask(static_cast<uint32_t>(up), static_cast<uint32_t>(up + n));
        _mm256_maskstore_epi32(reinterpret_cast<int*>(c.at - up), write, k);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(tag_slot(c.at - up, to_tags)), write, t);
    }
    c.at += n;
}

// One step of the distribution over the lanes selected by valid. With
// SkipNoEqual, a vector without an equal key leaves the equal block alone:
// worth its branch where equal keys are rare in the range.
template <bool SkipNoEqual, bool Checked = true>
AVX2_TARGET inline void distribute8(block_cursor (&blocks)[3], uintptr_t to_tags, __m256i k, __m256i t,
                                    unsigned valid, __m256i p, __m256i pb)
{
    const __m256i kb = flip_sign(k);
    const unsigned lt = avx2::lane_bits(_mm256_cmpgt_epi32(pb, kb));
    const unsigned eq = avx2::lane_bits(_mm256_cmpeq_epi32(k, p));
    const unsigned gt = avx2::lane_bits(_mm256_cmpgt_epi32(kb, pb));
    const uint32_t* range_end = blocks[2].end;
    put8<Checked>(blocks[0], range_end, to_tags, lt & valid, k, t, true);
    // Every equal key is the pivot: no need to gather them.
    // Where the equal block is skipped, its room is left out of the caller's
    // count of unchecked steps.
    if (!SkipNoEqual || (eq & valid) != 0) {
        put8<Checked || SkipNoEqual>(blocks[1], range_end, to_tags, eq & valid, p, t, false);
    }
    put8<Checked>(blocks[2], range_end, to_tags, gt & valid, k, t, true);
}

// Ranges this long take their steps without room checks where they can.
constexpr size_t unchecked_min = 2048;

template <bool SkipNoEqual>
AVX2_TARGET void distribute(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot, class_counts c)
{
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    const uintptr_t to_tags = tags_from_keys(dst);
    const __m256i p = _mm256_set1_epi32(static_cast<int>(pivot));
    const __m256i pb = flip_sign(p);
    const size_t end = hi + 1;
    size_t i = lo;
    // A step puts at most eight into a block: while each block has room for
    // that many steps, they go without room checks, which keeps the loop's
    // values in registers. Short ranges' blocks are soon near their ends.
    while (end - lo >= unchecked_min) {
        size_t room = static_cast<size_t>(blocks[0].end - blocks[0].at);
        room = std::min(room, static_cast<size_t>(blocks[2].end - blocks[2].at));
        if (!SkipNoEqual) room = std::min(room, static_cast<size_t>(blocks[1].end - blocks[1].at));
        const size_t steps = std::min(room, end - i) / 8;
        if (steps == 0) break;
        for (const size_t stop = i + steps * 8; i < stop; i += 8) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
            distribute8<SkipNoEqual, false>(blocks, to_tags, k, t, 0xFFu, p, pb);
        }
    }
    for (; i + 8 <= end; i += 8) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
        distribute8<SkipNoEqual>(blocks, to_tags, k, t, 0xFFu, p, pb);
    }
    if (i < end) {
        // The range's last eight slots, moved down to lane 0: the range holds
        // at least eight, so this reads nothing past it.
        const size_t rest = end - i;
        const __m256i from = lanes_down(static_cast<uint32_t>(8 - rest));
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + end - 8));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + end - 8));
        distribute8<SkipNoEqual>(blocks, to_tags, _mm256_permutevar8x32_epi32(k, from),
                                 _mm256_permutevar8x32_epi32(t, from), (1u << rest) - 1u, p, pb);
    }
}

}  // namespace

AVX2_TARGET class_counts split_avx2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_avx2(src.keys, lo, hi, pivot);
    // One equal key in 32 or fewer: most vectors hold none.
    if (size_t{c.equal} * 32 <= hi - lo + 1) {
        distribute<true>(src, dst, lo, hi, pivot, c);
    } else {
        distribute<false>(src, dst, lo, hi, pivot, c);
    }
    return c;
}

}  // namespace dolvane

#endif  // DOLVANE_X86
