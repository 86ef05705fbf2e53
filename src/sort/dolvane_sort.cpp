// Dolvane sort: stable three-way distribution around a pivot key. Each pass
// moves its range into the other pair of arrays, split into the blocks below,
// at and above the pivot; deeper passes swap the pairs back, so only the
// pieces a pass settles for good are ever copied into the caller's pair.
#include "sort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct no_probe {
    void pass(uint32_t, uint32_t) {}
};

struct recording_probe {
    sort_probe& out;
    void pass(uint32_t level, uint32_t stack_depth)
    {
        ++out.passes;
        if (level > out.max_level) out.max_level = level;
        if (stack_depth > out.max_stack_depth) out.max_stack_depth = stack_depth;
    }
};

struct pair_arrays {
    uint32_t* keys;
    uint32_t* tags;
};

// Copies positions first..first+n-1 of one pair into the same positions of another.
inline void copy_block(pair_arrays from, pair_arrays to, size_t first, size_t n)
{
    std::memcpy(to.keys + first, from.keys + first, n * sizeof(uint32_t));
    std::memcpy(to.tags + first, from.tags + first, n * sizeof(uint32_t));
}

// Counts the keys of lo..hi below, equal to and above the pivot. Kept free of
// branches and cross-iteration state other than the sums so it vectorises.
inline void count_classes(const uint32_t* __restrict keys, size_t lo, size_t hi, uint32_t pivot,
                          uint32_t& less, uint32_t& equal, uint32_t& greater)
{
    uint32_t l = 0, e = 0, g = 0;
    for (size_t i = lo; i <= hi; ++i) {
        const uint32_t key = keys[i];
        l += key < pivot;
        e += key == pivot;
        g += key > pivot;
    }
    less = l;
    equal = e;
    greater = g;
}

// Moves lo..hi of src into dst, each block in source order. The cursors stay
// in registers and the target is picked with masks, not branches: the class of
// a random key is unpredictable.
inline void distribute(const uint32_t* __restrict src_keys, const uint32_t* __restrict src_tags,
                       uint32_t* __restrict dst_keys, uint32_t* __restrict dst_tags,
                       size_t lo, size_t hi, uint32_t pivot,
                       size_t less_at, size_t equal_at, size_t greater_at)
{
    for (size_t i = lo; i <= hi; ++i) {
        const uint32_t key = src_keys[i];
        const size_t lt = key < pivot;
        const size_t eq = key == pivot;
        const size_t gt = key > pivot;
        const size_t at = (less_at & (0 - lt)) | (equal_at & (0 - eq)) | (greater_at & (0 - gt));
        dst_keys[at] = key;
        dst_tags[at] = src_tags[i];
        less_at += lt;
        equal_at += eq;
        greater_at += gt;
    }
}

// One pass over lo..hi and, looping, the passes below it. The pass recurses
// only into the smaller of the two blocks it hands down and continues with the
// larger itself, so the call stack stays within log2(count) frames whatever
// the keys; the blocks are disjoint, so the order in which they are taken does
// not change the result.
template <class Probe>
void dolvane_pass(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi,
                  bool source_is_final, Probe& probe, uint32_t level, uint32_t stack_depth)
{
    while (hi > lo) {
        probe.pass(level, stack_depth);
        const uint32_t pivot = src.keys[lo + (hi - lo + 1) / 2];

        uint32_t less = 0, equal = 0, greater = 0;
        count_classes(src.keys, lo, hi, pivot, less, equal, greater);
        distribute(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot,
                   lo, size_t{lo} + less, size_t{hi} - greater + 1);

        // Settled pieces go home when this pass's source is the final pair;
        // otherwise the distribution has already put them there.
        if (source_is_final) {
            copy_block(dst, src, size_t{lo} + less, equal);
            if (less < 2) copy_block(dst, src, lo, 1);
            if (greater < 2) copy_block(dst, src, hi, 1);
        }

        const bool less_pending = less >= 2;
        const bool greater_pending = greater >= 2;
        const uint32_t less_hi = lo + less - 1;
        const uint32_t greater_lo = hi - greater + 1;
        if (less_pending && greater_pending) {
            if (less <= greater) {
                dolvane_pass(dst, src, lo, less_hi, !source_is_final, probe, level + 1, stack_depth + 1);
                lo = greater_lo;
            } else {
                dolvane_pass(dst, src, greater_lo, hi, !source_is_final, probe, level + 1, stack_depth + 1);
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
void dolvane_sort_with(uint32_t* keys, uint32_t* tags, uint32_t count, Probe& probe)
{
    if (count < 2) return;
    uint32_t* scratch_keys = allocate_words(count);
    uint32_t* scratch_tags = allocate_words(count);
    dolvane_pass(pair_arrays{keys, tags}, pair_arrays{scratch_keys, scratch_tags}, 0, count - 1,
                 true, probe, 1, 1);
    release_words(scratch_tags);
    release_words(scratch_keys);
}

}  // namespace

void dolvane_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    no_probe probe;
    dolvane_sort_with(keys, tags, count, probe);
}

void dolvane_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe)
{
    recording_probe recorder{probe};
    dolvane_sort_with(keys, tags, count, recorder);
}
