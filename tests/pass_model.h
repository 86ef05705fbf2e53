// The dolvane sort's passes as the algorithm defines them, for tests that
// hold each build's probe and scratch pair to them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "reference.h"
#include "sort_probe.h"

// Passes as (lo, hi, pivot).
using pass_list = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;

// A stable three-way split of lo..hi of src around pivot into the same
// positions of dst: the less block from lo, then the equal and the greater
// block, each in source order. Returns the three counts.
struct split_counts {
    uint32_t less, equal, greater;
};

inline split_counts model_split(const paired& src, paired& dst, uint32_t lo, uint32_t hi, uint32_t pivot)
{
    split_counts c{0, 0, 0};
    for (uint32_t i = lo; i <= hi; ++i) {
        c.less += src.keys[i] < pivot;
        c.equal += src.keys[i] == pivot;
        c.greater += src.keys[i] > pivot;
    }
    uint32_t at[3] = {lo, lo + c.less, hi - c.greater + 1};
    for (uint32_t i = lo; i <= hi; ++i) {
        uint32_t& cursor = at[src.keys[i] < pivot ? 0 : src.keys[i] == pivot ? 1 : 2];
        dst.keys[cursor] = src.keys[i];
        dst.tags[cursor] = src.tags[i];
        ++cursor;
    }
    return c;
}

// How deep the passes go: the deepest pass's level (top pass = 1), and the
// deepest recursion of a sort that bounds its stack, where each pass with
// two blocks to hand down recurses into the smaller (the less on a tie) one
// level deeper and goes on with the larger at its own.
struct pass_depths {
    uint32_t level, stack_depth;
};

// The dolvane passes worked out plainly on the caller's pair and the scratch
// pair: pivot at offset (m / 2) of the range as it stands, a stable three-way
// split that writes the whole range into the other pair, the settled pieces
// copied home when the pass's source is the caller's pair, then the less and
// the greater block. What the scratch pair holds at the end is the last write
// to each position, by the deepest pass whose destination it is; sibling
// blocks are disjoint, so it does not depend on their order. Appends every
// pass to passes, and where deepest is given, raises it to each pass's depths.
inline void model_passes(paired& caller, paired& scratch, uint32_t lo, uint32_t hi, bool caller_is_source,
                         pass_list& passes, pass_depths* deepest = nullptr, uint32_t level = 1,
                         uint32_t stack_depth = 1)
{
    if (deepest) {
        deepest->level = std::max(deepest->level, level);
        deepest->stack_depth = std::max(deepest->stack_depth, stack_depth);
    }
    paired& src = caller_is_source ? caller : scratch;
    paired& dst = caller_is_source ? scratch : caller;
    const uint32_t pivot = src.keys[lo + (hi - lo + 1) / 2];
    passes.emplace_back(lo, hi, pivot);
    const split_counts c = model_split(src, dst, lo, hi, pivot);
    const uint32_t l = c.less, e = c.equal, g = c.greater;
    if (caller_is_source) {
        auto home = [&](uint32_t x) {
            src.keys[x] = dst.keys[x];
            src.tags[x] = dst.tags[x];
        };
        for (uint32_t x = lo + l; x < lo + l + e; ++x) home(x);
        if (l < 2) home(lo);
        if (g < 2) home(hi);
    }
    const bool both = l >= 2 && g >= 2;
    if (l >= 2) {
        model_passes(caller, scratch, lo, lo + l - 1, !caller_is_source, passes, deepest, level + 1,
                     stack_depth + (both && l <= g));
    }
    if (g >= 2) {
        model_passes(caller, scratch, hi - g + 1, hi, !caller_is_source, passes, deepest, level + 1,
                     stack_depth + (both && l > g));
    }
}

// The sort takes the smaller block first to bound its stack; the blocks are
// disjoint, so passes compare as a set: these two return them in order.
// deepest as for model_passes; {0, 0} where there is no pass.
inline pass_list model_pass_set(paired in, pass_depths* deepest = nullptr)
{
    pass_list passes;
    const auto n = static_cast<uint32_t>(in.keys.size());
    if (deepest) *deepest = {0, 0};
    if (n >= 2) {
        paired scratch{words(n), words(n)};
        model_passes(in, scratch, 0, n - 1, true, passes, deepest);
    }
    std::sort(passes.begin(), passes.end());
    return passes;
}

inline pass_list probed_pass_set(const sort_probe& probe)
{
    pass_list passes;
    for (const auto& p : probe.passes) passes.emplace_back(p.lo, p.hi, p.pivot);
    std::sort(passes.begin(), passes.end());
    return passes;
}
