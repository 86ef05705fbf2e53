// Both sorts against std::stable_sort over a table of input shapes, and the
// worked cases that pin each algorithm's own steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "sort.h"

namespace {

using keys_t = std::vector<uint32_t>;

struct paired {
    keys_t keys;
    keys_t tags;
};

paired with_rising_tags(keys_t keys)
{
    keys_t tags(keys.size());
    for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint32_t>(i);
    return {std::move(keys), std::move(tags)};
}

paired reference_sort(const paired& in)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < in.keys.size(); ++i) pairs.emplace_back(in.keys[i], in.tags[i]);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    paired out;
    for (const auto& p : pairs) {
        out.keys.push_back(p.first);
        out.tags.push_back(p.second);
    }
    return out;
}

// Input shapes, each a function of the element count.
struct shape {
    const char* name;
    keys_t (*make)(uint32_t n);
};

keys_t random_keys(uint32_t n, uint32_t modulus)
{
    std::mt19937 rng(n * 7919u + modulus);
    keys_t k(n);
    for (auto& key : k) key = modulus == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng() % modulus);
    return k;
}

const shape shapes[] = {
    {"benchmark_data",
     [](uint32_t n) {
         keys_t k(n), t(n);
         fill_test_data_seeded(k.data(), t.data(), n, 20261213u + n);
         return k;
     }},
    {"full_range_random", [](uint32_t n) { return random_keys(n, 0); }},
    {"sorted",
     [](uint32_t n) {
         keys_t k(n);
         for (uint32_t i = 0; i < n; ++i) k[i] = i * 3;
         return k;
     }},
    {"reversed",
     [](uint32_t n) {
         keys_t k(n);
         for (uint32_t i = 0; i < n; ++i) k[i] = (n - i) * 3;
         return k;
     }},
    {"all_equal", [](uint32_t n) { return keys_t(n, 42u); }},
    {"two_values", [](uint32_t n) { return random_keys(n, 2); }},
    {"few_distinct", [](uint32_t n) { return random_keys(n, 16); }},
    {"organ_pipe",
     [](uint32_t n) {
         keys_t k(n);
         for (uint32_t i = 0; i < n; ++i) k[i] = std::min(i, n - 1 - i);
         return k;
     }},
    {"top_bit_set",
     [](uint32_t n) {
         keys_t k = random_keys(n, 8);
         const uint32_t around[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                                    0xFFFFFFFEu, 0xFFFFFFFFu, 0xC0000000u};
         for (auto& key : k) key = around[key];
         return k;
     }},
};

const uint32_t counts[] = {1, 2, 3, 4, 5, 7, 16, 33, 100, 1001, 4097, 65537};

struct contender {
    const char* name;
    sort_fn sort;
};
const contender contenders[] = {{"merge_sort", merge_sort}, {"dolvane_sort", dolvane_sort}};

struct sort_case {
    contender who;
    shape what;
    uint32_t count;
};

std::vector<sort_case> all_cases()
{
    std::vector<sort_case> cases;
    for (const auto& who : contenders) {
        for (const auto& what : shapes) {
            for (uint32_t n : counts) cases.push_back({who, what, n});
        }
        cases.push_back({who, shapes[0], 1280000});
        cases.push_back({who, shapes[1], 1280000});
    }
    return cases;
}

void PrintTo(const sort_case& c, std::ostream* os)
{
    *os << c.who.name << " on " << c.what.name << " x" << c.count;
}

class sorts_match_reference : public ::testing::TestWithParam<sort_case> {};

TEST_P(sorts_match_reference, same_pairs_in_same_order)
{
    const sort_case& c = GetParam();
    paired input = with_rising_tags(c.what.make(c.count));
    // Tags that fall make sure the order never comes from the tags.
    if (c.count % 2 == 1) std::reverse(input.tags.begin(), input.tags.end());
    const paired expected = reference_sort(input);
    paired actual = input;
    c.who.sort(actual.keys.data(), actual.tags.data(), c.count);
    ASSERT_EQ(actual.keys, expected.keys);
    ASSERT_EQ(actual.tags, expected.tags);
}

INSTANTIATE_TEST_SUITE_P(table, sorts_match_reference, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<sort_case>& param_info) {
                             const sort_case& c = param_info.param;
                             return std::string(c.who.name) + "_" + c.what.name + "_" + std::to_string(c.count);
                         });

TEST(sorts, empty_input_touches_nothing)
{
    // Null arrays: any access at all would crash.
    merge_sort(nullptr, nullptr, 0);
    dolvane_sort(nullptr, nullptr, 0);
    uint32_t key = 7, tag = 9;
    merge_sort(&key, &tag, 1);
    dolvane_sort(&key, &tag, 1);
    EXPECT_EQ(key, 7u);
    EXPECT_EQ(tag, 9u);
}

// The merge sort's own steps.

TEST(merge_sort_steps, worked_merge_of_five)
{
    keys_t keys = {1, 3, 5, 2, 5};
    keys_t tags = {10, 11, 12, 13, 14};
    sort_probe probe;
    merge_sort_probed(keys.data(), tags.data(), 5, probe);
    EXPECT_EQ(keys, (keys_t{1, 2, 3, 5, 5}));
    EXPECT_EQ(tags, (keys_t{10, 13, 11, 12, 14}));
    EXPECT_EQ(probe.key_comparisons, 12u);
    std::vector<std::pair<uint32_t, uint32_t>> merges;
    for (const auto& m : probe.merges) merges.emplace_back(m.lo, m.hi);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {0, 2}, {3, 4}, {0, 4}};
    EXPECT_EQ(merges, expected);
}

