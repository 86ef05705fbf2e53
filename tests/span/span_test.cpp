// The dolvane sort's x86 vector builds, compiled once more with every vector
// load and store checked against the arrays (span_checked.h): whole sorts,
// the passes over every range that starts at slot 0, 3 or 8 and ends 0 to 9
// slots before the arrays' end, each short length among them, and the single
// passes over one range: the AVX2 long pass and pass in vectors, the AVX-512
// long pass. Each load or store must lie inside one array (or one of the
// passes' lane tables, or the stack), and no slot outside the sorted range
// may change. Over one range, each must also lie in the window of slots
// around it that the call's contract gives, and some store must reach each
// end of that window: a store one slot further, or a window documented wider
// than the code reaches, fails.
//
// This program supplies its own allocate_words and release_words, which
// make the scratch arrays known to the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "dolvane_variants.h"
#include "reference.h"
#include "shapes.h"
#include "words.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "dolvane_avx2_lanes.h"
#include "dolvane_split.h"
#include "dolvane_vectors_avx2.h"

namespace {

struct region {
    uintptr_t first, end;  // byte addresses
};
std::vector<region> regions;
size_t strays = 0;
size_t checks = 0;  // every span checked, strays or not
std::string first_stray;
uintptr_t stack_top = 0;  // an address in the test's frame: the passes' frames lie below it

// How far past its range lo..hi a call may load and store, in slots before
// lo and after hi, in each array it is given (where the array holds them).
struct reach {
    uint32_t before, after;
};

// The call under test over one range: while on, every access to one of its
// arrays must lie in the window, clipped to the array, and the furthest any
// store reached on either side of the range is kept.
struct window_check {
    bool on = false;
    std::vector<region> arrays;
    uint32_t lo = 0, hi = 0;
    reach allowed{};
    size_t outside = 0;
    std::string first_outside;
    reach stored{};
};
window_check window;

void check_window(uintptr_t first, size_t bytes, bool store)
{
    for (const region& r : window.arrays) {
        if (first >= r.end || first + bytes <= r.first) continue;
        // The slots of this array the access spans, counted on past either
        // of its ends.
        const auto slot = [&](uintptr_t byte) -> int64_t {
            return static_cast<intptr_t>(byte - r.first) / static_cast<intptr_t>(sizeof(uint32_t));
        };
        const int64_t from = slot(first), to = slot(first + bytes - 1);
        const int64_t lo = window.lo, hi = window.hi;
        const int64_t window_first = std::max(lo - int64_t{window.allowed.before}, int64_t{0});
        const int64_t window_last = std::min(hi + int64_t{window.allowed.after}, slot(r.end - 1));
        const bool inside = from >= window_first && to <= window_last;
        if (!inside && window.outside++ == 0) {
            window.first_outside = std::string(store ? "store" : "load") + " of slots " + std::to_string(from) +
                                   ".." + std::to_string(to) + " of an array of " +
                                   std::to_string((r.end - r.first) / sizeof(uint32_t));
        }
        if (store && from < lo) window.stored.before = std::max(window.stored.before, static_cast<uint32_t>(lo - from));
        if (store && to > hi) window.stored.after = std::max(window.stored.after, static_cast<uint32_t>(to - hi));
    }
}

// From now on, every access to these arrays is held to the slots allowed
// around lo..hi.
void watch_window(std::initializer_list<const words*> arrays, uint32_t lo, uint32_t hi, reach allowed)
{
    window.on = true;
    window.arrays.clear();
    for (const words* a : arrays) {
        const auto first = reinterpret_cast<uintptr_t>(a->data());
        window.arrays.push_back({first, first + a->size() * sizeof(uint32_t)});
    }
    window.lo = lo;
    window.hi = hi;
    window.allowed = allowed;
    window.outside = 0;
    window.first_outside.clear();
    window.stored = {};
}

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
    window.on = false;
}

}  // namespace

