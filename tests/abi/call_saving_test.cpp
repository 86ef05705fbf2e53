// The 32-bit x86 sorts' functions in assembly give back the registers and
// the direction flag their callers rely on. The sort tests cannot see this:
// where a caller happens to hold nothing in a register the function
// clobbers, its results are still right.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "asm_i386.h"
#include "dolvane_registers_avx2.h"
#include "pass_model.h"
#include "sort_probe.h"

extern "C" uint32_t sortbench_call_saving(const void* fn, const uint32_t* args, uint32_t count)
    __asm__("sortbench_call_saving");
extern "C" void sortbench_register_passes_2_8_from_memory(const dolvane::pass_sides* sides, uint32_t side,
                                                          uint32_t lo, uint32_t m)
    __asm__("sortbench_register_passes_2_8_from_memory");
extern "C" void sortbench_register_passes_9_16_from_memory(const dolvane::pass_sides* sides, uint32_t side,
                                                           uint32_t lo, uint32_t m)
    __asm__("sortbench_register_passes_9_16_from_memory");

namespace {

using dolvane::pass_sides;

uint32_t word(const void* at)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
}

uint32_t word_number(const uint32_t* at)
{
    return word(at) / 4;
}

// Each distribution with counts that take every way into its loop: two
// elements a round in the first, four in the second.
TEST(CallSaving, DistributionGivesBackRegistersAndDirectionFlag)
{
    struct distribution {
        const char* name;
        const void* fn;
        bool sse2;  // its arguments' form
    };
    const distribution distributions[] = {
        {"sortbench_distribute_i386", reinterpret_cast<const void*>(&sortbench_distribute_i386), false},
        {"sortbench_distribute_sse2_i386", reinterpret_cast<const void*>(&sortbench_distribute_sse2_i386), true}};
    for (const distribution& d : distributions) {
        if (d.sse2 && !__builtin_cpu_supports("sse2")) continue;
        for (uint32_t n : {41u, 42u, 43u, 44u}) {
            SCOPED_TRACE(testing::Message() << d.name << " n=" << n);
            const uint32_t pivot = 50;
            words src_keys(n), src_tags(n), dst_keys(n, 0), dst_tags(n, 0);
            for (uint32_t i = 0; i < n; ++i) {
                src_keys[i] = (i * 37) % 101;
                if (i % 7 == 0) src_keys[i] = pivot;
                src_tags[i] = 1000 + i;
            }
            paired want{words(n), words(n)};
            const split_counts counts = model_split({src_keys, src_tags}, want, 0, n - 1, pivot);
            const uint32_t less = counts.less, equal = counts.equal;
            // The word numbers and offsets the distribution takes.
            const uint32_t p = word_number(src_keys.data());
            const uint32_t l = word_number(dst_keys.data());
            const uint32_t e = word_number(dst_keys.data() + less);
            const uint32_t g = word_number(dst_keys.data() + less + equal);
            const uint32_t src_tags_from_keys = word(src_tags.data()) - word(src_keys.data());
            const uint32_t dst_tags_from_keys = word(dst_tags.data()) - word(dst_keys.data());
            const uint32_t equal_base = e - p + l + g;
            const std::vector<uint32_t> args =
                d.sse2 ? std::vector<uint32_t>{p, p + n, l, e, g, pivot, src_tags_from_keys, dst_tags_from_keys / 4}
                       : std::vector<uint32_t>{p,     p + n,          l, g, pivot, src_tags_from_keys, dst_tags_from_keys,
                                               equal_base, equal_base + 1};
            EXPECT_EQ(sortbench_call_saving(d.fn, args.data(), static_cast<uint32_t>(args.size())), 0u);
            EXPECT_EQ(dst_keys, want.keys);
            EXPECT_EQ(dst_tags, want.tags);
        }
    }
}