uint64_t expected_merge_comparisons(uint64_t n)
{
    return n <= 1 ? 0 : n + expected_merge_comparisons((n + 1) / 2) + expected_merge_comparisons(n / 2);
}

TEST(merge_sort_steps, comparisons_depend_on_count_alone)
{
    const struct {
        uint32_t count;
        uint64_t comparisons;
    } known[] = {{1, 0}, {2, 2}, {3, 5}, {5, 12}};
    for (const auto& k : known) EXPECT_EQ(expected_merge_comparisons(k.count), k.comparisons);

    for (uint32_t n : {1u, 2u, 3u, 5u, 6u, 17u, 1000u, 4097u}) {
        for (const auto& what : shapes) {
            paired in = with_rising_tags(what.make(n));
            sort_probe probe;
            merge_sort_probed(in.keys.data(), in.tags.data(), n, probe);
            EXPECT_EQ(probe.key_comparisons, expected_merge_comparisons(n)) << what.name << " n=" << n;
            EXPECT_EQ(probe.merges.size(), n - 1u) << what.name << " n=" << n;
        }
    }
}

TEST(merge_sort_steps, equal_run_ends_keep_input_order)
{
    // Left run used up while the right run's last element ties with the
    // right candidate: only the index test keeps the right run in order.
    keys_t keys = {1, 7, 7, 7};
    keys_t tags = {0, 1, 2, 3};
    merge_sort(keys.data(), tags.data(), 4);
    EXPECT_EQ(keys, (keys_t{1, 7, 7, 7}));
    EXPECT_EQ(tags, (keys_t{0, 1, 2, 3}));
}

// The dolvane sort's own steps.

struct dolvane_shape_case {
    const char* name;
    keys_t keys;
    uint64_t passes;
    uint32_t max_level;
};

TEST(dolvane_sort_steps, passes_and_nesting_of_small_shapes)
{
    const dolvane_shape_case cases[] = {
        {"two_falling", {2, 1}, 1, 1},
        {"two_equal", {5, 5}, 1, 1},
        {"three_ascending", {1, 2, 3}, 1, 1},
        {"three_descending", {3, 2, 1}, 1, 1},
        {"all_equal", keys_t(100, 9), 1, 1},
        // Pivot 0 (offset 3): the greater block {1, 1, 1} takes a second pass.
        {"two_values", {0, 1, 1, 0, 1, 0}, 2, 2},
        {"organ_pipe_k4", {0, 1, 2, 3, 3, 2, 1, 0}, 4, 4},
    };
    for (const auto& c : cases) {
        paired in = with_rising_tags(c.keys);
        const paired expected = reference_sort(in);
        sort_probe probe;
        dolvane_sort_probed(in.keys.data(), in.tags.data(), static_cast<uint32_t>(in.keys.size()), probe);
        EXPECT_EQ(in.keys, expected.keys) << c.name;
        EXPECT_EQ(in.tags, expected.tags) << c.name;
        EXPECT_EQ(probe.passes, c.passes) << c.name;
        EXPECT_EQ(probe.max_level, c.max_level) << c.name;
    }
}

TEST(dolvane_sort_steps, distinct_sorted_keys_nest_log2_deep)
{
    for (uint32_t n : {8u, 1024u}) {
        uint32_t expected_level = 0;
        while ((2u << expected_level) <= n) ++expected_level;
        for (bool reversed : {false, true}) {
            paired in = with_rising_tags(shapes[reversed ? 3 : 2].make(n));
            sort_probe probe;
            dolvane_sort_probed(in.keys.data(), in.tags.data(), n, probe);
            EXPECT_EQ(probe.max_level, expected_level) << "n=" << n << " reversed=" << reversed;
            EXPECT_TRUE(std::is_sorted(in.keys.begin(), in.keys.end()));
        }
    }
}

TEST(dolvane_sort_steps, organ_pipe_nests_deep_but_the_stack_does_not)
{
    const uint32_t half = 5000;
    keys_t keys(2 * half);
    for (uint32_t i = 0; i < half; ++i) keys[i] = keys[2 * half - 1 - i] = i;
    paired in = with_rising_tags(keys);
    const paired expected = reference_sort(in);
    sort_probe probe;
    dolvane_sort_probed(in.keys.data(), in.tags.data(), 2 * half, probe);
    EXPECT_EQ(in.keys, expected.keys);
    EXPECT_EQ(in.tags, expected.tags);
    EXPECT_EQ(probe.max_level, half);
    EXPECT_EQ(probe.passes, half);
    EXPECT_LE(probe.max_stack_depth, 15u);  // log2(10000) + 1
}

TEST(dolvane_sort_steps, benchmark_data_takes_one_pass_per_key_value)
{
    const uint32_t n = 1280000;
    keys_t keys(n), tags(n);
    fill_test_data_seeded(keys.data(), tags.data(), n, 1765000000u);
    sort_probe probe;
    dolvane_sort_probed(keys.data(), tags.data(), n, probe);
    EXPECT_EQ(check_sorted(keys.data(), tags.data(), n), 0);
    EXPECT_EQ(probe.passes, 32767u);
    EXPECT_GE(probe.max_level, 25u);
    EXPECT_LE(probe.max_level, 45u);
}

}  // namespace
