// Dolvane sort: stable three-way distribution around a pivot key. Each pass
// moves its range into the other pair of arrays, split into the blocks below,
// at and above the pivot; deeper passes swap the pairs back, so only the
// pieces a pass settles for good are ever copied into the caller's pair.
//
// A pass's two scans (count, then distribute) come in three builds: scalar,
// AVX2 and AVX-512. The vector ones are compiled per function for their
// instruction set and picked at run time, so the program runs on any x86.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dolvane_variants.h"
#include "sort.h"
#include "sort_probe.h"
#include "words.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define DOLVANE_X86 1
#include <immintrin.h>
#define AVX2_TARGET __attribute__((target("avx2,popcnt")))
#define AVX512_TARGET __attribute__((target("avx512f,popcnt")))
#endif

namespace {

struct pair_arrays {
    uint32_t* keys;
    uint32_t* tags;
};

struct class_counts {
    uint32_t less, equal, greater;
};

// Counts lo..hi of src around pivot, then moves it into dst: the less block
// from lo, the equal block from lo + less, the greater block from
// hi - greater + 1, each block in source order. Returns the counts.
using split_fn = class_counts (*)(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);

// ---- scalar -------------------------------------------------------------

// Three separate tests per key; free of branches and of state other than the
// sums, so the compiler vectorises it with the baseline instruction set.
class_counts count_scalar(const uint32_t* __restrict keys, size_t lo, size_t hi, uint32_t pivot)
{
    uint32_t l = 0, e = 0, g = 0;
    // A trip count known up front (no i <= hi) lets the loop vectorise.
    const uint32_t* __restrict range = keys + lo;
    const size_t n = hi - lo + 1;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = range[i];
        l += key < pivot;
        e += key == pivot;
        g += key > pivot;
    }
    return {l, e, g};
}

#if defined(__x86_64__) && defined(__GNUC__)
// One element at byte offset OFFSET from the loop's index. pivot - key sets
// carry for a greater key: cmovb picks the greater cursor, adc advances it.
// key - pivot then sets carry for a less key and zero for an equal one, for
// the less cursor (cmovb, adc) and the equal cursor (cmove). No cmova: it
// reads two flags and, on the Zen 5 this was tuned on, costs twice a cmovb.
#define DISTRIBUTE_STEP(OFFSET)                 \
    "movl " OFFSET "(%[sk],%[i],4), %[key]\n\t" \
    "movl " OFFSET "(%[st],%[i],4), %[tag]\n\t" \
    "movq %[eq], %[at]\n\t"                     \
    "leaq 1(%[eq]), %[next]\n\t"                \
    "cmpl %[key], %[pivot]\n\t"                 \
    "cmovbq %[greater], %[at]\n\t"              \
    "adcq $0, %[greater]\n\t"                   \
    "cmpl %[pivot], %[key]\n\t"                 \
    "cmovbq %[less], %[at]\n\t"                 \
    "cmoveq %[next], %[eq]\n\t"                 \
    "adcq $0, %[less]\n\t"                      \
    "movl %[key], (%[dk],%[at],4)\n\t"          \
    "movl %[tag], (%[dt],%[at],4)\n\t"
#else
// at, replaced by less_at when key < pivot and by greater_at when key > pivot.
// A key's class is random, so this must be conditional moves: g++ turns the
// plain C++ form into branches, hence the x86 assembly: two cmovb, no cmova,
// as in the 64-bit loop above.
inline size_t cursor_for(uint32_t key, uint32_t pivot, size_t less_at, size_t at, size_t greater_at)
{
#if defined(DOLVANE_X86)
    __asm__("cmp %[key], %[pivot]\n\t"
            "cmovb %[greater], %[at]\n\t"
            "cmp %[pivot], %[key]\n\t"
            "cmovb %[less], %[at]"
            : [at] "+r"(at)
            : [key] "r"(key), [pivot] "r"(pivot), [less] "r"(less_at), [greater] "r"(greater_at)
            : "cc");
    return at;
#else
    at = key < pivot ? less_at : at;
    return key > pivot ? greater_at : at;
#endif
}
#endif

void distribute_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot,
                       size_t less_at, size_t equal_at, size_t greater_at)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // No branch but the loop's own. Two elements a round, indexed from -n up
    // to zero, so the loop's count costs one fused add-and-branch per pair.
    if (hi < lo) return;
    const auto n = static_cast<ptrdiff_t>(hi - lo + 1);
    const uint32_t* src_keys = src.keys + lo + n;
    const uint32_t* src_tags = src.tags + lo + n;
    ptrdiff_t i = -n;
    uint32_t key, tag;
    size_t at, next;
