// The dolvane sort's passes as the algorithm defines them, for tests that
// hold each build's probe to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "reference.h"

// The passes worked out plainly on one array: pivot at offset (m / 2) of the
// range as it stands, stable three-way split, then the less and the greater
// block. Returns every pass's (lo, hi, pivot).
inline void model_passes(words& keys, uint32_t lo, uint32_t hi,
                         std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& out)
{
    if (hi <= lo) return;
    const uint32_t pivot = keys[lo + (hi - lo + 1) / 2];
    out.emplace_back(lo, hi, pivot);
    words less, equal, greater;
    for (uint32_t i = lo; i <= hi; ++i) {
        (keys[i] < pivot ? less : keys[i] == pivot ? equal : greater).push_back(keys[i]);
    }
    words range = less;
    range.insert(range.end(), equal.begin(), equal.end());
    range.insert(range.end(), greater.begin(), greater.end());
    std::copy(range.begin(), range.end(), keys.begin() + static_cast<ptrdiff_t>(lo));
    const auto l = static_cast<uint32_t>(less.size());
    const auto g = static_cast<uint32_t>(greater.size());
    if (l >= 2) model_passes(keys, lo, lo + l - 1, out);
    if (g >= 2) model_passes(keys, hi - g + 1, hi, out);
}