void span_check(const void* at, size_t bytes, bool store)
{
    ++checks;
    const auto first = reinterpret_cast<uintptr_t>(at);
    if (window.on) check_window(first, bytes, store);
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

// Each build's passes over lo..hi, and how far past the range they may reach
// (dolvane_passes_variant in dolvane_variants.h).
struct checked_variant {
    dolvane_variant variant;
    reach passes;
};

const checked_variant checked_variants[] = {{dolvane_variant::avx2, {7, 8}}, {dolvane_variant::avx512, {0, 0}}};

void PrintTo(const checked_variant& v, std::ostream* out)
{
    *out << dolvane_variant_name(v.variant);
}

class span_checked_passes : public ::testing::TestWithParam<checked_variant> {
protected:
    void SetUp() override
    {
        if (!dolvane_variant_available(GetParam().variant)) {
            GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(GetParam().variant) << ": not tested here";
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
            dolvane_sort_variant(data.keys.data(), data.tags.data(), n, GetParam().variant);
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
    // A less block of one at the range's start: the AVX2 long pass's window
    // for it begins 7 slots before the range.
    {"one_below_the_rest", [](uint32_t i, uint32_t) { return i == 0 ? 0u : 1u; }},
};

// The words around a range: each slot of each array its own, so that one put
// back into the wrong slot or array shows.
uint32_t outside_word(uint32_t array, uint32_t slot)
{
    return 0xDEAD0000u + (array << 12) + slot;
}

// Where a range lies in the arrays of the tests over one range: from slot 8
// one slot lies before the AVX2 passes' window.
const uint32_t range_starts[] = {0, 3, 8};

// The passes over one range of a larger array, the range starting at slot 0,
// 3 or 8 and ending past slots 0 to 9 of it: the short ranges' passes in
// registers and in vectors, and the long ranges' block ends, where the
// arrays begin and end. Every word outside the range, in the caller's pair
// and the scratch pair, must stay as it was; every load and store must lie
// in the variant's window around the range, and some store must reach each
// end of it.
TEST_P(span_checked_passes, passes_over_ranges_near_the_arrays_end_stay_inside_them)
{
    stack_top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const reach allowed = GetParam().passes;
    reach widest{};
    std::mt19937 rng(12345);
    for (const range_shape& shape : range_shapes) {
        for (uint32_t lo : range_starts) {
            for (uint32_t m = 2; m <= 140; ++m) {
                for (uint32_t past = 0; past <= 9; ++past) {
                    const uint32_t hi = lo + m - 1;
                    const uint32_t count = hi + 1 + past;
                    words keys(count), tags(count), scratch_keys(count), scratch_tags(count);
                    words* const arrays[] = {&keys, &tags, &scratch_keys, &scratch_tags};
                    for (uint32_t a = 0; a < 4; ++a) {
                        for (uint32_t i = 0; i < count; ++i) (*arrays[a])[i] = outside_word(a, i);
                    }
                    paired range;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        keys[i] = shape.key(i - lo, static_cast<uint32_t>(rng()));
                        tags[i] = i;
                        range.keys.push_back(keys[i]);
                        range.tags.push_back(i);
                    }
                    const paired expected = reference_sort(range);
                    reset_regions();
                    for (const words* a : arrays) add_region(a->data(), count * sizeof(uint32_t));
                    watch_window({&keys, &tags, &scratch_keys, &scratch_tags}, lo, hi, allowed);
                    dolvane_passes_variant(keys.data(), tags.data(), scratch_keys.data(), scratch_tags.data(), count,
                                           lo, hi, GetParam().variant);
                    window.on = false;
                    const std::string where = std::string(shape.name) + " lo=" + std::to_string(lo) +
                                              " m=" + std::to_string(m) + " past=" + std::to_string(past);
                    ASSERT_EQ(window.outside, 0u) << where << ": first " << window.first_outside;
                    ASSERT_EQ(strays, 0u) << where << ": first " << first_stray;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        ASSERT_EQ(keys[i], expected.keys[i - lo]) << where << " at " << i;
                        ASSERT_EQ(tags[i], expected.tags[i - lo]) << where << " at " << i;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        if (i >= lo && i <= hi) continue;
                        for (uint32_t a = 0; a < 4; ++a) {
                            ASSERT_EQ((*arrays[a])[i], outside_word(a, i))
                                << where << ": slot " << i << " of array " << a << " outside the range changed";
                        }
                    }
                    widest.before = std::max(widest.before, window.stored.before);
                    widest.after = std::max(widest.after, window.stored.after);
                }
            }
        }
    }
    // The window is no wider than the passes reach.
    EXPECT_EQ(widest.before, allowed.before);
    EXPECT_EQ(widest.after, allowed.after);
}

INSTANTIATE_TEST_SUITE_P(variants, span_checked_passes, ::testing::ValuesIn(checked_variants),
                         [](const auto& param_info) {
                             return std::string(dolvane_variant_name(param_info.param.variant));
                         });

using dolvane::class_counts;
using dolvane::pair_arrays;

// One pass over lo..hi of src into dst around pivot.
using pass_call = class_counts (*)(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, uint32_t pivot);

class_counts split_avx2_over(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, uint32_t pivot)
{
    return dolvane::split_avx2(src, dst, lo, hi, pivot);
}

class_counts split_avx512_over(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi, uint32_t pivot)
{
    return dolvane::split_avx512(src, dst, lo, hi, pivot);
}

// With the vectors vector_passes_17_63 gives a range of 17 to 63.
DOLVANE_AVX2 class_counts pass_in_vectors_over(pair_arrays src, pair_arrays dst, uint32_t lo, uint32_t hi,
                                               uint32_t pivot)
{
    using dolvane::avx2::pass_in_vectors;
    uint32_t l, e, g;
    switch ((hi - lo + 8) / 8) {
    case 3: pass_in_vectors<3>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    case 4: pass_in_vectors<4>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    case 5: pass_in_vectors<5>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    case 6: pass_in_vectors<6>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    case 7: pass_in_vectors<7>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    default: pass_in_vectors<8>(src.keys, src.tags, dst.keys, dst.tags, lo, hi, pivot, l, e, g); break;
    }
    return {l, e, g};
}

// A pass over one range, and its contract: the ranges it takes, what it may
// touch around them, how many slots past hi the arrays must hold, and
// whether it puts back what it stored past hi (else its caller does).
struct one_pass {
    const char* name;
    dolvane_variant needs;
    pass_call call;
    uint32_t min_m, max_m;
    reach touches;
    uint32_t min_past;
    bool puts_back;
};

const one_pass one_passes[] = {
    {"split_avx2", dolvane_variant::avx2, split_avx2_over, 8, 140, {7, 0}, 0, true},
    {"split_avx512", dolvane_variant::avx512, split_avx512_over, 2, 140, {0, 0}, 0, true},
    {"pass_in_vectors", dolvane_variant::avx2, pass_in_vectors_over, 17, 63, {0, 8}, 8, false},
};

void PrintTo(const one_pass& pass, std::ostream* out)
{
    *out << pass.name;
}

class span_checked_pass : public ::testing::TestWithParam<one_pass> {
protected:
    void SetUp() override
    {
        if (!dolvane_variant_available(GetParam().needs)) {
            GTEST_SKIP() << "this CPU lacks " << dolvane_variant_name(GetParam().needs) << ": not tested here";
        }
        reset_regions();
    }
};

// One pass over a range of a larger array, placed as the passes' test places
// it. The source pair must stay as it was; the destination must hold the
// range's less, equal and greater blocks, each in source order, and around
// the range what it held (past hi only where the pass puts it back); every
// load and store must lie in the pass's window, and some store must reach
// each end of it.
TEST_P(span_checked_pass, touches_only_its_window_around_the_range)
{
    stack_top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const one_pass& pass = GetParam();
    reach widest{};
    std::mt19937 rng(54321);
    for (const range_shape& shape : range_shapes) {
        for (uint32_t lo : range_starts) {
            for (uint32_t m = pass.min_m; m <= pass.max_m; ++m) {
                for (uint32_t past = pass.min_past; past <= 9; ++past) {
                    const uint32_t hi = lo + m - 1;
                    const uint32_t count = hi + 1 + past;
                    words src_keys(count), src_tags(count), dst_keys(count), dst_tags(count);
                    words* const arrays[] = {&src_keys, &src_tags, &dst_keys, &dst_tags};
                    for (uint32_t a = 0; a < 4; ++a) {
                        for (uint32_t i = 0; i < count; ++i) (*arrays[a])[i] = outside_word(a, i);
                    }
                    for (uint32_t i = lo; i <= hi; ++i) {
                        src_keys[i] = shape.key(i - lo, static_cast<uint32_t>(rng()));
                        src_tags[i] = i;
                    }
                    const words keys_given = src_keys, tags_given = src_tags;
                    const uint32_t pivot = src_keys[lo + m / 2];
                    words blocks_keys, blocks_tags;
                    class_counts expected{0, 0, 0};
                    for (int block = 0; block < 3; ++block) {
                        for (uint32_t i = lo; i <= hi; ++i) {
                            const int in = src_keys[i] < pivot ? 0 : src_keys[i] == pivot ? 1 : 2;
                            if (in != block) continue;
                            blocks_keys.push_back(src_keys[i]);
                            blocks_tags.push_back(src_tags[i]);
                            ++(block == 0 ? expected.less : block == 1 ? expected.equal : expected.greater);
                        }
                    }
                    reset_regions();
                    for (const words* a : arrays) add_region(a->data(), count * sizeof(uint32_t));
                    watch_window({&src_keys, &src_tags, &dst_keys, &dst_tags}, lo, hi, pass.touches);
                    const class_counts c = pass.call({src_keys.data(), src_tags.data()},
                                                     {dst_keys.data(), dst_tags.data()}, lo, hi, pivot);
                    window.on = false;
                    const std::string where = std::string(shape.name) + " lo=" + std::to_string(lo) +
                                              " m=" + std::to_string(m) + " past=" + std::to_string(past);
                    ASSERT_EQ(window.outside, 0u) << where << ": first " << window.first_outside;
                    ASSERT_EQ(strays, 0u) << where << ": first " << first_stray;
                    ASSERT_EQ(c.less, expected.less) << where;
                    ASSERT_EQ(c.equal, expected.equal) << where;
                    ASSERT_EQ(c.greater, expected.greater) << where;
                    ASSERT_EQ(src_keys, keys_given) << where;
                    ASSERT_EQ(src_tags, tags_given) << where;
                    for (uint32_t i = lo; i <= hi; ++i) {
                        ASSERT_EQ(dst_keys[i], blocks_keys[i - lo]) << where << " at " << i;
                        ASSERT_EQ(dst_tags[i], blocks_tags[i - lo]) << where << " at " << i;
                    }
                    for (uint32_t i = 0; i < count; ++i) {
                        if (i >= lo && (i <= hi || !pass.puts_back)) continue;
                        for (uint32_t a = 2; a < 4; ++a) {
                            ASSERT_EQ((*arrays[a])[i], outside_word(a, i))
                                << where << ": slot " << i << " of array " << a << " outside the range changed";
                        }
                    }
                    widest.before = std::max(widest.before, window.stored.before);
                    widest.after = std::max(widest.after, window.stored.after);
                }
            }
        }
    }
    // The window is no wider than the pass reaches.
    EXPECT_EQ(widest.before, pass.touches.before);
    EXPECT_EQ(widest.after, pass.touches.after);
}

INSTANTIATE_TEST_SUITE_P(passes, span_checked_pass, ::testing::ValuesIn(one_passes),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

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
