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
#if defined(__i386__)
        // Eight vector registers: keys equal the pivot just where their
        // flipped values equal its, which keeps p out of the loop.
        e = _mm256_sub_epi32(e, _mm256_cmpeq_epi32(kb, pb));
#else
        e = _mm256_sub_epi32(e, _mm256_cmpeq_epi32(k, p));
#endif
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

// A block's write cursor, and its tail buffer: the slots a step would store
// past the block's end belong to the next block (or range), which has
// written them already, so a step that has fewer than eight of the block's
// slots left stores its whole vector into the tail buffer instead, whose
// slot i stands for the block's slot end - 8 + i, and the pass's end puts
// the buffer's slots from tail_from on into the block (put_tail). Plain
// stores only: a masked store (vpmaskmovd) is microcoded on AMD's Zen 1 to
// Zen 3, about 12 cycles each.
struct tail_cursor {
    uint32_t* at;
    uint32_t* end;        // one past the block's last key slot
    uint32_t* tail_from;  // the first slot stored into the tail buffer; end while none is
    uint32_t keys[16];
    uint32_t tags[16];
};

// Writes the lanes of keys/tags selected by mask at the cursor, in lane
// order, and advances it. A whole vector is stored, its lanes past the
// selected ones overwritten later by the same block: into the block while it
// has room for all eight, else into its tail buffer. Unchecked, the caller
// has made sure the block has room for a whole vector.
template <bool Checked = true>
AVX2_TARGET inline void put8(tail_cursor& c, uintptr_t to_tags, unsigned mask, __m256i keys, __m256i tags,
                             bool permute_keys)
{
    const __m256i lanes = compress_indices(mask);
    const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
    const __m256i t = _mm256_permutevar8x32_epi32(tags, lanes);
    if (!Checked || c.end - c.at >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.at), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tag_slot(c.at, to_tags)), t);
    } else {
        const size_t slot = 8 - static_cast<size_t>(c.end - c.at);  // 1..8
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.keys + slot), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.tags + slot), t);
        if (c.at < c.tail_from) c.tail_from = c.at;
    }
    c.at += _mm_popcnt_u32(mask);
}

#if defined(__i386__)
// put8 unchecked, the block's cursor held apart from its tail_cursor: in a
// local, which the compiler can keep in a register.
AVX2_TARGET inline void put8_unchecked(uint32_t*& at, uintptr_t to_tags, unsigned mask, __m256i keys, __m256i tags,
                                       bool permute_keys)
{
    const __m256i lanes = compress_indices(mask);
    const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(tag_slot(at, to_tags)), _mm256_permutevar8x32_epi32(tags, lanes));
    at += _mm_popcnt_u32(mask);
}

// put8 checked, the cursor held apart likewise.
AVX2_TARGET inline void put8_checked(uint32_t*& at, tail_cursor& c, uintptr_t to_tags, unsigned mask, __m256i keys,
                                     __m256i tags, bool permute_keys)
{
    const __m256i lanes = compress_indices(mask);
    const __m256i k = permute_keys ? _mm256_permutevar8x32_epi32(keys, lanes) : keys;
    const __m256i t = _mm256_permutevar8x32_epi32(tags, lanes);
    if (c.end - at >= 8) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(tag_slot(at, to_tags)), t);
    } else {
        const size_t slot = 8 - static_cast<size_t>(c.end - at);  // 1..8
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.keys + slot), k);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.tags + slot), t);
        if (at < c.tail_from) c.tail_from = at;
    }
    at += _mm_popcnt_u32(mask);
}
#endif

// The slots of c's block from tail_from on, from its tail buffer into the
// block: a window of eight slots ending at the block's end (or the arrays'
// first eight, in arrays of keys_start.., where the block ends before slot 8)
// takes those lanes from the buffer and keeps the others as they are. Of a
// block shorter than 8 the window reaches back before its start: into the
// blocks before, or, for the less block, up to 7 slots before the range.
AVX2_TARGET inline void put_tail(const tail_cursor& c, const uint32_t* keys_start, uintptr_t to_tags)
{
    if (c.tail_from == c.end) return;
    uint32_t* const window = c.end - keys_start >= 8 ? c.end - 8 : const_cast<uint32_t*>(keys_start);
    const size_t shift = 8 - static_cast<size_t>(c.end - window);  // buffer slot of the window's lane 0
    const __m256i take = avx2::lanes_mask(static_cast<uint32_t>(c.tail_from - window),
                                          static_cast<uint32_t>(c.end - window));
    auto* const keys = reinterpret_cast<__m256i*>(window);
    auto* const tags = reinterpret_cast<__m256i*>(tag_slot(window, to_tags));
    _mm256_storeu_si256(keys, _mm256_blendv_epi8(_mm256_loadu_si256(keys),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.keys + shift)),
                                                 take));
    _mm256_storeu_si256(tags, _mm256_blendv_epi8(_mm256_loadu_si256(tags),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.tags + shift)),
                                                 take));
}