TEST(CallSaving, MergeStepsGiveBackRegistersAndDirectionFlag)
{
    // Scratch: a left run of 12, then a right run of 10 reversed; the steps
    // run until the left run is used up.
    const std::vector<uint32_t> left = {1, 3, 3, 5, 8, 9, 12, 14, 15, 15, 20, 21};
    const std::vector<uint32_t> right = {2, 3, 4, 10, 11, 15, 16, 22, 30, 31};
    std::vector<uint32_t> scratch_keys(left), scratch_tags;
    for (uint32_t i = 0; i < left.size(); ++i) scratch_tags.push_back(100 + i);
    for (size_t r = right.size(); r-- > 0;) {
        scratch_keys.push_back(right[r]);
        scratch_tags.push_back(static_cast<uint32_t>(200 + r));
    }
    const size_t total = scratch_keys.size();
    std::vector<uint32_t> keys(total, 0), tags(total, 0);
    merge_cursors c{scratch_keys.data(), scratch_keys.data() + total - 1, keys.data()};
    const uint32_t args[] = {word(&c), word(scratch_keys.data() + left.size() - 1),
                             word(scratch_tags.data()) - word(scratch_keys.data()), word(tags.data()) - word(keys.data())};
    EXPECT_EQ(sortbench_call_saving(reinterpret_cast<const void*>(&sortbench_merge_left_run_i386), args, 4), 0u);

    // Left first on ties; the right run's candidates from its smallest key.
    std::vector<uint32_t> want_keys, want_tags;
    size_t i = 0, j = 0;
    while (i < left.size()) {
        if (left[i] <= right[j]) {
            want_keys.push_back(left[i]);
            want_tags.push_back(static_cast<uint32_t>(100 + i++));
        } else {
            want_keys.push_back(right[j]);
            want_tags.push_back(static_cast<uint32_t>(200 + j++));
        }
    }
    const auto made = static_cast<size_t>(c.out - keys.data());
    ASSERT_EQ(made, want_keys.size());
    EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.begin() + static_cast<ptrdiff_t>(made)), want_keys);
    EXPECT_EQ(std::vector<uint32_t>(tags.begin(), tags.begin() + static_cast<ptrdiff_t>(made)), want_tags);
    EXPECT_EQ(c.left, scratch_keys.data() + left.size());
    EXPECT_EQ(c.right, scratch_keys.data() + total - 1 - j);
}

// The merge sort's merges of a range of n, in its recursion's order, as the
// small sort in assembly takes them: (lo, mid, hi) slot triples.
void list_merges(std::vector<uint8_t>& out, uint32_t lo, uint32_t n)
{
    if (n < 2) return;
    const uint32_t left = (n + 1) / 2;
    list_merges(out, lo, left);
    list_merges(out, lo + left, n - left);
    for (uint32_t slot : {lo, lo + left - 1, lo + n - 1}) out.push_back(static_cast<uint8_t>(slot));
}

// Every length it takes, with ties on both sides of each merge and keys on
// both sides of the top bit; against the probed sort's C++ steps, which make
// the same merges: the same result and the same scratch contents, which hold
// each merge's copies. The merges are the merge sort's own table, which must
// list the probed sort's merges in its order.
TEST(CallSaving, SmallSortGivesBackRegistersAndDirectionFlag)
{
    // From the longest, so the first call, which check_unwind.sh steps through,
    // takes every loop.
    for (uint32_t n = 16; n >= 2; --n) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " seed=" << seed);
            words keys(n), tags(n);
            uint32_t state = seed * 2654435761u;
            // Seed 4: keys a signed compare would order otherwise.
            const uint32_t around_top_bit[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu};
            for (uint32_t i = 0; i < n; ++i) {
                state = state * 1664525u + 1013904223u;
                keys[i] = seed == 4 ? around_top_bit[(state >> 24) % 5] : (state >> 24) % (seed == 3 ? 3 : n);
                tags[i] = 100 + i;
            }
            words want_keys(keys), want_tags(tags), want_scratch_keys(n, 7), want_scratch_tags(n, 7);
            sort_probe probe;
            merge_sort_range_probed(want_keys.data(), want_tags.data(), 0, n - 1, want_scratch_keys.data(),
                                    want_scratch_tags.data(), probe);

            std::vector<uint8_t> listed;
            list_merges(listed, 0, n);
            const uint8_t* const table = sortbench_small_merges_i386(n);
            const std::vector<uint8_t> merges(table, table + 3 * (n - 1));
            EXPECT_EQ(merges, listed);
            ASSERT_EQ(probe.merges.size(), merges.size() / 3);
            for (size_t m = 0; m < probe.merges.size(); ++m) {
                EXPECT_EQ(probe.merges[m].lo, merges[3 * m]);
                EXPECT_EQ(probe.merges[m].hi, merges[3 * m + 2]);
            }
            words scratch_keys(n, 7), scratch_tags(n, 7);
            const uint32_t args[] = {word(keys.data()),
                                     word(scratch_keys.data()),
                                     word(tags.data()) - word(keys.data()),
                                     word(scratch_tags.data()) - word(scratch_keys.data()),
                                     word(merges.data()),
                                     n - 1};
            EXPECT_EQ(sortbench_call_saving(reinterpret_cast<const void*>(&sortbench_merge_small_i386), args, 6), 0u);
            EXPECT_EQ(keys, want_keys);
            EXPECT_EQ(tags, want_tags);
            EXPECT_EQ(scratch_keys, want_scratch_keys);
            EXPECT_EQ(scratch_tags, want_scratch_tags);
        }
    }
}

// A probe that records something, so the passes stay the C++ ones.
struct counting_probe {
    uint32_t passes = 0;
    void pass(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool = false, bool = false) { ++passes; }
};