#define DISTRIBUTE_OPERANDS                                                                              \
    : [i] "+r"(i), [less] "+r"(less_at), [eq] "+r"(equal_at), [greater] "+r"(greater_at),                \
      [key] "=&r"(key), [tag] "=&r"(tag), [at] "=&r"(at), [next] "=&r"(next)                             \
    : [sk] "r"(src_keys), [st] "r"(src_tags), [dk] "r"(dst.keys), [dt] "r"(dst.tags), [pivot] "r"(pivot) \
    : "cc", "memory"
    if (n & 1) {
        __asm__ volatile(DISTRIBUTE_STEP("") "incq %[i]" DISTRIBUTE_OPERANDS);
        if (i == 0) return;
    }
    __asm__ volatile("1:\n\t" DISTRIBUTE_STEP("") DISTRIBUTE_STEP("4") "addq $2, %[i]\n\t"
                     "jnz 1b" DISTRIBUTE_OPERANDS);
#undef DISTRIBUTE_OPERANDS
#undef DISTRIBUTE_STEP
#else
    const uint32_t* __restrict src_keys = src.keys;
    const uint32_t* __restrict src_tags = src.tags;
    uint32_t* __restrict dst_keys = dst.keys;
    uint32_t* __restrict dst_tags = dst.tags;
    for (size_t i = lo; i <= hi; ++i) {
        const uint32_t key = src_keys[i];
        const size_t at = cursor_for(key, pivot, less_at, equal_at, greater_at);
        dst_keys[at] = key;
        dst_tags[at] = src_tags[i];
        less_at += key < pivot;
        equal_at += key == pivot;
        greater_at += key > pivot;
    }
#endif
}

class_counts split_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_scalar(src.keys, lo, hi, pivot);
    distribute_scalar(src, dst, lo, hi, pivot, lo, lo + c.less, hi - c.greater + 1);
    return c;
}

#if defined(DOLVANE_X86)

// The counts of a pass from per-lane counts of the less, equal and greater keys.
template <size_t Lanes>
class_counts sum_lanes(const uint32_t (&lanes)[3][Lanes])
{
    class_counts c{0, 0, 0};
    for (size_t lane = 0; lane < Lanes; ++lane) {
        c.less += lanes[0][lane];
        c.equal += lanes[1][lane];
        c.greater += lanes[2][lane];
    }
    return c;
}

// A block's write cursor as a pointer into the destination keys; the tag
// slot lies a fixed byte distance away in the destination tags. One register
// and one addressing mode serve both stores.
struct block_cursor {
    uint32_t* at;
    uint32_t* end;  // one past the block's last key slot
};

inline uint32_t* tag_slot(uint32_t* key_slot, uintptr_t tags_from_keys)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(key_slot) + tags_from_keys);
}

inline uintptr_t tags_from_keys(pair_arrays dst)
{
    return reinterpret_cast<uintptr_t>(dst.tags) - reinterpret_cast<uintptr_t>(dst.keys);
}

// ---- AVX2: 8 keys a step ------------------------------------------------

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
    if (c.at + 8 <= c.end) {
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

// The three blocks of lo..hi in dst, from the class counts.
inline void block_cursors(pair_arrays dst, size_t lo, size_t hi, class_counts c, block_cursor (&blocks)[3])
{
    uint32_t* const less = dst.keys + lo;
    uint32_t* const equal = less + c.less;
    uint32_t* const greater = dst.keys + hi + 1 - c.greater;
    blocks[0] = {less, equal};
    blocks[1] = {equal, greater};
    blocks[2] = {greater, dst.keys + hi + 1};
}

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

// ---- AVX-512: 16 keys a step --------------------------------------------

AVX512_TARGET class_counts count_avx512(const uint32_t* keys, size_t lo, size_t hi, uint32_t pivot)
{
    const __m512i p = _mm512_set1_epi32(static_cast<int>(pivot));
    const __m512i one = _mm512_set1_epi32(1);
    __m512i l = _mm512_setzero_si512(), e = l, g = l;
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 16 <= end; i += 16) {
        const __m512i k = _mm512_loadu_si512(keys + i);
        l = _mm512_mask_add_epi32(l, _mm512_cmplt_epu32_mask(k, p), l, one);
        e = _mm512_mask_add_epi32(e, _mm512_cmpeq_epu32_mask(k, p), e, one);
        g = _mm512_mask_add_epi32(g, _mm512_cmpgt_epu32_mask(k, p), g, one);
    }
    if (i < end) {
        // A masked load reads nothing past the range, not even a fault.
        const auto valid = static_cast<__mmask16>((1u << (end - i)) - 1u);
        const __m512i k = _mm512_maskz_loadu_epi32(valid, keys + i);
        l = _mm512_mask_add_epi32(l, _mm512_mask_cmplt_epu32_mask(valid, k, p), l, one);
        e = _mm512_mask_add_epi32(e, _mm512_mask_cmpeq_epu32_mask(valid, k, p), e, one);
        g = _mm512_mask_add_epi32(g, _mm512_mask_cmpgt_epu32_mask(valid, k, p), g, one);
    }
    // Summed through memory: g++ 12 warns inside its own reduce intrinsic.
    alignas(64) uint32_t lanes[3][16];
    _mm512_store_si512(lanes[0], l);
    _mm512_store_si512(lanes[1], e);
    _mm512_store_si512(lanes[2], g);
    return sum_lanes(lanes);
}

