// The reference every sort is held to: std::stable_sort of (key, tag) pairs
// by key alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sort.h"

// True when sort leaves keys, with tags 0, 1, 2, ..., exactly as the
// reference does: the same pairs, in the same order.
inline bool sorts_like_reference(sort_fn sort, const std::vector<uint32_t>& keys)
{
    const auto count = static_cast<uint32_t>(keys.size());
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t i = 0; i < count; ++i) expected.emplace_back(keys[i], i);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint32_t> k = keys, t(count);
    for (uint32_t i = 0; i < count; ++i) t[i] = i;
    sort(k.data(), t.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        if (k[i] != expected[i].first || t[i] != expected[i].second) return false;
    }
    return true;
}