DOLVANE_AVX2 void cpp_register_passes_2_8(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t m)
{
    counting_probe probe;
    dolvane::avx2::register_passes_2_8(sides, side, lo, m, dolvane::avx2::get_lanes(sides.keys[side], lo),
                                       dolvane::avx2::get_lanes(sides.tags[side], lo), probe, 1, 1);
}

// register_passes_2_16 takes ranges of 9 to 16 to register_passes_9_16.
DOLVANE_AVX2 void cpp_register_passes_9_16(const pass_sides& sides, unsigned side, uint32_t lo, uint32_t m)
{
    counting_probe probe;
    dolvane::avx2::register_passes_2_16(sides, side, lo, lo + m - 1, probe, 1, 1);
}

// The passes in registers in assembly (from the stack arguments of
// call_saving_i386.S's ..._from_memory functions) against the C++ ones they
// stand in for, from either side, over ranges with few distinct keys (so
// every way a pass splits, ties and one-element blocks included) and keys
// on both sides of the top bit: the same contents of both pairs, every slot,
// the eight past the range and those before it included.
TEST(CallSaving, RegisterPassesGiveBackRegistersAndDirectionFlag)
{
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) GTEST_SKIP() << "no AVX2";
    struct passes {
        const char* name;
        const void* fn;
        void (*cpp)(const pass_sides&, unsigned, uint32_t, uint32_t);
        uint32_t min_m, max_m, slots;
        uint32_t max_distinct;
        // The first call, which check_unwind.sh steps through: its keys,
        // of max_m elements from slot 3 of side 0, split into two blocks of
        // two or more (over 9 to 16, the larger one taking a second pass).
        std::vector<uint32_t> first_keys;
    };
    const passes cases[] = {
        {"2 to 8", reinterpret_cast<const void*>(&sortbench_register_passes_2_8_from_memory), cpp_register_passes_2_8, 2,
         8, 24, 5, {5, 1, 7, 3, 3, 9, 0, 8}},
        // Up to as many distinct keys as elements, and one more.
        {"9 to 16", reinterpret_cast<const void*>(&sortbench_register_passes_9_16_from_memory), cpp_register_passes_9_16,
         9, 16, 32, 17, {5, 1, 7, 3, 3, 9, 0, 8, 12, 14, 2, 11, 13, 10, 15, 6}},
    };
    const uint32_t around_top_bit[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu};
    for (const passes& c : cases) {
        uint32_t state = 12345;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        // The last rounds draw ranges of nearly one key, whose passes end
        // with a block of one beside the equal block, or two: keys drawn
        // evenly from a few values almost never make them.
        for (uint32_t round = 0; round < 3600; ++round) {
            const bool nearly_one_key = round >= 3000;
            const bool first = round == 0;
            const uint32_t m = first ? c.max_m : c.min_m + next() % (c.max_m - c.min_m + 1);
            const uint32_t lo = first ? 3 : next() % 9;
            const unsigned side = first ? 0 : next() % 2;
            const uint32_t distinct = 1 + next() % c.max_distinct;
            SCOPED_TRACE(testing::Message() << c.name << " round=" << round << " lo=" << lo << " m=" << m
                                            << " side=" << side);
            words arrays[4];
            for (words& a : arrays) {
                a.resize(c.slots);
                for (uint32_t& w : a) w = next();
            }
            for (uint32_t i = 0; i < m; ++i) {
                const uint32_t pick = next() % distinct;
                arrays[side][lo + i] = first ? c.first_keys[i] : round % 4 == 3 ? around_top_bit[pick % 5] : pick;
            }
            if (nearly_one_key) {
                // 7 throughout, then a smaller key, a larger one, or both,
                // each at a slot of its own.
                const uint32_t outliers = 1 + next() % 3;
                const uint32_t at_smaller = next() % m;
                const uint32_t at_larger = (at_smaller + 1 + next() % (m - 1)) % m;
                for (uint32_t i = 0; i < m; ++i) arrays[side][lo + i] = 7;
                if (outliers & 1) arrays[side][lo + at_smaller] = round % 2 ? 0 : 6;
                if (outliers & 2) arrays[side][lo + at_larger] = round % 2 ? 0xffffffffu : 8;
            }
            words want[4] = {arrays[0], arrays[1], arrays[2], arrays[3]};
            const pass_sides want_sides{{want[0].data(), want[1].data()}, {want[2].data(), want[3].data()}};
            c.cpp(want_sides, side, lo, m);
            const pass_sides sides{{arrays[0].data(), arrays[1].data()}, {arrays[2].data(), arrays[3].data()}};
            const uint32_t args[] = {word(&sides), side, lo, m};
            ASSERT_EQ(sortbench_call_saving(c.fn, args, 4), 0u);
            for (int a = 0; a < 4; ++a) ASSERT_EQ(arrays[a], want[a]) << "array " << a;
        }
    }
}

}  // namespace
