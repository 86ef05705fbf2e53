// Every sort, every build of the dolvane passes, with guard words around each
// array it is given and each scratch array it allocates: a vector store that
// runs past a block's end lands inside a heap block, where AddressSanitizer
// cannot see it, but a changed guard word shows it.
//
// This program supplies its own allocate_words and release_words, so the
// linker takes them instead of the library's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "contenders.h"
#include "pass_model.h"
#include "reference.h"
#include "shapes.h"
#include "words.h"

namespace {

constexpr uint32_t guard_words = 16;
constexpr uint32_t guard = 0xDEADBEEFu;
constexpr uint32_t scratch_fill = 0xA5A5A5A5u;  // arbitrary starting contents

std::vector<std::string> scratch_faults;
size_t scratch_allocations = 0;
// While recording: what each array held when the sort released it, in the
// order released.
bool recording = false;
std::vector<std::vector<uint32_t>> released;

}  // namespace

// [count][guards][count words][guards]: the count lets release find the end.
uint32_t* allocate_words(uint32_t count)
{
    auto* block = static_cast<uint32_t*>(std::malloc((size_t{count} + 2 * guard_words + 1) * sizeof(uint32_t)));
    if (block == nullptr) std::abort();
    block[0] = count;
    for (uint32_t g = 0; g < guard_words; ++g) block[1 + g] = block[1 + guard_words + count + g] = guard;
    for (uint32_t x = 0; x < count; ++x) block[1 + guard_words + x] = scratch_fill;
    ++scratch_allocations;
    return block + 1 + guard_words;
}

void release_words(uint32_t* words_)
{
    if (words_ == nullptr) return;
    uint32_t* block = words_ - 1 - guard_words;
    const uint32_t count = block[0];
    for (uint32_t g = 0; g < guard_words; ++g) {
        if (block[1 + g] != guard || block[1 + guard_words + count + g] != guard) {
            scratch_faults.push_back("scratch of " + std::to_string(count) + " words: guard " + std::to_string(g));
        }
    }
    if (recording) released.emplace_back(words_, words_ + count);
    std::free(block);
}

namespace {

class guarded : public ::testing::TestWithParam<contender> {};

TEST_P(guarded, nothing_outside_the_arrays_changes)
{
    const contender& who = GetParam();
    if (!dolvane_variant_available(who.variant)) {
        GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(who.variant) << ": not tested here";
    }
    scratch_faults.clear();
    const size_t allocations_before = scratch_allocations;
    for (const auto& what : input_shapes) {
        for (uint32_t n : edge_counts()) {
            const paired input = with_rising_tags(what.make(n));
            const paired expected = reference_sort(input);
            // The caller's arrays sit between guard words; the words around
            // them stand for the elements outside the sorted range.
            words keys(n + 2 * guard_words, guard), tags(n + 2 * guard_words, guard);
            std::copy(input.keys.begin(), input.keys.end(), keys.begin() + guard_words);
            std::copy(input.tags.begin(), input.tags.end(), tags.begin() + guard_words);
            who.sort(keys.data() + guard_words, tags.data() + guard_words, n);
            for (uint32_t g = 0; g < guard_words; ++g) {
                ASSERT_EQ(keys[g], guard) << what.name << " n=" << n << " keys before, word " << g;
                ASSERT_EQ(tags[g], guard) << what.name << " n=" << n << " tags before, word " << g;
                ASSERT_EQ(keys[guard_words + n + g], guard) << what.name << " n=" << n << " keys after, word " << g;
                ASSERT_EQ(tags[guard_words + n + g], guard) << what.name << " n=" << n << " tags after, word " << g;
            }
            ASSERT_TRUE(std::equal(expected.keys.begin(), expected.keys.end(), keys.begin() + guard_words))
                << what.name << " n=" << n;
            ASSERT_TRUE(std::equal(expected.tags.begin(), expected.tags.end(), tags.begin() + guard_words))
                << what.name << " n=" << n;
            ASSERT_TRUE(scratch_faults.empty()) << what.name << " n=" << n << ": " << scratch_faults.front();
        }
    }
    // The scratch guards were really in place: the sorts allocated through us.
    EXPECT_GT(scratch_allocations, allocations_before);
}

INSTANTIATE_TEST_SUITE_P(table, guarded, ::testing::ValuesIn(contenders),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class dolvane_scratch : public ::testing::TestWithParam<dolvane_variant> {};

// A pass that skipped its writes into the scratch pair would still sort
// right wherever no later pass reads them back: what the scratch pair holds
// when the sort releases it shows every such write.
TEST_P(dolvane_scratch, holds_what_every_pass_wrote_into_it)
{
    const dolvane_variant variant = GetParam();
    if (!dolvane_variant_available(variant)) {
        GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(variant) << ": not tested here";
    }
    for (const auto& what : input_shapes) {
        for (uint32_t n : edge_counts()) {
            if (n < 2) continue;  // no scratch at all
            paired model = with_rising_tags(what.make(n));
            paired actual = model;
            paired model_scratch{words(n, scratch_fill), words(n, scratch_fill)};
            pass_list passes;
            model_passes(model, model_scratch, 0, n - 1, true, passes);
            released.clear();
            recording = true;
            dolvane_sort_variant(actual.keys.data(), actual.tags.data(), n, variant);
            recording = false;
            ASSERT_EQ(actual.keys, model.keys) << what.name << " n=" << n;
            ASSERT_EQ(actual.tags, model.tags) << what.name << " n=" << n;
            // Released tags first, then keys.
            ASSERT_EQ(released.size(), 2u) << what.name << " n=" << n;
            ASSERT_EQ(released[1], model_scratch.keys) << what.name << " n=" << n << ": scratch keys";
            ASSERT_EQ(released[0], model_scratch.tags) << what.name << " n=" << n << ": scratch tags";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(variants, dolvane_scratch, ::testing::ValuesIn(dolvane_variants),
                         [](const auto& param_info) { return std::string(dolvane_variant_name(param_info.param)); });

}  // namespace
