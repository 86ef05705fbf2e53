// Input shapes shared by the tests: each makes n keys.
#pragma once

#include <algorithm>
#include <cstdint>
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
