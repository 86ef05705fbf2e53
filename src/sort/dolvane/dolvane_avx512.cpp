// The dolvane passes' AVX-512 build: 16 keys a step, each class compressed
// into a register. Compiled for AVX-512F per function, so the program still
// runs on CPUs without it; dolvane_sort.cpp picks it at run time.
#include <cstddef>
#include <cstdint>

#include "dolvane_split.h"

#if defined(DOLVANE_X86)
#include <immintrin.h>

#define AVX512_TARGET __attribute__((target("avx512f,popcnt")))

namespace dolvane {

namespace {

// The counts as popcounts of the three compare masks: no sums across lanes
// at the end, which most ranges, of a few vectors, would pay for in full.
AVX512_TARGET class_counts count_avx512(const uint32_t* keys, size_t lo, size_t hi, uint32_t pivot)
{
    const __m512i p = _mm512_set1_epi32(static_cast<int>(pivot));
    unsigned l = 0, e = 0, g = 0;
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 16 <= end; i += 16) {
        const __m512i k = _mm512_loadu_si512(keys + i);
        l += static_cast<unsigned>(_mm_popcnt_u32(_mm512_cmplt_epu32_mask(k, p)));
        e += static_cast<unsigned>(_mm_popcnt_u32(_mm512_cmpeq_epu32_mask(k, p)));
        g += static_cast<unsigned>(_mm_popcnt_u32(_mm512_cmpgt_epu32_mask(k, p)));
    }
    if (i < end) {
        // A masked load reads nothing past the range, not even a fault.
        const auto valid = static_cast<__mmask16>((1u << (end - i)) - 1u);
        const __m512i k = _mm512_maskz_loadu_epi32(valid, keys + i);
        l += static_cast<unsigned>(_mm_popcnt_u32(_mm512_mask_cmplt_epu32_mask(valid, k, p)));
        e += static_cast<unsigned>(_mm_popcnt_u32(_mm512_mask_cmpeq_epu32_mask(valid, k, p)));
        g += static_cast<unsigned>(_mm_popcnt_u32(_mm512_mask_cmpgt_epu32_mask(valid, k, p)));
    }
    return {l, e, g};
}

// As put8, 16 lanes. The selected lanes are compressed into a register and
// stored from there: a compress straight to memory is microcoded on some
// CPUs. In a long range a whole vector is stored while the block has room
// for it, and a masked store near the block's end writes the selected lanes
// only; in a short one, whose blocks are mostly near their ends, every store
// is a masked one, with no branch to mispredict.
template <bool Short>
AVX512_TARGET inline void put16(block_cursor& c, uintptr_t to_tags, __mmask16 mask, __m512i keys, __m512i tags,
                                bool compress_keys)
{
    const __m512i k = compress_keys ? _mm512_maskz_compress_epi32(mask, keys) : keys;
    const __m512i t = _mm512_maskz_compress_epi32(mask, tags);
    const auto n = static_cast<unsigned>(_mm_popcnt_u32(mask));
    if (!Short && c.end - c.at >= 16) {
        _mm512_storeu_si512(c.at, k);
        _mm512_storeu_si512(tag_slot(c.at, to_tags), t);
    } else {
        const auto head = static_cast<__mmask16>((1u << n) - 1u);
        _mm512_mask_storeu_epi32(c.at, head, k);
        _mm512_mask_storeu_epi32(tag_slot(c.at, to_tags), head, t);
    }
    c.at += n;
}

// With SkipNoEqual, a vector without an equal key leaves the equal block
// alone: worth its branch where equal keys are rare in the range.
template <bool Short, bool SkipNoEqual>
AVX512_TARGET inline void distribute16(block_cursor (&blocks)[3], uintptr_t to_tags, __m512i k, __m512i t,
                                       __mmask16 valid, __m512i p)
{
    put16<Short>(blocks[0], to_tags, _mm512_mask_cmplt_epu32_mask(valid, k, p), k, t, true);
    // Every equal key is the pivot: no need to gather them.
    const __mmask16 equal = _mm512_mask_cmpeq_epu32_mask(valid, k, p);
    if (!SkipNoEqual || equal != 0) put16<Short>(blocks[1], to_tags, equal, p, t, false);
    put16<Short>(blocks[2], to_tags, _mm512_mask_cmpgt_epu32_mask(valid, k, p), k, t, true);
}

template <bool Short, bool SkipNoEqual>
AVX512_TARGET inline void distribute(pair_arrays src, size_t lo, size_t hi, block_cursor (&blocks)[3],
                                     uintptr_t to_tags, __m512i p)
{
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 16 <= end; i += 16) {
        distribute16<Short, SkipNoEqual>(blocks, to_tags, _mm512_loadu_si512(src.keys + i),
                                         _mm512_loadu_si512(src.tags + i), 0xFFFF, p);
    }
    if (i < end) {
        // A masked load reads nothing past the range, not even a fault.
        const auto valid = static_cast<__mmask16>((1u << (end - i)) - 1u);
        distribute16<Short, SkipNoEqual>(blocks, to_tags, _mm512_maskz_loadu_epi32(valid, src.keys + i),
                                         _mm512_maskz_loadu_epi32(valid, src.tags + i), valid, p);
    }
}

template <bool Short>
AVX512_TARGET inline void distribute(pair_arrays src, size_t lo, size_t hi, class_counts c, block_cursor (&blocks)[3],
                                     uintptr_t to_tags, __m512i p)
{
    // One equal key in 32 or fewer: most vectors hold none.
    if (size_t{c.equal} * 32 <= hi - lo + 1) {
        distribute<Short, true>(src, lo, hi, blocks, to_tags, p);
    } else {
        distribute<Short, false>(src, lo, hi, blocks, to_tags, p);
    }
}

}  // namespace

AVX512_TARGET class_counts split_avx512(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_avx512(src.keys, lo, hi, pivot);
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    const uintptr_t to_tags = tags_from_keys(dst);
    const __m512i p = _mm512_set1_epi32(static_cast<int>(pivot));
    // Short below 4,096 elements: on the benchmark's data, 5 to 6 % faster
    // at every size than the room test everywhere; 16,384 does as well,
    // 65,536 loses 1.5 % at 1,280,000 elements, and no limit 9 %.
    if (hi - lo < 4096) {
        distribute<true>(src, lo, hi, c, blocks, to_tags, p);
    } else {
        distribute<false>(src, lo, hi, c, blocks, to_tags, p);
    }
    return c;
}

}  // namespace dolvane

#endif  // DOLVANE_X86
