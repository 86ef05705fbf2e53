// The allocation layer's keeping of released arrays, for heaps that hand
// large blocks back to the system: a kept array is never handed out while
// in use, and what is not kept, or no longer, goes back to the heap. What
// the heap holds is glibc's own count of the bytes in use.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "words.h"

namespace {

size_t heap_bytes_in_use()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Six arrays at once, as a run holds at its peak, and one more than that.
TEST(kept_words, an_array_is_never_handed_out_while_in_use)
{
    constexpr uint32_t largest = 4096;
    keep_released_words(size_t{largest} * sizeof(uint32_t));
    std::vector<uint32_t*> warmed;
    for (int k = 0; k < 6; ++k) warmed.push_back(allocate_words(largest));
    for (uint32_t* words : warmed) release_words(words);

    const uint32_t counts[] = {largest, 1, 2000, 0, largest, 17, largest};
    std::vector<uint32_t*> held;
    for (const uint32_t count : counts) {
        uint32_t* words = allocate_words(count);
        const uint32_t mark = static_cast<uint32_t>(held.size()) + 1;
        for (uint32_t w = 0; w < (count != 0 ? count : 1); ++w) words[w] = mark;
        held.push_back(words);
    }
    EXPECT_EQ(std::set<uint32_t*>(held.begin(), held.end()).size(), held.size());
    // The first six come from the kept arrays; the seventh cannot.
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_NE(std::find(warmed.begin(), warmed.end(), held[k]), warmed.end()) << "request " << k;
    }
    for (size_t k = 0; k < held.size(); ++k) {
        const uint32_t count = counts[k] != 0 ? counts[k] : 1;
        for (uint32_t w = 0; w < count; ++w) {
            ASSERT_EQ(held[k][w], k + 1) << "request " << k << " (" << counts[k] << " words), word " << w;
        }
    }
    for (uint32_t* words : held) release_words(words);
    free_kept_words();
}

// More arrays at once than the layer has slots for: the ones it cannot
// keep are plain heap arrays, and none of the kept ones is freed or handed
// out again while it is in use.
TEST(kept_words, holding_more_arrays_than_slots_frees_none_in_use)
{
    constexpr uint32_t count = 64;
    constexpr size_t held_at_once = 12;
    keep_released_words(4096 * sizeof(uint32_t));
    std::vector<uint32_t*> held;
    for (size_t k = 0; k < held_at_once; ++k) {
        uint32_t* words = allocate_words(count);
        std::fill(words, words + count, static_cast<uint32_t>(k + 1));
        held.push_back(words);
    }
    // The heap's next arrays of that size: a freed one would come back here.
    std::vector<uint32_t*> more;
    for (size_t k = 0; k < 4; ++k) {
        more.push_back(allocate_words(count));
        std::fill(more.back(), more.back() + count, 0u);
    }
    std::set<uint32_t*> distinct(held.begin(), held.end());
    distinct.insert(more.begin(), more.end());
    EXPECT_EQ(distinct.size(), held.size() + more.size());
    for (size_t k = 0; k < held.size(); ++k) {
        for (uint32_t w = 0; w < count; ++w) {
            ASSERT_EQ(held[k][w], k + 1) << "array " << k << ", word " << w;
        }
    }
    for (uint32_t* words : more) release_words(words);
    for (uint32_t* words : held) release_words(words);
    free_kept_words();
}

// Which idle kept array a request gets: the smallest that holds it, and none
// that is too small.
struct fit_case {
    const char* name;
    uint32_t request;  // words
    int expected;      // index into the kept arrays, or -1 for none of them
};

class kept_words_fit : public ::testing::TestWithParam<fit_case> {};

TEST_P(kept_words_fit, takes_the_smallest_idle_array_that_holds_the_request)
{
    const fit_case& c = GetParam();
    const uint32_t kept_counts[] = {1000, 3000, 2000};
    keep_released_words(4096 * sizeof(uint32_t));
    std::vector<uint32_t*> kept;
    for (const uint32_t count : kept_counts) kept.push_back(allocate_words(count));
    for (uint32_t* words : kept) release_words(words);

    uint32_t* words = allocate_words(c.request);
    if (c.expected < 0) {
        EXPECT_EQ(std::find(kept.begin(), kept.end(), words), kept.end()) << "an idle array too small was handed out";
    } else {
        EXPECT_EQ(words, kept[static_cast<size_t>(c.expected)])
            << "not the array of " << kept_counts[c.expected] << " words";
    }
    // Written only where it is the array it should be: one too small would
    // overflow.
    if (!HasFailure()) std::fill(words, words + c.request, 1u);
    release_words(words);
    free_kept_words();
}

const fit_case fit_cases[] = {
    {"below_the_smallest", 10, 0},
    {"exactly_the_smallest", 1000, 0},
    {"between_the_smallest_and_the_middle", 1001, 2},
    {"exactly_the_middle", 2000, 2},
    {"between_the_middle_and_the_largest", 2500, 1},
    {"above_the_largest", 3001, -1},
};

INSTANTIATE_TEST_SUITE_P(cases, kept_words_fit, ::testing::ValuesIn(fit_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct keeping_case {
    const char* name;
    uint32_t largest;     // keep arrays of up to this many words; 0: keep none
    uint32_t count;       // the array's words
    bool stop_in_use;     // free_kept_words while the array is in use
    bool kept;            // still held by the layer after its release
};

class kept_words_held : public ::testing::TestWithParam<keeping_case> {};

TEST_P(kept_words_held, released_arrays_stay_only_while_kept)
{
    const keeping_case& c = GetParam();
    const size_t bytes = size_t{c.count} * sizeof(uint32_t);
    const size_t before = heap_bytes_in_use();
    if (c.largest != 0) keep_released_words(size_t{c.largest} * sizeof(uint32_t));
    uint32_t* words = allocate_words(c.count);
    words[0] = words[c.count - 1] = 1;
    if (c.stop_in_use) free_kept_words();
    release_words(words);
    const size_t released = heap_bytes_in_use();
    free_kept_words();
    const size_t stopped = heap_bytes_in_use();

    if (c.kept) {
        EXPECT_GE(released, before + bytes) << "the released array was not kept";
    } else {
        EXPECT_LT(released, before + bytes / 2) << "the released array stayed on the heap";
    }
    EXPECT_LT(stopped, before + bytes / 2) << "free_kept_words left the array on the heap";
}

const keeping_case keeping_cases[] = {
    {"not_keeping", 0, 256 * 1024, false, false},
    {"largest_kept", 256 * 1024, 256 * 1024, false, true},
    {"smaller_kept", 256 * 1024, 64 * 1024, false, true},
    {"larger_freed", 256 * 1024, 512 * 1024, false, false},
    {"stopped_while_in_use", 256 * 1024, 256 * 1024, true, false},
};

INSTANTIATE_TEST_SUITE_P(cases, kept_words_held, ::testing::ValuesIn(keeping_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
