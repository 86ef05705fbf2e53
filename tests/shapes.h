// Input shapes shared by the tests: each makes n keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "driver.h"
#include "reference.h"

// Keys from a fixed generator: full 32-bit range for modulus 0, else 0..modulus-1.
inline words random_keys(uint32_t n, uint32_t seed, uint32_t modulus)
{
    std::mt19937 rng(seed);
    words keys(n);
    for (auto& key : keys) key = modulus == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % modulus);
    return keys;
}

// Rising then falling over `distinct` key values (0 .. distinct-1 and back).
// Each dolvane pass settles only the largest value here.
inline words organ_pipe_keys(uint32_t n, uint32_t distinct)
{
    words keys(n);
    const uint64_t half = (uint64_t{n} + 1) / 2;
    for (uint32_t i = 0; i < n; ++i) {
        keys[i] = static_cast<uint32_t>(uint64_t{std::min(i, n - 1 - i)} * distinct / half);
    }
    return keys;
}

// Distinct keys 0..n-1 arranged so that every dolvane pass leaves two blocks
// pending: its range's two smallest keys below the pivot (the third
// smallest), all the others above it. A pass loop that recursed into the
// larger block would nest once per three elements. Built by replaying the passes on positions: each
// range in source order, split at the pivot's offset m / 2.
inline words lopsided_keys(uint32_t n)
{
    std::deque<uint32_t> before, from_pivot;  // positions, the pivot first in from_pivot
    for (uint32_t i = 0; i < n; ++i) (i < n / 2 ? before : from_pivot).push_back(i);
    words keys(n);
    uint32_t next = 0;
    auto take = [&](std::deque<uint32_t>& from) {
        keys[from.front()] = next++;
        from.pop_front();
    };
    while (before.size() >= 2) {
        take(before);  // the less block: the range's two smallest keys
        take(before);
        take(from_pivot);  // the pivot, the next key up
        // The greater block, in source order, is the next range.
        while (before.size() < (before.size() + from_pivot.size()) / 2) {
            before.push_back(from_pivot.front());
            from_pivot.pop_front();
        }
    }
    for (uint32_t position : before) keys[position] = next++;
    for (uint32_t position : from_pivot) keys[position] = next++;
    return keys;
}

struct input_shape {
    const char* name;
    words (*make)(uint32_t n);
};

inline const input_shape input_shapes[] = {
    {"benchmark_data",
     [](uint32_t n) {
         words keys(n), tags(n);
         fill_test_data_seeded(keys.data(), tags.data(), n, 20261213u + n);
         return keys;
     }},
    {"full_range_random", [](uint32_t n) { return random_keys(n, n * 7919u, 0); }},
    {"sorted",
     [](uint32_t n) {
         words keys(n);
         for (uint32_t i = 0; i < n; ++i) keys[i] = i * 3;
         return keys;
     }},
    {"reversed",
     [](uint32_t n) {
         words keys(n);
         for (uint32_t i = 0; i < n; ++i) keys[i] = (n - i) * 3;
         return keys;
     }},
    {"all_equal", [](uint32_t n) { return words(n, 42u); }},
    {"two_values", [](uint32_t n) { return random_keys(n, n * 7919u + 2, 2); }},
    {"few_distinct", [](uint32_t n) { return random_keys(n, n * 7919u + 16, 16); }},
    {"organ_pipe", [](uint32_t n) { return organ_pipe_keys(n, (n + 1) / 2); }},
    {"sawtooth",
     [](uint32_t n) {
         words keys(n);
         for (uint32_t i = 0; i < n; ++i) keys[i] = i % 37;
         return keys;
     }},
    {"top_bit_set",
     [](uint32_t n) {
         words keys = random_keys(n, n * 7919u + 8, 8);
         const uint32_t around[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xC0000000u};
         for (auto& key : keys) key = around[key];
         return keys;
     }},
};

// Counts that reach every vector width's edges and the scalar threshold.
inline std::vector<uint32_t> edge_counts()
{
    std::vector<uint32_t> counts;
    for (uint32_t n = 1; n <= 100; ++n) counts.push_back(n);
    for (uint32_t n : {127u, 128u, 129u, 255u, 256u, 257u, 1001u, 4097u}) counts.push_back(n);
    return counts;
}