// As put8, 16 lanes. The selected lanes are compressed into a register and
// stored from there: a compress straight to memory is microcoded on some
// CPUs. Near the block's end a masked store writes the selected lanes only.
AVX512_TARGET inline void put16(block_cursor& c, uintptr_t to_tags, __mmask16 mask, __m512i keys, __m512i tags,
                                bool compress_keys)
{
    const __m512i k = compress_keys ? _mm512_maskz_compress_epi32(mask, keys) : keys;
    const __m512i t = _mm512_maskz_compress_epi32(mask, tags);
    const auto n = static_cast<unsigned>(_mm_popcnt_u32(mask));
    if (c.at + 16 <= c.end) {
        _mm512_storeu_si512(c.at, k);
        _mm512_storeu_si512(tag_slot(c.at, to_tags), t);
    } else {
        const auto head = static_cast<__mmask16>((1u << n) - 1u);
        _mm512_mask_storeu_epi32(c.at, head, k);
        _mm512_mask_storeu_epi32(tag_slot(c.at, to_tags), head, t);
    }
    c.at += n;
}

AVX512_TARGET inline void distribute16(block_cursor (&blocks)[3], uintptr_t to_tags, __m512i k, __m512i t,
                                       __mmask16 valid, __m512i p)
{
    put16(blocks[0], to_tags, _mm512_mask_cmplt_epu32_mask(valid, k, p), k, t, true);
    // Every equal key is the pivot: no need to gather them.
    put16(blocks[1], to_tags, _mm512_mask_cmpeq_epu32_mask(valid, k, p), p, t, false);
    put16(blocks[2], to_tags, _mm512_mask_cmpgt_epu32_mask(valid, k, p), k, t, true);
}

AVX512_TARGET class_counts split_avx512(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    const class_counts c = count_avx512(src.keys, lo, hi, pivot);
    block_cursor blocks[3];
    block_cursors(dst, lo, hi, c, blocks);
    const uintptr_t to_tags = tags_from_keys(dst);
    const __m512i p = _mm512_set1_epi32(static_cast<int>(pivot));
    const size_t end = hi + 1;
    size_t i = lo;
    for (; i + 16 <= end; i += 16) {
        distribute16(blocks, to_tags, _mm512_loadu_si512(src.keys + i), _mm512_loadu_si512(src.tags + i), 0xFFFF, p);
    }
    if (i < end) {
        // A masked load reads nothing past the range, not even a fault.
        const auto valid = static_cast<__mmask16>((1u << (end - i)) - 1u);
        distribute16(blocks, to_tags, _mm512_maskz_loadu_epi32(valid, src.keys + i),
                     _mm512_maskz_loadu_epi32(valid, src.tags + i), valid, p);
    }
    return c;
}

#endif  // DOLVANE_X86

split_fn split_of(dolvane_variant variant)
{
    switch (variant) {
#if defined(DOLVANE_X86)
    case dolvane_variant::avx512: return split_avx512;
    case dolvane_variant::avx2: return split_avx2;
#endif
    case dolvane_variant::dispatched: return split_of(dolvane_dispatched_variant());
    default: return split_scalar;
    }
}

// ---- the passes -----------------------------------------------------------

