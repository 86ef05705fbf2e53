// The dolvane sort's x86 vector builds, compiled once more with every vector
// load and store checked against the arrays (span_checked.h): whole sorts,
// and the passes over every range that ends 0 to 9 slots before the arrays'
// end, each short length among them. Each load or store must lie inside one
// array (or one of the passes' lane tables, or the stack), and no slot
// outside the sorted range may change.
//
// This program supplies its own allocate_words and release_words, which
// make the scratch arrays known to the check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dolvane_variants.h"
#include "reference.h"
#include "shapes.h"
#include "words.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "dolvane_avx2_lanes.h"

namespace {

struct region {
    uintptr_t first, end;  // byte addresses
};
std::vector<region> regions;
size_t strays = 0;
size_t checks = 0;  // every span checked, strays or not
std::string first_stray;
uintptr_t stack_top = 0;  // an address in the test's frame: the passes' frames lie below it

// By address: g++ takes a pointer argument for one the callee may read, and
// a fresh array's words are not yet written.
void add_region(uintptr_t first, size_t bytes)
{
    regions.push_back({first, first + bytes});
}

template <class T>
void add_region(const T* first, size_t bytes)
{
    add_region(reinterpret_cast<uintptr_t>(first), bytes);
}

void remove_region(const void* first)
{
    for (size_t r = 0; r < regions.size(); ++r) {
        if (regions[r].first == reinterpret_cast<uintptr_t>(first)) {
            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(r));
            return;
        }
    }
}

// The arrays of the test at hand: none but the lane tables.
void reset_regions()
{
    regions.clear();
    add_region(&dolvane::avx2::compress_lanes, sizeof dolvane::avx2::compress_lanes);
    add_region(dolvane::avx2::lane_edges, sizeof dolvane::avx2::lane_edges);
    add_region(dolvane::avx2::lane_cycle, sizeof dolvane::avx2::lane_cycle);
    strays = 0;
    first_stray.clear();
}

}  // namespace

void span_check(const void* at, size_t bytes)
{
    ++checks;
    const auto first = reinterpret_cast<uintptr_t>(at);
    for (const region& r : regions) {
        if (first >= r.first && first + bytes <= r.end) return;
    }
    // A buffer of the passes' own, in a frame below the test's.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (first >= here && first + bytes <= stack_top) return;
    if (strays++ == 0) {
        first_stray = std::to_string(bytes) + " bytes at " + std::to_string(first);
        for (const region& r : regions) {
            if (first + bytes > r.first && first < r.end + 64) {
                first_stray += ", from byte " + std::to_string(static_cast<intptr_t>(first - r.first)) +
                               " of an array of " + std::to_string(r.end - r.first);
            }
        }
    }
}

uint32_t* allocate_words(uint32_t count)
{
    const size_t bytes = (count != 0 ? size_t{count} : 1) * sizeof(uint32_t);
    auto* words_ = static_cast<uint32_t*>(std::malloc(bytes));
    if (words_ == nullptr) std::abort();
    add_region(reinterpret_cast<uintptr_t>(words_), bytes);
    return words_;
}

void release_words(uint32_t* words_)
{
    remove_region(words_);
    std::free(words_);
}

