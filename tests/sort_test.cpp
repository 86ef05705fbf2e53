// Both sorts, and every build of the dolvane sort's passes, against
// std::stable_sort over a table of input shapes, and the worked cases that
// pin each algorithm's own steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include "contenders.h"
#include "dolvane_split.h"
#include "driver.h"
#include "pass_model.h"
#include "reference.h"
#include "shapes.h"
#include "sort_probe.h"

namespace {

using keys_t = words;

// GTEST_SKIP returns from the function it stands in, so this is a macro.
#define SKIP_UNLESS_AVAILABLE(variant)                                                                   \
    if (!dolvane_variant_available(variant))                                                             \
    GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(variant) << ": not tested here"

class sorts_match_reference : public ::testing::TestWithParam<std::tuple<contender, input_shape>> {};

TEST_P(sorts_match_reference, same_pairs_in_same_order_at_every_edge_count)
{
    const auto& [who, what] = GetParam();
    SKIP_UNLESS_AVAILABLE(who.variant);
    for (uint32_t n : edge_counts()) {
        paired input = with_rising_tags(what.make(n));
        // Tags that fall make sure the order never comes from the tags.
        if (n % 2 == 1) std::reverse(input.tags.begin(), input.tags.end());
        const paired expected = reference_sort(input);
        paired actual = input;
        who.sort(actual.keys.data(), actual.tags.data(), n);
        ASSERT_EQ(actual.keys, expected.keys) << "n=" << n;
        ASSERT_EQ(actual.tags, expected.tags) << "n=" << n;
    }
}

INSTANTIATE_TEST_SUITE_P(table, sorts_match_reference,
                         ::testing::Combine(::testing::ValuesIn(contenders), ::testing::ValuesIn(input_shapes)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" + std::get<1>(param_info.param).name;
                         });

class sorts_at_full_size : public ::testing::TestWithParam<contender> {};

TEST_P(sorts_at_full_size, benchmark_data_and_full_range_keys)
{
    const contender& who = GetParam();
    SKIP_UNLESS_AVAILABLE(who.variant);
    for (const input_shape& what : {input_shapes[0], input_shapes[1]}) {
        const paired input = with_rising_tags(what.make(1280000));
        const paired expected = reference_sort(input);
        paired actual = input;
        who.sort(actual.keys.data(), actual.tags.data(), 1280000);
        ASSERT_EQ(actual.keys, expected.keys) << what.name;
        ASSERT_EQ(actual.tags, expected.tags) << what.name;
    }
}

INSTANTIATE_TEST_SUITE_P(table, sorts_at_full_size, ::testing::ValuesIn(contenders),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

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

    // Each evaluation of the key test is counted where it is made, so a
    // merge that tested twice a step, or skipped the test, would show here.
    // The plain entry's x86-64 assembly for the left-run steps (one compare
    // a step, read in its source) is not counted: the probed build takes
    // those steps in C++, and the other tests hold the assembly to the
    // reference sort.
    for (uint32_t n : {1u, 2u, 3u, 5u, 6u, 17u, 1000u, 4097u}) {
        for (const auto& what : input_shapes) {
            paired in = with_rising_tags(what.make(n));
            const paired expected = reference_sort(in);
            sort_probe probe;
            merge_sort_probed(in.keys.data(), in.tags.data(), n, probe);
            EXPECT_EQ(probe.key_comparisons, expected_merge_comparisons(n)) << what.name << " n=" << n;
            EXPECT_EQ(probe.merges.size(), n - 1u) << what.name << " n=" << n;
            EXPECT_EQ(in.keys, expected.keys) << what.name << " n=" << n;
            EXPECT_EQ(in.tags, expected.tags) << what.name << " n=" << n;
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

// Address space for `count` 32-bit words with only the words from `first`
// to `last` usable: the rest is reserved, never backed by memory, and any
// access to it faults. Empty where the address space is too small.
class sparse_words {
public:
    sparse_words(uint64_t count, uint64_t first, uint64_t last)
    {
        if (sizeof(void*) < 8) return;
        // In whole units of 64 KiB, a multiple of every page size here, so
        // the window never reaches past the reservation.
        const uint64_t unit = 65536;
        const uint64_t bytes = (count * 4 + unit - 1) / unit * unit;
        const uint64_t from = first * 4 / unit * unit;
        const uint64_t to = (last * 4 / unit + 1) * unit;
#if defined(_WIN32)
        void* base = VirtualAlloc(nullptr, static_cast<size_t>(bytes), MEM_RESERVE, PAGE_NOACCESS);
        if (base == nullptr) return;
        if (VirtualAlloc(static_cast<char*>(base) + from, static_cast<size_t>(to - from), MEM_COMMIT,
                         PAGE_READWRITE) == nullptr) {
            VirtualFree(base, 0, MEM_RELEASE);
            return;
        }
#else
        void* base = mmap(nullptr, static_cast<size_t>(bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
        if (base == MAP_FAILED) return;
        if (mprotect(static_cast<char*>(base) + from, static_cast<size_t>(to - from), PROT_READ | PROT_WRITE) != 0) {
            munmap(base, static_cast<size_t>(bytes));
            return;
        }
#endif
        base_ = static_cast<uint32_t*>(base);
        bytes_ = bytes;
    }
    ~sparse_words()
    {
        if (base_ == nullptr) return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, static_cast<size_t>(bytes_));
#endif
    }
    sparse_words(const sparse_words&) = delete;
    sparse_words& operator=(const sparse_words&) = delete;
    uint32_t* data() const { return base_; }

private:
    uint32_t* base_ = nullptr;
    uint64_t bytes_ = 0;
};

TEST(merge_sort_steps, ranges_at_indexes_beyond_2_pow_31)
{
    // A count of 2^31 + 9 or more gives such ranges; a midpoint taken from
    // the 32-bit sum lo + hi wraps there and sends the sort out of its range.
    const uint32_t n = 1000;
    for (const uint32_t lo : {0x80000000u, 0xFFFFFFFFu - (n - 1)}) {
        const uint32_t hi = lo + (n - 1);
        // Keys, tags, scratch keys and scratch tags: four arrays in one
        // reservation, n words apart, each indexed from the reservation's start.
        sparse_words memory(uint64_t{hi} + 1 + 3 * uint64_t{n}, lo, uint64_t{hi} + 3 * uint64_t{n});
        if (memory.data() == nullptr) GTEST_SKIP() << "no room to reserve 16 GB of address space";
        uint32_t* const keys = memory.data();
        uint32_t* const tags = keys + n;
        uint32_t* const scratch_keys = keys + 2 * size_t{n};
        uint32_t* const scratch_tags = keys + 3 * size_t{n};

        const paired input = with_rising_tags(input_shapes[0].make(n));
        const paired expected = reference_sort(input);
        std::copy(input.keys.begin(), input.keys.end(), keys + lo);
        std::copy(input.tags.begin(), input.tags.end(), tags + lo);
        sort_probe probe;
        merge_sort_range_probed(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
        EXPECT_TRUE(std::equal(expected.keys.begin(), expected.keys.end(), keys + lo)) << "lo=" << lo;
        EXPECT_TRUE(std::equal(expected.tags.begin(), expected.tags.end(), tags + lo)) << "lo=" << lo;
        EXPECT_EQ(probe.key_comparisons, expected_merge_comparisons(n)) << "lo=" << lo;
        ASSERT_EQ(probe.merges.size(), n - 1u) << "lo=" << lo;
        EXPECT_EQ(probe.merges.back().lo, lo);
        EXPECT_EQ(probe.merges.back().hi, hi);
    }
}

// The dolvane sort's own steps.

struct dolvane_shape_case {
    const char* name;
    keys_t keys;
    uint64_t passes;
    uint32_t max_level;
    uint32_t first_pivot;  // the upper of the two middle keys when even
};

TEST(dolvane_sort_steps, passes_and_nesting_of_small_shapes)
{
    const dolvane_shape_case cases[] = {
        {"two_falling", {2, 1}, 1, 1, 1},
        {"two_equal", {5, 5}, 1, 1, 5},
        {"three_ascending", {1, 2, 3}, 1, 1, 2},
        {"three_descending", {3, 2, 1}, 1, 1, 2},
        {"four_descending", {4, 3, 2, 1}, 2, 2, 2},
        {"five_mixed", {9, 7, 8, 6, 5}, 2, 2, 8},
        {"all_equal", keys_t(100, 9), 1, 1, 9},
        // Pivot 0 (offset 3): the greater block {1, 1, 1} takes a second pass.
        {"two_values", {0, 1, 1, 0, 1, 0}, 2, 2, 0},
        {"organ_pipe_k4", {0, 1, 2, 3, 3, 2, 1, 0}, 4, 4, 3},
    };
    for (const auto& c : cases) {
        paired in = with_rising_tags(c.keys);
        const paired expected = reference_sort(in);
        sort_probe probe;
        dolvane_sort_probed(in.keys.data(), in.tags.data(), static_cast<uint32_t>(in.keys.size()), probe);
        EXPECT_EQ(in.keys, expected.keys) << c.name;
        EXPECT_EQ(in.tags, expected.tags) << c.name;
        EXPECT_EQ(probe.passes.size(), c.passes) << c.name;
        EXPECT_EQ(probe.max_level, c.max_level) << c.name;
        ASSERT_FALSE(probe.passes.empty()) << c.name;
        EXPECT_EQ(probe.passes[0].pivot, c.first_pivot) << c.name;
    }
}

TEST(dolvane_sort_steps, distinct_sorted_keys_nest_log2_deep)
{
    for (uint32_t n : {8u, 1024u}) {
        uint32_t expected_level = 0;
        while ((2u << expected_level) <= n) ++expected_level;
        for (bool reversed : {false, true}) {
            paired in = with_rising_tags(input_shapes[reversed ? 3 : 2].make(n));
            const paired expected = reference_sort(in);
            sort_probe probe;
            dolvane_sort_probed(in.keys.data(), in.tags.data(), n, probe);
            EXPECT_EQ(probe.max_level, expected_level) << "n=" << n << " reversed=" << reversed;
            EXPECT_EQ(in.keys, expected.keys) << "n=" << n << " reversed=" << reversed;
            EXPECT_EQ(in.tags, expected.tags) << "n=" << n << " reversed=" << reversed;
        }
    }
}

TEST(dolvane_sort_steps, passes_nest_deep_but_the_stack_stays_logarithmic)
{
    keys_t organ_pipe(10000);
    for (uint32_t i = 0; i < 5000; ++i) organ_pipe[i] = organ_pipe[9999 - i] = i;
    const struct {
        const char* name;
        keys_t keys;
        size_t passes;
        uint32_t max_level;
    } cases[] = {
        // One block pending per pass: the loop alone bounds the stack.
        {"organ_pipe", organ_pipe, 5000, 5000},
        // Two pending per pass, two elements below and the rest above the
        // pivot: only taking the smaller block first bounds the stack.
        // 999 passes of 3000, 2997, ..., 6 elements, each with a pass of
        // its two-element block, then one of the last three.
        {"lopsided", lopsided_keys(3000), 1999, 1000},
    };
    for (const auto& c : cases) {
        const auto n = static_cast<uint32_t>(c.keys.size());
        paired in = with_rising_tags(c.keys);
        const paired expected = reference_sort(in);
        sort_probe probe;
        dolvane_sort_probed(in.keys.data(), in.tags.data(), n, probe);
        EXPECT_EQ(in.keys, expected.keys) << c.name;
        EXPECT_EQ(in.tags, expected.tags) << c.name;
        EXPECT_EQ(probe.passes.size(), c.passes) << c.name;
        EXPECT_EQ(probe.max_level, c.max_level) << c.name;
        uint32_t log2_n = 0;
        while ((2u << log2_n) <= n) ++log2_n;
        EXPECT_LE(probe.max_stack_depth, log2_n + 1) << c.name;
    }
}

TEST(dolvane_sort_steps, benchmark_data_takes_one_pass_per_key_value)
{
    const uint32_t n = 1280000;
    paired in{keys_t(n), keys_t(n)};
    fill_test_data_seeded(in.keys.data(), in.tags.data(), n, 1765000000u);
    const paired expected = reference_sort(in);
    sort_probe probe;
    dolvane_sort_probed(in.keys.data(), in.tags.data(), n, probe);
    EXPECT_EQ(in.keys, expected.keys);
    EXPECT_EQ(in.tags, expected.tags);
    EXPECT_EQ(probe.passes.size(), 32767u);
    EXPECT_GE(probe.max_level, 25u);
    EXPECT_LE(probe.max_level, 45u);
}

class dolvane_passes : public ::testing::TestWithParam<dolvane_variant> {};

// Each build's passes report the levels and recursion they run at: the
// probe's nesting and stack depth are the algorithm's, whichever code made
// the pass.
TEST_P(dolvane_passes, every_variant_takes_the_upper_middle_pivot_of_every_range_at_its_depth)
{
    const dolvane_variant variant = GetParam();
    if (!dolvane_variant_available(variant)) {
        GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(variant) << ": not tested here";
    }
    for (const auto& what : input_shapes) {
        for (uint32_t n : {6u, 97u, 1000u, 4097u}) {
            paired in = with_rising_tags(what.make(n));
            pass_depths deepest{};
            const pass_list expected = model_pass_set(in, &deepest);
            const paired expected_result = reference_sort(in);
            sort_probe probe;
            dolvane_sort_variant_probed(in.keys.data(), in.tags.data(), n, variant, probe);
            ASSERT_EQ(in.keys, expected_result.keys) << what.name << " n=" << n;
            ASSERT_EQ(in.tags, expected_result.tags) << what.name << " n=" << n;
            ASSERT_EQ(probed_pass_set(probe), expected) << what.name << " n=" << n;
            EXPECT_EQ(probe.max_level, deepest.level) << what.name << " n=" << n;
            EXPECT_EQ(probe.max_stack_depth, deepest.stack_depth) << what.name << " n=" << n;
        }
    }
}

// The ranges each build keeps in vector registers, where its arrays are long
// enough for its loads and stores: a build that lost its way there would
// still sort right, with the same passes, through the scalar short passes.
uint32_t longest_range_in_registers(dolvane_variant variant, uint32_t count)
{
    switch (variant) {
    case dolvane_variant::avx512: return 32;
    case dolvane_variant::avx2: return count >= 8 ? 16 : 0;
    case dolvane_variant::neon: return count >= 8 ? 8 : 0;
    default: return 0;
    }
}

enum class expect { no, yes, either };

// Whether a pass of the AVX2 build over up to 63 elements takes its short
// ranges' vector code: only where the arrays reach 8 slots past the short
// range it belongs to, which holds at most 63 elements to this pass's m, so
// ends at most 63 - m slots after it: surely where the arrays reach
// 63 - m + 8 past it, never where they do not reach 8 past it.
expect avx2_short_range(const sort_probe::pass& p, uint32_t count)
{
    const uint32_t m = p.hi - p.lo + 1;
    if (size_t{p.hi} + 9 > count) return expect::no;
    return size_t{p.hi} + (63 - m) + 9 <= count ? expect::yes : expect::either;
}

// Passes in registers: the AVX-512 and NEON builds' up to their longest, the
// AVX2 build's up to 16 where its short range's vector code takes them.
expect in_registers_pass(dolvane_variant build, const sort_probe::pass& p, uint32_t count)
{
    const uint32_t m = p.hi - p.lo + 1;
    if (m > longest_range_in_registers(build, count)) return expect::no;
    return build == dolvane_variant::avx2 ? avx2_short_range(p, count) : expect::yes;
}

// Passes in vectors with no loop: the AVX2 build's of 17 to 63 elements.
expect unrolled_pass(dolvane_variant build, const sort_probe::pass& p, uint32_t count)
{
    const uint32_t m = p.hi - p.lo + 1;
    if (build != dolvane_variant::avx2 || m < 17 || m > 63) return expect::no;
    return avx2_short_range(p, count);
}

TEST_P(dolvane_passes, short_ranges_go_to_the_registers_of_their_build)
{
    const dolvane_variant variant = GetParam();
    if (!dolvane_variant_available(variant)) {
        GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(variant) << ": not tested here";
    }
    const dolvane_variant build =
        variant == dolvane_variant::dispatched ? dolvane_dispatched_variant() : variant;
    size_t in_registers = 0, unrolled = 0;
    for (const auto& what : input_shapes) {
        for (uint32_t n : {2u, 7u, 8u, 9u, 17u, 33u, 97u, 1000u, 4097u}) {
            paired in = with_rising_tags(what.make(n));
            sort_probe probe;
            dolvane_sort_variant_probed(in.keys.data(), in.tags.data(), n, variant, probe);
            for (const auto& p : probe.passes) {
                const expect registers = in_registers_pass(build, p, n);
                if (registers != expect::either) {
                    ASSERT_EQ(p.in_registers, registers == expect::yes)
                        << what.name << " n=" << n << " pass " << p.lo << ".." << p.hi;
                }
                const expect want = unrolled_pass(build, p, n);
                if (want != expect::either) {
                    ASSERT_EQ(p.unrolled, want == expect::yes)
                        << what.name << " n=" << n << " pass " << p.lo << ".." << p.hi;
                }
                in_registers += p.in_registers;
                unrolled += p.unrolled;
            }
        }
    }
    if (longest_range_in_registers(build, 8) > 0) {
        EXPECT_GT(in_registers, 0u);
    }
    if (build == dolvane_variant::avx2) {
        EXPECT_GT(unrolled, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(variants, dolvane_passes, ::testing::ValuesIn(dolvane_variants),
                         [](const auto& param_info) { return std::string(dolvane_variant_name(param_info.param)); });

#if defined(DOLVANE_X86)
// A short range's passes with no loop span slots up to 8 past it: they take
// it exactly where the arrays reach that far.
TEST(dolvane_avx2_vector_passes, take_a_short_range_where_the_arrays_reach_8_slots_past_it)
{
    if (!dolvane_variant_available(dolvane_variant::avx2)) GTEST_SKIP() << "this CPU lacks AVX2: not tested here";
    for (uint32_t lo : {0u, 5u}) {
        for (uint32_t m = 17; m <= 63; ++m) {
            const uint32_t hi = lo + m - 1;
            for (uint32_t count : {hi + 8, hi + 9}) {
                words keys(count), tags(count), scratch_keys(count), scratch_tags(count);
                for (uint32_t i = 0; i < count; ++i) {
                    keys[i] = (i * 2654435761u) >> 20;
                    tags[i] = i;
                }
                sort_probe probe;
                dolvane_passes_variant_probed(keys.data(), tags.data(), scratch_keys.data(), scratch_tags.data(), count,
                                              lo, hi, dolvane_variant::avx2, probe);
                ASSERT_FALSE(probe.passes.empty());
                EXPECT_EQ(probe.passes[0].unrolled, count == hi + 9) << "lo=" << lo << " m=" << m << " count=" << count;
                for (uint32_t i = lo + 1; i <= hi; ++i) ASSERT_LE(keys[i - 1], keys[i]) << "m=" << m << " at " << i;
            }
        }
    }
}
#endif

TEST(dolvane_dispatch, takes_a_vector_build_wherever_the_cpu_has_one)
{
    const dolvane_variant chosen = dolvane_dispatched_variant();
    EXPECT_NE(chosen, dolvane_variant::dispatched);
    EXPECT_TRUE(dolvane_variant_available(chosen)) << dolvane_variant_name(chosen);
    bool any_vector = false;
    for (dolvane_variant v : {dolvane_variant::avx2, dolvane_variant::avx512, dolvane_variant::neon}) {
        any_vector = any_vector || dolvane_variant_available(v);
    }
    if (any_vector) {
        EXPECT_NE(chosen, dolvane_variant::scalar);
    }
#if defined(__aarch64__)
    // Every 64-bit ARM CPU has NEON.
    EXPECT_EQ(chosen, dolvane_variant::neon) << dolvane_variant_name(chosen);
#endif
}

}  // namespace
