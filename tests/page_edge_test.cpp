// Every sort, every build of the dolvane passes, with each array it is given
// and each scratch array it allocates flush against a page that may not be
// touched: a vector load or store whose lanes run past the array (or before
// it) faults here, even where it would only read or rewrite harmless heap
// words elsewhere.
//
// This program supplies its own allocate_words and release_words, so the
// linker takes them instead of the library's.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "contenders.h"
#include "reference.h"
#include "shapes.h"
#include "words.h"

namespace {

// Which end of each array touches its forbidden page.
enum class flush { end, start };
flush placement = flush::end;

struct mapping {
    uint32_t* words;
    void* base;
    size_t bytes;
};
std::vector<mapping> mappings;

size_t page_bytes()
{
    static const auto bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

// count words between two pages that may not be read or written, one of
// them directly after the last word (flush::end) or before the first.
uint32_t* map_words(uint32_t count)
{
    const size_t page = page_bytes();
    const size_t data = (size_t{count} * sizeof(uint32_t) + page - 1) / page * page;
    const size_t bytes = data + 2 * page;
    void* base = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    char* first_page = static_cast<char*>(base) + page;
    if (data != 0 && mprotect(first_page, data, PROT_READ | PROT_WRITE) != 0) std::abort();
    char* at = placement == flush::start ? first_page : first_page + data - size_t{count} * sizeof(uint32_t);
    auto* words_ = reinterpret_cast<uint32_t*>(at);
    mappings.push_back({words_, base, bytes});
    return words_;
}

void unmap_words(uint32_t* words_)
{
    const auto m = std::find_if(mappings.begin(), mappings.end(), [&](const mapping& x) { return x.words == words_; });
    if (m == mappings.end()) std::abort();
    munmap(m->base, m->bytes);
    mappings.erase(m);
}

size_t scratch_allocations = 0;

}  // namespace

uint32_t* allocate_words(uint32_t count)
{
    ++scratch_allocations;
    return map_words(count);
}

void release_words(uint32_t* words_)
{
    if (words_ != nullptr) unmap_words(words_);
}

namespace {

class page_edges : public ::testing::TestWithParam<contender> {};

TEST_P(page_edges, no_access_beyond_either_end_of_any_array)
{
    const contender& who = GetParam();
    if (!dolvane_variant_available(who.variant)) {
        GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(who.variant) << ": not tested here";
    }
    const size_t allocations_before = scratch_allocations;
    for (const flush where : {flush::end, flush::start}) {
        placement = where;
        for (const auto& what : input_shapes) {
            for (uint32_t n : edge_counts()) {
                const paired input = with_rising_tags(what.make(n));
                const paired expected = reference_sort(input);
                uint32_t* keys = map_words(n);
                uint32_t* tags = map_words(n);
                std::copy(input.keys.begin(), input.keys.end(), keys);
                std::copy(input.tags.begin(), input.tags.end(), tags);
                // A stray access ends the process here with SIGSEGV.
                who.sort(keys, tags, n);
                const bool same = std::equal(expected.keys.begin(), expected.keys.end(), keys) &&
                                  std::equal(expected.tags.begin(), expected.tags.end(), tags);
                unmap_words(keys);
                unmap_words(tags);
                ASSERT_TRUE(same) << what.name << " n=" << n;
            }
        }
    }
    // The scratch arrays were really placed by us.
    EXPECT_GT(scratch_allocations, allocations_before);
}

INSTANTIATE_TEST_SUITE_P(table, page_edges, ::testing::ValuesIn(contenders),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