namespace {

const dolvane_variant checked_variants[] = {dolvane_variant::avx2, dolvane_variant::avx512};

class span_checked_passes : public ::testing::TestWithParam<dolvane_variant> {
protected:
    void SetUp() override
    {
        if (!dolvane_variant_available(GetParam())) {
            GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(GetParam()) << ": not tested here";
        }
        reset_regions();
    }
};

TEST_P(span_checked_passes, whole_sorts_stay_inside_their_arrays)
{
    stack_top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    std::vector<uint32_t> counts = edge_counts();
    // The AVX2 long passes' steps without room checks start at 2,048.
    for (uint32_t n : {2047u, 2048u, 2049u, 2055u, 4103u, 20000u}) counts.push_back(n);
    const size_t checks_before = checks;
    for (const auto& what : input_shapes) {
        for (uint32_t n : counts) {
            paired data = with_rising_tags(what.make(n));
            const paired expected = reference_sort(data);
            reset_regions();
            add_region(data.keys.data(), n * sizeof(uint32_t));
            add_region(data.tags.data(), n * sizeof(uint32_t));
            dolvane_sort_variant(data.keys.data(), data.tags.data(), n, GetParam());
            ASSERT_EQ(strays, 0u) << what.name << " n=" << n << ": first " << first_stray;
            ASSERT_EQ(data.keys, expected.keys) << what.name << " n=" << n;
            ASSERT_EQ(data.tags, expected.tags) << what.name << " n=" << n;
        }
    }
    // The sorts' loads and stores came through the check: the build was
    // really compiled with it.
    EXPECT_GT(checks - checks_before, counts.size());
}

struct range_shape {
    const char* name;
    uint32_t (*key)(uint32_t i, uint32_t random);
};

const range_shape range_shapes[] = {
    {"random", [](uint32_t, uint32_t random) { return random % 40; }},
    {"all_equal", [](uint32_t, uint32_t) { return 7u; }},
    {"two_values", [](uint32_t, uint32_t random) { return random % 2; }},
    {"around_the_sign_bit", [](uint32_t, uint32_t random) { return 0x7FFFFFFEu + random % 4; }},
    {"rising", [](uint32_t i, uint32_t) { return i; }},
    {"falling", [](uint32_t i, uint32_t) { return 1000u - i; }},
};

// The passes over one range of a larger array, the range ending past slots
// 0 to 9 of it: the short ranges' passes in registers and in vectors, and
// the long ranges' block ends, where the arrays end. Every word outside the
// range, in the caller's pair and the scratch pair, must stay as it was.
TEST_P(span_checked_passes, passes_over_ranges_near_the_arrays_end_stay_inside_them)
{
    stack_top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    constexpr uint32_t outside = 0xDEADBEEFu;
    std::mt19937 rng(12345);
    for (const range_shape& shape : range_shapes) {
        for (uint32_t lo : {0u, 3u}) {
            for (uint32_t m = 2; m <= 140; ++m) {
                for (uint32_t past = 0; past <= 9; ++past) {
                    const uint32_t hi = lo + m - 1;
                    const uint32_t count = hi + 1 + past;
                    words keys(count, outside), tags(count, outside), scratch_keys(count, outside),
                        scratch_tags(count, outside);
                    paired range;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        keys[i] = shape.key(i - lo, static_cast<uint32_t>(rng()));
                        tags[i] = i;
                        range.keys.push_back(keys[i]);
                        range.tags.push_back(i);
                    }
                    const paired expected = reference_sort(range);
                    reset_regions();
                    for (const words* a : {&keys, &tags, &scratch_keys, &scratch_tags}) {
                        add_region(a->data(), count * sizeof(uint32_t));
                    }
                    dolvane_passes_variant(keys.data(), tags.data(), scratch_keys.data(), scratch_tags.data(), count,
                                           lo, hi, GetParam());
                    const std::string where = std::string(shape.name) + " lo=" + std::to_string(lo) +
                                              " m=" + std::to_string(m) + " past=" + std::to_string(past);
                    ASSERT_EQ(strays, 0u) << where << ": first " << first_stray;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        ASSERT_EQ(keys[i], expected.keys[i - lo]) << where << " at " << i;
                        ASSERT_EQ(tags[i], expected.tags[i - lo]) << where << " at " << i;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        if (i >= lo && i <= hi) continue;
                        for (const words* a : {&keys, &tags, &scratch_keys, &scratch_tags}) {
                            ASSERT_EQ((*a)[i], outside) << where << ": slot " << i << " outside the range written";
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(variants, span_checked_passes, ::testing::ValuesIn(checked_variants),
                         [](const auto& param_info) { return std::string(dolvane_variant_name(param_info.param)); });

// An AVX2 store through this program's own span-checked intrinsics, its
// mask empty so that it writes nothing wherever it points.
__attribute__((target("avx2"))) void empty_store(uint32_t* at)
{
    _mm256_maskstore_epi32(reinterpret_cast<int*>(at), _mm256_setzero_si256(), _mm256_setzero_si256());
}

// The check sees what it is for: a store that spans one slot past an array,
// and none that stays inside it.
TEST(span_check, counts_a_store_past_the_array_but_none_inside_it)
{
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this CPU lacks AVX2: not tested here";
    reset_regions();
    words a(16, 0);
    add_region(a.data(), a.size() * sizeof(uint32_t));
    empty_store(a.data() + 8);
    EXPECT_EQ(strays, 0u);
    empty_store(a.data() + 9);
    EXPECT_EQ(strays, 1u);
}

}  // namespace
#endif
