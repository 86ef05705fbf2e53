// Dolvane sort: stable three-way distribution around a pivot key. Each pass
// moves its range into the other pair of arrays, split into the blocks below,
// at and above the pivot; deeper passes swap the pairs back, so only the
// pieces a pass settles for good are ever copied into the caller's pair.
//
// This file holds the pass loop and the choice of a pass's two scans (count,
// then distribute), whose builds per instruction set live in files of their
// own behind dolvane_split.h: picked at run time, so the program runs on any
// CPU of its architecture.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "dolvane_registers_avx2.h"
#include "dolvane_registers_avx512.h"
#include "dolvane_registers_neon.h"
#include "dolvane_short_scalar.h"
#include "dolvane_split.h"
#include "dolvane_variants.h"
#include "dolvane_vectors_avx2.h"
#include "sort.h"
#include "sort_probe.h"
#include "words.h"

namespace {

using dolvane::class_counts;
using dolvane::pair_arrays;
using dolvane::split_fn;

split_fn split_of(dolvane_variant variant)
{
    switch (variant) {
#if defined(DOLVANE_X86)
    case dolvane_variant::avx512: return dolvane::split_avx512;
    case dolvane_variant::avx2: return dolvane::split_avx2;
#endif
#if defined(DOLVANE_NEON)
    case dolvane_variant::neon: return dolvane::split_neon;
#endif
    case dolvane_variant::dispatched: return split_of(dolvane_dispatched_variant());
    default:
#if defined(DOLVANE_X86) && !defined(__SSE2__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse2")) return dolvane::split_scalar_sse2;
#endif
        return dolvane::split_scalar;
    }
}

// ---- the passes -----------------------------------------------------------

struct no_probe {
    void pass(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool = false, bool = false) {}
};

struct recording_probe {
    sort_probe& out;
    void pass(uint32_t lo, uint32_t hi, uint32_t pivot, uint32_t level, uint32_t stack_depth,
              bool in_registers = false, bool unrolled = false)
    {
        out.passes.push_back({lo, hi, pivot, in_registers, unrolled});
        if (level > out.max_level) out.max_level = level;
        if (stack_depth > out.max_stack_depth) out.max_stack_depth = stack_depth;
    }
};

// Copies positions first..first+n-1 of one pair into the same positions of
// another. Most equal blocks hold one or two elements, too few for a call.
inline void copy_block(pair_arrays from, pair_arrays to, size_t first, size_t n)
{
    if (n > 8) {
        std::memcpy(to.keys + first, from.keys + first, n * sizeof(uint32_t));
        std::memcpy(to.tags + first, from.tags + first, n * sizeof(uint32_t));
        return;
    }
    for (size_t i = first; i < first + n; ++i) {
        to.keys[i] = from.keys[i];
        to.tags[i] = from.tags[i];
    }
}

inline void copy_one(pair_arrays from, pair_arrays to, size_t at)
{
    to.keys[at] = from.keys[at];
    to.tags[at] = from.tags[at];
}

// Where the pass loop hands ranges of up to max elements over whole, with
// every pass below them: most passes are that short, and each build has a
// way of its own to make them cost what their elements cost. The AVX-512
// build keeps them in registers (dolvane_registers_avx512.h); the AVX2 build
// takes those of 17 to 63 in vectors with no loop (dolvane_vectors_avx2.h)
// and keeps those of up to 16 in registers (dolvane_registers_avx2.h); the
// others take them through the scalar passes for short ranges
// (dolvane_short_scalar.h), which hand ranges of up to Handoff::max on to
// handoff: the NEON build's registers take those of up to 8
// (dolvane_registers_neon.h), the scalar build's none.
template <class Handoff>
struct scalar_short_ranges {
    static constexpr uint32_t max = dolvane_scalar_short_max;
    Handoff handoff;
    template <class Probe>
    void passes(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final, Probe& probe,
                uint32_t level, uint32_t stack_depth) const
    {
        dolvane::scalar::short_passes_2_63(src.keys, src.tags, dst.keys, dst.tags, lo, hi, source_is_final, handoff,
                                      probe, level, stack_depth);
    }
};

#if defined(DOLVANE_X86)
struct avx512_registers {
    static constexpr uint32_t max = 32;
    template <class Probe>
    void passes(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final, Probe& probe,
                uint32_t level, uint32_t stack_depth) const
    {
        dolvane::avx512::register_passes_2_32(src, dst, lo, hi, source_is_final, probe, level, stack_depth);
    }
};

// Where the arrays reach 8 slots past the range, as they do for all but the
// last few ranges of an array: the AVX2 passes store whole vectors and put
// back what they stored past the range. The last few take the scalar
// passes, with every pass below them.
struct avx2_vectors {
    static constexpr uint32_t max = 63;
    uint32_t count;
    template <class Probe>
    void passes(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final, Probe& probe,
                uint32_t level, uint32_t stack_depth) const
    {
        if (size_t{hi} + 9 <= count) {
            const dolvane::pass_sides sides = dolvane::sides_from(src, dst, source_is_final);
            dolvane::avx2::vector_passes_17_63(sides, source_is_final ? 0u : 1u, lo, hi, probe, level, stack_depth);
        } else {
            scalar_short_ranges<dolvane::scalar::no_handoff>{}.passes(src, dst, lo, hi, source_is_final, probe,
                                                                      level, stack_depth);
        }
    }
};
#endif

#if defined(DOLVANE_NEON)
// In arrays of count, at least 8 elements: every load of the NEON registers'
// passes spans eight slots of them.
struct neon_registers {
    static constexpr uint32_t max = 8;
    uint32_t count;
    template <class Probe>
    void passes(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, bool source_is_final, Probe& probe,
                uint32_t level, uint32_t stack_depth) const
    {
        dolvane::neon::register_passes_2_8(src, dst, lo, hi, source_is_final, count, probe, level, stack_depth);
    }
};
#endif

// One pass over lo..hi and, looping, the passes below it. The pass recurses
// only into the smaller of the two blocks it hands down and continues with the
// larger itself, so the call stack stays within log2(count) frames whatever
// the keys; the blocks are disjoint, so the order in which they are taken does
// not change the result.
//
// Each build's passes over short ranges write that step out again, on state
// of their own (blocks in registers, no pair structs): the scalar short
// passes, the AVX2 passes in registers and in vectors, the AVX-512 and the
// NEON passes in registers. Two shared inline forms of it were measured in
// one process against these copies, and both cost the scalar short passes 1
// to 5 % (g++ gave them more branches and instructions), so the copies stay;
// each points here.
template <class Small, class Probe>
void dolvane_pass(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys, uint32_t* dst_tags, uint32_t lo,
                  uint32_t hi, bool source_is_final, const Small& small, split_fn split, Probe& probe,
                  uint32_t level, uint32_t stack_depth)
{
    // Four pointers rather than two pairs: g++ keeps a pair in memory and
    // reads it back whole, which waits on the two stores that wrote it.
    while (hi > lo) {
        const pair_arrays src{src_keys, src_tags}, dst{dst_keys, dst_tags};
        if (hi - lo < Small::max) {
            small.passes(src, dst, lo, hi, source_is_final, probe, level, stack_depth);
            return;
        }
        // The upper of the two middle elements when the count is even.
        const uint32_t pivot = src_keys[lo + (hi - lo + 1) / 2];
        probe.pass(lo, hi, pivot, level, stack_depth);
        const class_counts c = split(src, dst, lo, hi, pivot);

        // Settled pieces go home when this pass's source is the final pair;
        // otherwise the distribution has already put them there.
        if (source_is_final) {
            copy_block(dst, src, size_t{lo} + c.less, c.equal);
            if (c.less < 2) copy_one(dst, src, lo);
            if (c.greater < 2) copy_one(dst, src, hi);
        }

        const bool less_pending = c.less >= 2;
        const bool greater_pending = c.greater >= 2;
        const uint32_t less_hi = lo + c.less - 1;
        const uint32_t greater_lo = hi - c.greater + 1;
        if (less_pending && greater_pending) {
            if (c.less <= c.greater) {
                dolvane_pass(dst_keys, dst_tags, src_keys, src_tags, lo, less_hi, !source_is_final, small, split,
                             probe, level + 1, stack_depth + 1);
                lo = greater_lo;
            } else {
                dolvane_pass(dst_keys, dst_tags, src_keys, src_tags, greater_lo, hi, !source_is_final, small, split,
                             probe, level + 1, stack_depth + 1);
                hi = less_hi;
            }
        } else if (less_pending) {
            hi = less_hi;
        } else if (greater_pending) {
            lo = greater_lo;
        } else {
            return;
        }
        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
        ++level;
    }
}

// The passes over lo..hi of the caller's pair, with the scratch pair given;
// both pairs hold count elements.
template <class Probe>
void dolvane_passes_with(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                         [[maybe_unused]] uint32_t count, uint32_t lo, uint32_t hi, dolvane_variant variant,
                         Probe& probe)
{
    const split_fn split = split_of(variant);
    if (variant == dolvane_variant::dispatched) variant = dolvane_dispatched_variant();
#if defined(DOLVANE_X86)
    if (variant == dolvane_variant::avx512) {
        dolvane_pass(keys, tags, scratch_keys, scratch_tags, lo, hi, true, avx512_registers{}, split, probe, 1, 1);
        return;
    }
    if (variant == dolvane_variant::avx2 && count >= 8) {
        dolvane_pass(keys, tags, scratch_keys, scratch_tags, lo, hi, true, avx2_vectors{count}, split, probe, 1,
                     1);
        return;
    }
#endif
#if defined(DOLVANE_NEON)
    if (variant == dolvane_variant::neon && count >= 8) {
        dolvane_pass(keys, tags, scratch_keys, scratch_tags, lo, hi, true,
                     scalar_short_ranges<neon_registers>{{count}}, split, probe, 1, 1);
        return;
    }
#endif
    dolvane_pass(keys, tags, scratch_keys, scratch_tags, lo, hi, true,
                 scalar_short_ranges<dolvane::scalar::no_handoff>{}, split, probe, 1, 1);
}

template <class Probe>
void dolvane_sort_with(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant, Probe& probe)
{
    if (count < 2) return;
    uint32_t* scratch_keys = allocate_words(count);
    uint32_t* scratch_tags = allocate_words(count);
    dolvane_passes_with(keys, tags, scratch_keys, scratch_tags, count, 0, count - 1, variant, probe);
    release_words(scratch_tags);
    release_words(scratch_keys);
}

dolvane_variant best_variant()
{
    if (dolvane_variant_available(dolvane_variant::avx512)) return dolvane_variant::avx512;
    if (dolvane_variant_available(dolvane_variant::avx2)) return dolvane_variant::avx2;
    if (dolvane_variant_available(dolvane_variant::neon)) return dolvane_variant::neon;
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
    case dolvane_variant::neon: return "neon";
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
#if defined(DOLVANE_NEON)
    // Every 64-bit ARM CPU has it.
    case dolvane_variant::neon: return true;
#endif
    default: return false;
    }
}

