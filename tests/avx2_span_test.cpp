// The AVX2 passes over short ranges, compiled here with their vector loads
// and masked stores routed through a check of the eight slots each spans.
// Whether a masked-off lane past an array's end faults is left open on AMD
// and this machine's CPU does not fault, so the page-edge tests cannot see a
// store whose unwritten lanes reach past the arrays: this test can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

namespace {

struct array_span {
    uintptr_t first, end;  // byte addresses
};
std::vector<array_span> arrays;
size_t strays = 0;

void check_span(const void* at)
{
    const auto first = reinterpret_cast<uintptr_t>(at);
    for (const array_span& a : arrays) {
        if (first >= a.first && first + 8 * sizeof(uint32_t) <= a.end) return;
    }
    ++strays;
}

__attribute__((target("avx2"))) inline __m256i checked_loadu(const __m256i* at)
{
    check_span(at);
    return _mm256_loadu_si256(at);
}

__attribute__((target("avx2"))) inline void checked_maskstore(int* at, __m256i mask, __m256i words)
{
    check_span(at);
    _mm256_maskstore_epi32(at, mask, words);
}

}  // namespace

// A namespace of their own, so these copies of the passes do not meet the
// library's under the same names.
#define dolvane dolvane_span_checked
#define _mm256_loadu_si256 checked_loadu
#define _mm256_maskstore_epi32 checked_maskstore
#include "dolvane_small_avx2.h"
#undef _mm256_maskstore_epi32
#undef _mm256_loadu_si256
#undef dolvane

namespace {

struct no_probe {
    void pass(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool = false, bool = false) {}
};

struct key_shape {
    const char* name;
    uint32_t (*key)(uint32_t i, std::mt19937& rng);
};

const key_shape shapes[] = {
    {"random", [](uint32_t, std::mt19937& rng) { return static_cast<uint32_t>(rng() % 40); }},
    {"all_equal", [](uint32_t, std::mt19937&) { return 7u; }},
    {"two_values", [](uint32_t, std::mt19937& rng) { return static_cast<uint32_t>(rng() % 2); }},
    {"around_the_sign_bit", [](uint32_t, std::mt19937& rng) { return 0x7FFFFFFEu + static_cast<uint32_t>(rng() % 4); }},
    {"rising", [](uint32_t i, std::mt19937&) { return i; }},
    {"falling", [](uint32_t i, std::mt19937&) { return 1000u - i; }},
};

// Every range of 17 to 63 elements, in arrays that end 8 slots past it, as
// close as the caller lets them: sorted, stable, nothing outside the range
// changed and no load or store spanning a slot outside the arrays.
TEST(dolvane_avx2_vector_passes, sort_and_stay_inside_arrays_that_end_eight_slots_past_the_range)
{
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) {
        GTEST_SKIP() << "this CPU lacks AVX2: not tested here";
    }
    constexpr uint32_t outside = 0xDEADBEEFu;
    std::mt19937 rng(12345);
    for (const key_shape& shape : shapes) {
        for (uint32_t lo : {0u, 3u, 8u}) {
            for (uint32_t m = 17; m <= 63; ++m) {
                for (bool source_is_final : {true, false}) {
                    const uint32_t hi = lo + m - 1;
                    const size_t count = size_t{hi} + 9;
                    std::vector<uint32_t> keys(count, outside), tags(count, outside);
                    std::vector<uint32_t> scratch_keys(count, outside), scratch_tags(count, outside);
                    std::vector<std::pair<uint32_t, uint32_t>> expected;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        keys[i] = shape.key(i - lo, rng);
                        tags[i] = i;
                        expected.emplace_back(keys[i], i);
                    }
                    std::stable_sort(expected.begin(), expected.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    arrays.clear();
                    for (const auto* a : {&keys, &tags, &scratch_keys, &scratch_tags}) {
                        const auto first = reinterpret_cast<uintptr_t>(a->data());
                        arrays.push_back({first, first + count * sizeof(uint32_t)});
                    }
                    // The lane tables are read through the same loads.
                    const auto edges = reinterpret_cast<uintptr_t>(dolvane_span_checked::avx2::lane_edges);
                    const auto cycle = reinterpret_cast<uintptr_t>(dolvane_span_checked::avx2::lane_cycle);
                    arrays.push_back({edges, edges + sizeof(dolvane_span_checked::avx2::lane_edges)});
                    arrays.push_back({cycle, cycle + sizeof(dolvane_span_checked::avx2::lane_cycle)});
                    strays = 0;
                    no_probe probe;
                    dolvane_span_checked::avx2::vector_passes(keys.data(), tags.data(), scratch_keys.data(),
                                                              scratch_tags.data(), lo, hi, source_is_final, count,
                                                              probe, 1, 1);
                    const std::string where = std::string(shape.name) + " lo=" + std::to_string(lo) +
                                              " m=" + std::to_string(m) +
                                              (source_is_final ? " into the source" : " into the scratch");
                    ASSERT_EQ(strays, 0u) << where << ": loads or stores spanning slots outside the arrays";
                    const std::vector<uint32_t>& final_keys = source_is_final ? keys : scratch_keys;
                    const std::vector<uint32_t>& final_tags = source_is_final ? tags : scratch_tags;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        ASSERT_EQ(final_keys[i], expected[i - lo].first) << where << " at " << i;
                        ASSERT_EQ(final_tags[i], expected[i - lo].second) << where << " at " << i;
                    }
                    for (size_t i = 0; i < count; ++i) {
                        if (i >= lo && i <= hi) continue;
                        for (const auto* a : {&keys, &tags, &scratch_keys, &scratch_tags}) {
                            ASSERT_EQ((*a)[i], outside) << where << ": slot " << i << " outside the range written";
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
#endif
