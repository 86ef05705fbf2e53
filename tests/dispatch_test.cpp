// Which build of the dolvane passes the plain dolvane_sort runs: the best the
// CPU offers. This program supplies its own vector builds (dolvane::split_avx512
// and split_avx2, or split_neon), so the linker takes them instead of the
// library's; each notes that it ran and does the work with the scalar build.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dolvane_split.h"
#include "dolvane_variants.h"
#include "reference.h"
#include "shapes.h"

namespace {

struct split_call {
    std::string build;
    size_t lo, hi;
};
std::vector<split_call> vector_splits;

}  // namespace

#if defined(DOLVANE_X86)
namespace dolvane {

class_counts split_avx512(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    vector_splits.push_back({"avx512", lo, hi});
    return split_scalar(src, dst, lo, hi, pivot);
}

class_counts split_avx2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    vector_splits.push_back({"avx2", lo, hi});
    return split_scalar(src, dst, lo, hi, pivot);
}

}  // namespace dolvane
#endif

#if defined(DOLVANE_NEON)
namespace dolvane {

class_counts split_neon(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot)
{
    vector_splits.push_back({"neon", lo, hi});
    return split_scalar(src, dst, lo, hi, pivot);
}

}  // namespace dolvane
#endif

namespace {

// Asked of the CPU here, not through the sort's own test of it.
std::string best_build_of_this_cpu()
{
#if defined(DOLVANE_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return "avx512";
    if (__builtin_cpu_supports("avx2")) return "avx2";
#endif
#if defined(DOLVANE_NEON)
    return "neon";  // every 64-bit ARM CPU has it
#endif
    return "scalar";
}

// How many passes took each of this program's stand-ins.
std::string splits_seen()
{
    std::string seen;
    for (const char* build : {"avx512", "avx2", "neon"}) {
        size_t passes = 0;
        for (const split_call& c : vector_splits) passes += c.build == build;
        if (passes > 0) seen += (seen.empty() ? "" : ", ") + std::string(build) + " " + std::to_string(passes);
    }
    return seen;
}

TEST(dispatch, dolvane_sort_runs_the_best_build_the_cpu_has)
{
    const std::string best = best_build_of_this_cpu();
    // Far above the count where the vector builds take over.
    const uint32_t n = 100000;
    static_assert(n > 64 * (dolvane_scalar_short_max + 1), "ranges this large take the vector passes");
    const paired input = with_rising_tags(input_shapes[0].make(n));
    const paired expected = reference_sort(input);
    paired actual = input;
    vector_splits.clear();
    dolvane_sort(actual.keys.data(), actual.tags.data(), n);
    EXPECT_EQ(actual.keys, expected.keys);
    EXPECT_EQ(actual.tags, expected.tags);

    const std::string seen = splits_seen();
    if (best == "scalar") {
        EXPECT_TRUE(vector_splits.empty()) << "this CPU has no vector build, yet passes took one: " << seen;
        return;
    }
    // The whole range's pass, and every other one that took a vector
    // build, took the best.
    ASSERT_FALSE(vector_splits.empty()) << "the top pass of " << n << " elements took no vector build, not " << best;
    EXPECT_EQ(vector_splits.front().lo, 0u);
    EXPECT_EQ(vector_splits.front().hi, n - 1);
    for (const split_call& c : vector_splits) {
        ASSERT_EQ(c.build, best) << "this CPU's best build is " << best << "; passes that took each: " << seen;
    }
}

TEST(dispatch, each_vector_build_asked_for_by_name_comes_through_the_stand_ins)
{
    // Shows that the seam above is live: every vector build the CPU has
    // reaches this program's definition of it.
    size_t builds_tried = 0;
    for (dolvane_variant v : {dolvane_variant::avx2, dolvane_variant::avx512, dolvane_variant::neon}) {
        if (!dolvane_variant_available(v)) continue;
        ++builds_tried;
        paired in = with_rising_tags(input_shapes[0].make(4096));
        vector_splits.clear();
        dolvane_sort_variant(in.keys.data(), in.tags.data(), 4096, v);
        ASSERT_FALSE(vector_splits.empty()) << dolvane_variant_name(v);
        for (const split_call& c : vector_splits) EXPECT_EQ(c.build, dolvane_variant_name(v));
    }
    if (builds_tried == 0) GTEST_SKIP() << "this CPU has no vector build of the passes";
}

}  // namespace