// One step of the distribution over the lanes selected by valid. With
// SkipNoEqual, a vector without an equal key leaves the equal block alone:
// worth its branch where equal keys are rare in the range.
template <bool SkipNoEqual, bool Checked = true>
AVX2_TARGET inline void distribute8(tail_cursor (&blocks)[3], uintptr_t to_tags, __m256i k, __m256i t,
                                    unsigned valid, __m256i p, __m256i pb)
{
    const __m256i kb = flip_sign(k);
#if defined(__i386__)
    // Six general registers: each class's lanes are taken just before its
    // put, so that the step holds one mask at a time.
    const unsigned lt = avx2::lane_bits(_mm256_cmpgt_epi32(pb, kb));
    put8<Checked>(blocks[0], to_tags, lt & valid, k, t, true);
    const unsigned eq = avx2::lane_bits(_mm256_cmpeq_epi32(k, p));
#else
    const unsigned lt = avx2::lane_bits(_mm256_cmpgt_epi32(pb, kb));
    const unsigned eq = avx2::lane_bits(_mm256_cmpeq_epi32(k, p));
    const unsigned gt = avx2::lane_bits(_mm256_cmpgt_epi32(kb, pb));
    put8<Checked>(blocks[0], to_tags, lt & valid, k, t, true);
#endif
    // Every equal key is the pivot: no need to gather them.
    // Where the equal block is skipped, its room is left out of the caller's
    // count of unchecked steps.
    if (!SkipNoEqual || (eq & valid) != 0) {
        put8<Checked || SkipNoEqual>(blocks[1], to_tags, eq & valid, p, t, false);
    }
#if defined(__i386__)
    const unsigned gt = avx2::lane_bits(_mm256_cmpgt_epi32(kb, pb));
#endif
    put8<Checked>(blocks[2], to_tags, gt & valid, k, t, true);
}

// Ranges this long take their steps without room checks where they can.
constexpr size_t unchecked_min = 2048;

template <bool SkipNoEqual>
AVX2_TARGET void distribute(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot, class_counts c)
{
    block_cursor cursors[3];
    block_cursors(dst, lo, hi, c, cursors);
    tail_cursor blocks[3];
    for (size_t b = 0; b < 3; ++b) {
        blocks[b].at = cursors[b].at;
        blocks[b].end = blocks[b].tail_from = cursors[b].end;
    }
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
#if defined(__i386__)
        // distribute8's steps, the less and greater blocks' cursors held in
        // registers rather than stored back each step.
        uint32_t* at0 = blocks[0].at;
        uint32_t* at2 = blocks[2].at;
        for (const size_t stop = i + steps * 8; i < stop; i += 8) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
            const __m256i kb = flip_sign(k);
            const unsigned lt = avx2::lane_bits(_mm256_cmpgt_epi32(pb, kb));
            put8_unchecked(at0, to_tags, lt, k, t, true);
            const unsigned eq = avx2::lane_bits(_mm256_cmpeq_epi32(k, p));
            if (!SkipNoEqual || eq != 0) put8<SkipNoEqual>(blocks[1], to_tags, eq, p, t, false);
            const unsigned gt = avx2::lane_bits(_mm256_cmpgt_epi32(kb, pb));
            put8_unchecked(at2, to_tags, gt, k, t, true);
        }
        blocks[0].at = at0;
        blocks[2].at = at2;
#else
        for (const size_t stop = i + steps * 8; i < stop; i += 8) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
            distribute8<SkipNoEqual, false>(blocks, to_tags, k, t, 0xFFu, p, pb);
        }
#endif
    }
#if defined(__i386__)
    {
        // The checked steps likewise.
        uint32_t* at0 = blocks[0].at;
        uint32_t* at2 = blocks[2].at;
        for (; i + 8 <= end; i += 8) {
            const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
            const __m256i kb = flip_sign(k);
            const unsigned lt = avx2::lane_bits(_mm256_cmpgt_epi32(pb, kb));
            put8_checked(at0, blocks[0], to_tags, lt, k, t, true);
            const unsigned eq = avx2::lane_bits(_mm256_cmpeq_epi32(k, p));
            if (!SkipNoEqual || eq != 0) put8<true>(blocks[1], to_tags, eq, p, t, false);
            const unsigned gt = avx2::lane_bits(_mm256_cmpgt_epi32(kb, pb));
            put8_checked(at2, blocks[2], to_tags, gt, k, t, true);
        }
        blocks[0].at = at0;
        blocks[2].at = at2;
    }
#else
    for (; i + 8 <= end; i += 8) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.keys + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.tags + i));
        distribute8<SkipNoEqual>(blocks, to_tags, k, t, 0xFFu, p, pb);
    }
#endif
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
    // In block order: a window may reach back into the block before.
    for (const tail_cursor& b : blocks) put_tail(b, dst.keys, to_tags);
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
