// Internal: the scalar dolvane passes over ranges of 2 to 63 elements and
// every pass below them (up to 31 in the scalar and NEON builds, up to 63
// near the arrays' end in the AVX2 build), for dolvane_sort.cpp's pass loop,
// which hands a range this short over whole.
//
// Such a pass has few elements to pay for, so what it costs besides them
// decides: through the pass loop it was an indirect call to the scalar
// pass, its count vectorised with set-up and tail, copies with overlap
// checks, and loads that waited on the parent pass's stores. Here the two
// scans and the copies are inline, the count loads one key at a time: a
// vector load of keys that the pass above stored one at a time waits until
// every one of those stores has reached the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "dolvane_scalar.h"
#include "dolvane_split.h"

#if defined(__clang__)
#define DOLVANE_NOT_VECTORISED
#else
#define DOLVANE_NOT_VECTORISED __attribute__((optimize("no-tree-vectorize")))
#endif

namespace dolvane {
namespace scalar {

// Where ranges of up to max elements go instead, with every pass below
// them: nowhere.
struct no_handoff {
    static constexpr uint32_t max = 0;
    template <class Probe>
    void passes(pair_arrays, pair_arrays, uint32_t, uint32_t, bool, Probe&, uint32_t, uint32_t) const
    {
    }
};

// The passes over lo..hi, of 2 to 31 elements (63 where the AVX2 build's
// vector passes would reach past the arrays' end), and every pass below them,
// but for ranges that handoff takes. Not vectorised: see above.
template <class Handoff, class Probe>
DOLVANE_NOT_VECTORISED void short_passes_2_63(uint32_t* src_keys, uint32_t* src_tags, uint32_t* dst_keys,
                                         uint32_t* dst_tags, uint32_t lo, uint32_t hi, bool source_is_final,
                                         const Handoff& handoff, Probe& probe, uint32_t level, uint32_t stack_depth)
{
    do {
        if (hi - lo < Handoff::max) {
            handoff.passes({src_keys, src_tags}, {dst_keys, dst_tags}, lo, hi, source_is_final, probe, level,
                           stack_depth);
            return;
        }
        const uint32_t pivot = src_keys[lo + (hi - lo + 1) / 2];
        probe.pass(lo, hi, pivot, level, stack_depth);
        uint32_t l = 0, e = 0, g = 0;
#if defined(__i386__)
        // A cursor in place of base and index: with both in registers g++
        // keeps the greater count on the stack, and each key's add to it
        // waits on the store of the one before (some 5 cycles on Intel's
        // Haswell and Skylake; Zen 3 renames it away). The 64-bit build,
        // measured, keeps the index.
        for (const uint32_t *p = src_keys + lo, *end = src_keys + hi; p <= end; ++p) {
            const uint32_t key = *p;
#else
        for (uint32_t i = lo; i <= hi; ++i) {
            const uint32_t key = src_keys[i];
#endif
            l += key < pivot;   // counting test
            e += key == pivot;  // counting test
            g += key > pivot;   // counting test
        }
        // Each count from its own test: the greater block's start from the
        // equal count, not from the range's end, lest the equal test go.
        const uint32_t less_hi = lo + l - 1;
        const uint32_t greater_lo = lo + l + e;
        distribute({src_keys, src_tags}, {dst_keys, dst_tags}, lo, hi, pivot, lo, lo + l, greater_lo);
        if (source_is_final) {
            for (uint32_t x = lo + l; x < greater_lo; ++x) {
                src_keys[x] = dst_keys[x];
                src_tags[x] = dst_tags[x];
            }
            if (l < 2) {
                src_keys[lo] = dst_keys[lo];
                src_tags[lo] = dst_tags[lo];
            }
            if (g < 2) {
                src_keys[hi] = dst_keys[hi];
                src_tags[hi] = dst_tags[hi];
            }
        }
        std::swap(src_keys, dst_keys);
        std::swap(src_tags, dst_tags);
        source_is_final = !source_is_final;
        ++level;
        // Recurse into the smaller block, go on with the larger: dolvane_pass's step after a pass (dolvane_sort.cpp says why it
        // is written out again here).
        if (l >= 2 && g >= 2) {
            if (l <= g) {
                short_passes_2_63(src_keys, src_tags, dst_keys, dst_tags, lo, less_hi, source_is_final, handoff, probe,
                             level, stack_depth + 1);
                lo = greater_lo;
            } else {
                short_passes_2_63(src_keys, src_tags, dst_keys, dst_tags, greater_lo, hi, source_is_final, handoff, probe,
                             level, stack_depth + 1);
                hi = less_hi;
            }
        } else if (l >= 2) {
            hi = less_hi;
        } else if (g >= 2) {
            lo = greater_lo;
        } else {
            return;
        }
    } while (true);
}

}  // namespace scalar
}  // namespace dolvane
