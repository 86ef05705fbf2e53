// The reference every sort is held to: std::stable_sort of (key, tag) pairs
// by key alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sort.h"

using words = std::vector<uint32_t>;

struct paired {
    words keys;
    words tags;
};

inline paired with_rising_tags(words keys)
{
    words tags(keys.size());
    for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint32_t>(i);
    return {std::move(keys), std::move(tags)};
}

inline paired reference_sort(const paired& in)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < in.keys.size(); ++i) pairs.emplace_back(in.keys[i], in.tags[i]);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    paired out;
    for (const auto& p : pairs) {
        out.keys.push_back(p.first);
        out.tags.push_back(p.second);
    }
    return out;
}

// True when sort leaves keys, with tags 0, 1, 2, ..., exactly as the
// reference does: the same pairs, in the same order.
inline bool sorts_like_reference(sort_fn sort, const words& keys)
{
    const paired input = with_rising_tags(keys);
    const paired expected = reference_sort(input);
    paired actual = input;
    sort(actual.keys.data(), actual.tags.data(), static_cast<uint32_t>(keys.size()));
    return actual.keys == expected.keys && actual.tags == expected.tags;
}