dolvane_variant dolvane_dispatched_variant()
{
    // Chosen on the first call, inside the first timed sort. Not a guarded
    // static: the first guard of a mingw-w64 program sets up the runtime's
    // lock, which costs 0.2-0.3 ms under Wine (calls to its server). An
    // atomic is constant-initialised, with no guard; calls racing on the
    // first choice all store the same one.
    static std::atomic<dolvane_variant> chosen{dolvane_variant::dispatched};
    dolvane_variant variant = chosen.load(std::memory_order_relaxed);
    if (variant == dolvane_variant::dispatched) {
        variant = best_variant();
        chosen.store(variant, std::memory_order_relaxed);
    }
    return variant;
}

void dolvane_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    dolvane_sort_variant(keys, tags, count, dolvane_variant::dispatched);
}

void dolvane_sort_variant(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant)
{
    no_probe probe;
    dolvane_sort_with(keys, tags, count, variant, probe);
}

void dolvane_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe)
{
    dolvane_sort_variant_probed(keys, tags, count, dolvane_variant::dispatched, probe);
}

void dolvane_sort_variant_probed(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant,
                                 sort_probe& probe)
{
    recording_probe recorder{probe};
    dolvane_sort_with(keys, tags, count, variant, recorder);
}

void dolvane_passes_variant(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                            uint32_t count, uint32_t lo, uint32_t hi, dolvane_variant variant)
{
    no_probe probe;
    dolvane_passes_with(keys, tags, scratch_keys, scratch_tags, count, lo, hi, variant, probe);
}

void dolvane_passes_variant_probed(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                                   uint32_t count, uint32_t lo, uint32_t hi, dolvane_variant variant,
                                   sort_probe& probe)
{
    recording_probe recorder{probe};
    dolvane_passes_with(keys, tags, scratch_keys, scratch_tags, count, lo, hi, variant, recorder);
}