struct no_probe {
    void pass(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
};

struct recording_probe {
    sort_probe& out;
    void pass(uint32_t lo, uint32_t hi, uint32_t pivot, uint32_t level, uint32_t stack_depth)
    {
        out.passes.push_back({lo, hi, pivot});
        if (level > out.max_level) out.max_level = level;
        if (stack_depth > out.max_stack_depth) out.max_stack_depth = stack_depth;
    }
};

// Copies positions first..first+n-1 of one pair into the same positions of another.
inline void copy_block(pair_arrays from, pair_arrays to, size_t first, size_t n)
{
    std::memcpy(to.keys + first, from.keys + first, n * sizeof(uint32_t));
    std::memcpy(to.tags + first, from.tags + first, n * sizeof(uint32_t));
}

// One pass over lo..hi and, looping, the passes below it. The pass recurses
// only into the smaller of the two blocks it hands down and continues with the
// larger itself, so the call stack stays within log2(count) frames whatever
// the keys; the blocks are disjoint, so the order in which they are taken does
// not change the result.
template <class Probe>
void dolvane_pass(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final,
                  split_fn split, Probe& probe, uint32_t level, uint32_t stack_depth)
{
    while (hi > lo) {
        // The upper of the two middle elements when the count is even.
        const uint32_t pivot = src.keys[lo + (hi - lo + 1) / 2];
        probe.pass(lo, hi, pivot, level, stack_depth);
        const class_counts c =
            (hi - lo + 1 < dolvane_vector_threshold ? split_scalar : split)(src, dst, lo, hi, pivot);

        // Settled pieces go home when this pass's source is the final pair;
        // otherwise the distribution has already put them there.
        if (source_is_final) {
            copy_block(dst, src, size_t{lo} + c.less, c.equal);
            if (c.less < 2) copy_block(dst, src, lo, 1);
            if (c.greater < 2) copy_block(dst, src, hi, 1);
        }

        const bool less_pending = c.less >= 2;
        const bool greater_pending = c.greater >= 2;
        const uint32_t less_hi = lo + c.less - 1;
        const uint32_t greater_lo = hi - c.greater + 1;
        if (less_pending && greater_pending) {
            if (c.less <= c.greater) {
                dolvane_pass(dst, src, lo, less_hi, !source_is_final, split, probe, level + 1, stack_depth + 1);
                lo = greater_lo;
            } else {
                dolvane_pass(dst, src, greater_lo, hi, !source_is_final, split, probe, level + 1, stack_depth + 1);
                hi = less_hi;
            }
        } else if (less_pending) {
            hi = less_hi;
        } else if (greater_pending) {
            lo = greater_lo;
        } else {
            return;
        }
        const pair_arrays next_dst = src;
        src = dst;
        dst = next_dst;
        source_is_final = !source_is_final;
        ++level;
    }
}

template <class Probe>
void dolvane_sort_with(uint32_t* keys, uint32_t* tags, uint32_t count, split_fn split, Probe& probe)
{
    if (count < 2) return;
    uint32_t* scratch_keys = allocate_words(count);
    uint32_t* scratch_tags = allocate_words(count);
    dolvane_pass(pair_arrays{keys, tags}, pair_arrays{scratch_keys, scratch_tags}, 0, count - 1, true, split,
                 probe, 1, 1);
    release_words(scratch_tags);
    release_words(scratch_keys);
}

dolvane_variant best_variant()
{
    if (dolvane_variant_available(dolvane_variant::avx512)) return dolvane_variant::avx512;
    if (dolvane_variant_available(dolvane_variant::avx2)) return dolvane_variant::avx2;
    return dolvane_variant::scalar;
}

}  // namespace

const char* dolvane_variant_name(dolvane_variant variant)
{
    switch (variant) {
    case dolvane_variant::dispatched: return "dispatched";
    case dolvane_variant::scalar: return "scalar";
    case dolvane_variant::avx2: return "avx2";
    case dolvane_variant::avx512: return "avx512";
    }
    return "?";
}

bool dolvane_variant_available(dolvane_variant variant)
{
    switch (variant) {
    case dolvane_variant::dispatched:
    case dolvane_variant::scalar: return true;
#if defined(DOLVANE_X86)
    // These also ask whether the operating system saves the wide registers.
    case dolvane_variant::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case dolvane_variant::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt");
#endif
    default: return false;
    }
}

dolvane_variant dolvane_dispatched_variant()
{
    static const dolvane_variant chosen = best_variant();
    return chosen;
}

void dolvane_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    dolvane_sort_variant(keys, tags, count, dolvane_variant::dispatched);
}

void dolvane_sort_variant(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant)
{
    no_probe probe;
    dolvane_sort_with(keys, tags, count, split_of(variant), probe);
}

void dolvane_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe)
{
    dolvane_sort_variant_probed(keys, tags, count, dolvane_variant::dispatched, probe);
}

void dolvane_sort_variant_probed(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant,
                                 sort_probe& probe)
{
    recording_probe recorder{probe};
    dolvane_sort_with(keys, tags, count, split_of(variant), recorder);
}
