// Whole runs of the driver on a stand-in platform: the counter follows a
// script, the driver's arrays are closed to all but the sort inside the timed
// interval, and a recording stand-in sort sees what each trial sorts. Texts
// are compared with bytes made by the system's converter, not the code's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "driver.h"
#include "fake_platform.h"
#include "sjis.h"

namespace {

const std::string merge_faster = sjis("このPCでは、mergeソートの方が速いです") + "\n";
const std::string dolvane_faster = sjis("このPCでは、dolvaneソートの方が速いです") + "\n";
const std::string gap_line = sjis("双方のソートで、5秒以上の差が付きました") + "\n";

uint64_t fingerprint(const uint32_t* keys, const uint32_t* tags, uint32_t count)
{
    uint64_t h = 1469598103934665603u;
    for (uint32_t i = 0; i < count; ++i) h = (h ^ (uint64_t{keys[i]} << 32 | tags[i])) * 1099511628211u;
    return h;
}

struct sort_call {
    bool merge;
    uint32_t count;
    uint64_t input;
    uint32_t* keys;
};
std::vector<sort_call> calls;

// How a contender gets its result wrong, if it does.
enum class fault {
    none,
    // Sorted, then its first key overwritten at the counter reading that
    // ends the timed interval: caught only if the checks come after it.
    spoiled_after_timing,
    // The keys put in order and the tags left where they were: the tags
    // still rise within every run of equal keys.
    keys_sorted_alone,
    // Every key set to 1: one run of equal keys with rising tags.
    every_key_one,
};
fault merge_fault = fault::none;
fault dolvane_fault = fault::none;

// Set for the fresh-data test, the one that reads what each trial sorted
// and what the sorts made of it: its run fingerprints every trial's input
// and sorts with the real sorts. The other runs, about how the driver ends
// and what it prints, do neither (hashing every input, and the real sorts
// under the emulators, took most of this suite's time there) and sort with
// the stand-in below; the whole-program tests run the real sorts through the
// real driver again.
bool fresh_data_run = false;

void record(bool merge, uint32_t* keys, uint32_t* tags, uint32_t count)
{
    sort_entered();
    calls.push_back({merge, count, fresh_data_run ? fingerprint(keys, tags, count) : 0, keys});
}

// Keys and tags in key order, equal keys in their input order: by counting
// where the keys are below 2^15, as the program's are.
void stand_in_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    constexpr uint32_t key_limit = 1u << 15;
    std::vector<uint32_t> k(keys, keys + count), t(tags, tags + count);
    if (std::any_of(keys, keys + count, [](uint32_t x) { return x >= key_limit; })) {
        std::vector<uint32_t> order(count);
        for (uint32_t i = 0; i < count; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return k[a] < k[b]; });
        for (uint32_t i = 0; i < count; ++i) {
            keys[i] = k[order[i]];
            tags[i] = t[order[i]];
        }
        return;
    }
    std::vector<uint32_t> start(key_limit + 1);
    for (uint32_t i = 0; i < count; ++i) ++start[k[i] + 1];
    for (uint32_t x = 1; x <= key_limit; ++x) start[x] += start[x - 1];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t to = start[k[i]]++;
        keys[to] = k[i];
        tags[to] = t[i];
    }
}

// The keys in order and the tags left where they were: the stand-in's sort
// with the tags it moves thrown away.
void sort_keys_alone(uint32_t* keys, uint32_t count)
{
    std::vector<uint32_t> moved_tags(count);
    stand_in_sort(keys, moved_tags.data(), count);
}

void sort_with(fault f, sort_fn sort, uint32_t* keys, uint32_t* tags, uint32_t count)
{
    if (f == fault::keys_sorted_alone) {
        sort_keys_alone(keys, count);
    } else if (f == fault::every_key_one) {
        std::fill(keys, keys + count, 1u);
    } else if (fresh_data_run) {
        sort(keys, tags, count);
    } else {
        stand_in_sort(keys, tags, count);
    }
}

void recording_merge(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    record(true, keys, tags, count);
    sort_with(merge_fault, merge_sort, keys, tags, count);
    sort_returned();
}

void recording_dolvane(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    record(false, keys, tags, count);
    sort_with(dolvane_fault, dolvane_sort, keys, tags, count);
    sort_returned();
}

struct run_outcome {
    int run_status;  // run_benchmark's
    int status;      // the process's, its output written out
    uint32_t clock_before, clock_after;
};

// One whole run; each trial takes merge_ms or dolvane_ms by the counter.
run_outcome run(int64_t merge_ms, int64_t dolvane_ms, fault merge_is = fault::none,
                fault dolvane_is = fault::none)
{
    fake() = fake_platform{};
    calls.clear();
    merge_fault = merge_is;
    dolvane_fault = dolvane_is;
    fake().elapsed_ms = [=] {
        const sort_call& last = calls.back();
        if ((last.merge ? merge_is : dolvane_is) == fault::spoiled_after_timing) last.keys[0] = 0xFFFFFFFFu;
        return last.merge ? merge_ms : dolvane_ms;
    };
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    const int run_status = run_benchmark_with(recording_merge, recording_dolvane);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    return {run_status, finish_benchmark(run_status), before, after};
}

std::string times_line(int64_t ms)
{
    char line[128];
    std::snprintf(line, sizeof line, "%lld.000000 %lld.000000 %lld.000000 \n", static_cast<long long>(ms),
                  static_cast<long long>(ms), static_cast<long long>(ms));
    return line;
}

// The output of `sizes` sizes whose trials take merge_ms and dolvane_ms.
std::string expected_sizes(uint32_t sizes, int64_t merge_ms, int64_t dolvane_ms)
{
    std::string out;
    for (uint32_t i = 0; i < sizes; ++i) {
        out += "merge sort\n" + times_line(merge_ms) + "dolvane sort\n" + times_line(dolvane_ms);
        out += "data count merge        | dolvane\n";
        for (uint32_t j = 0; j <= i; ++j) {
            char row[128];
            std::snprintf(row, sizeof row, " %7u  %14.8f %14.8f\n", 10000u << j, static_cast<double>(merge_ms),
                          static_cast<double>(dolvane_ms));
            out += row;
        }
    }
    return out;
}

TEST(driver_run, totals_exactly_the_gap_apart_run_all_sizes_on_fresh_data)
{
    // 3 x 5001 against 3 x 1: exactly 15000 ms apart, which is no early decision.
    fresh_data_run = true;
    const run_outcome r = run(5001, 1);
    fresh_data_run = false;
    EXPECT_EQ(r.status, exit_ok);
    EXPECT_EQ(fake().output, expected_sizes(8, 5001, 1) + dolvane_faster);
    EXPECT_TRUE(fake().box_texts.empty());

    // Three merge trials then three dolvane trials per size, each on the
    // size's own data as generated from the clock, never on a sorted copy.
    ASSERT_EQ(calls.size(), 48u);
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t n = 10000u << i;
        std::vector<uint32_t> keys(n), tags(n);
        bool seeded_from_clock = false;
        for (uint32_t seed = r.clock_before; seed <= r.clock_after && !seeded_from_clock; ++seed) {
            fill_test_data_seeded(keys.data(), tags.data(), n, seed);
            seeded_from_clock = calls[6 * i].input == fingerprint(keys.data(), tags.data(), n);
        }
        EXPECT_TRUE(seeded_from_clock) << "size " << n << ": not the data seeded from the clock";
        for (uint32_t trial = 0; trial < 6; ++trial) {
            const sort_call& c = calls[6 * i + trial];
            EXPECT_EQ(c.merge, trial < 3) << "size " << n << " trial " << trial;
            EXPECT_EQ(c.count, n) << "size " << n << " trial " << trial;
            EXPECT_EQ(c.input, calls[6 * i].input) << "size " << n << " trial " << trial;
        }
    }

    // Only the sort call between the counter readings: no print, and no
    // read or write of the driver's arrays but the sort's own (a check or a
    // copy there would be timed with the sort). The frequency is read
    // before the start, the time printed after the stop.
    const std::vector<std::string>& e = fake().events;
    size_t trials = 0;
    for (size_t x = 0; x < e.size(); ++x) {
        if (e[x] != "start") continue;
        ++trials;
        std::string around = x > 0 ? e[x - 1] : "<none>";
        size_t y = x;
        for (; y < e.size() && e[y] != "stop"; ++y) around += " " + e[y];
        around += y + 1 < e.size() ? " stop " + e[y + 1] : " <end>";
        EXPECT_EQ(around, "frequency start sort stop print") << "trial " << trials;
    }
    EXPECT_EQ(trials, 48u);
}

TEST(driver_run, a_gap_over_15000_ms_ends_the_run_naming_the_faster_sort)
{
    EXPECT_EQ(run(5002, 1).status, exit_ok);  // 15003 against 3
    EXPECT_EQ(fake().output, expected_sizes(1, 5002, 1) + gap_line + dolvane_faster);
    EXPECT_EQ(calls.size(), 6u);

    EXPECT_EQ(run(1, 5002).status, exit_ok);
    EXPECT_EQ(fake().output, expected_sizes(1, 1, 5002) + gap_line + merge_faster);

    // At the final size equal totals name the dolvane sort, and a faster
    // merge sort is named.
    run(3, 3);
    EXPECT_EQ(fake().output, expected_sizes(8, 3, 3) + dolvane_faster);
    run(2, 3);
    EXPECT_EQ(fake().output, expected_sizes(8, 2, 3) + merge_faster);
}

TEST(driver_run, every_ending_gives_its_exit_status_after_its_last_line)
{
    // Ends on the early decision (5002 ms against 1 ms a trial) or after the
    // last size (2 against 1), with a merge sort whose every result passes
    // both checks, fails the order check or fails the pair check; the status
    // when the output was written and when it was lost. A failed check
    // outranks lost output: the user has to learn of it first.
    const struct {
        const char* name;
        int64_t merge_ms;
        fault merge_is;
        size_t sizes;
        int status, status_output_lost;
    } cases[] = {
        {"early, sound", 5002, fault::none, 1, exit_ok, exit_output_lost},
        {"early, order check failed", 5002, fault::spoiled_after_timing, 1, exit_check_failed, exit_check_failed},
        {"early, pair check failed", 5002, fault::keys_sorted_alone, 1, exit_check_failed, exit_check_failed},
        {"last size, sound", 2, fault::none, 8, exit_ok, exit_output_lost},
        {"last size, order check failed", 2, fault::spoiled_after_timing, 8, exit_check_failed, exit_check_failed},
        {"last size, pair check failed", 2, fault::keys_sorted_alone, 8, exit_check_failed, exit_check_failed},
    };
    for (const auto& c : cases) {
        const run_outcome r = run(c.merge_ms, 1, c.merge_is);
        EXPECT_EQ(r.status, c.status) << c.name;
        fake().output_lost = true;
        EXPECT_EQ(finish_benchmark(r.run_status), c.status_output_lost) << c.name << ", output lost";
        EXPECT_EQ(calls.size(), 6 * c.sizes) << c.name;
        EXPECT_EQ(fake().box_texts.size(), c.merge_is != fault::none ? 3 * c.sizes : 0) << c.name;
        const std::string& out = fake().output;
        const size_t last_line = out.rfind('\n', out.size() - 2) + 1;
        EXPECT_EQ(out.substr(last_line), dolvane_faster) << c.name;
        if (c.sizes == 1) {
            EXPECT_EQ(out.substr(last_line - gap_line.size(), gap_line.size()), gap_line) << c.name;
        }
    }
}

struct broken_case {
    const char* name;
    bool merge;
    fault how;
    const char* text;
};

void PrintTo(const broken_case& c, std::ostream* os)
{
    *os << c.name;
}

class driver_failure : public ::testing::TestWithParam<broken_case> {};

TEST_P(driver_failure, each_failed_trial_shows_its_sorts_text_after_its_time)
{
    const broken_case& c = GetParam();
    const run_outcome r = run(2, 1, c.merge ? c.how : fault::none, c.merge ? fault::none : c.how);
    EXPECT_EQ(r.status, exit_check_failed);
    // The run goes on as if nothing failed: same output, no word of it there.
    EXPECT_EQ(fake().output, expected_sizes(8, 2, 1) + dolvane_faster);
    ASSERT_EQ(fake().box_texts.size(), 24u);
    const std::string text = sjis(c.text);
    for (size_t b = 0; b < 24; ++b) {
        EXPECT_EQ(fake().box_texts[b], text) << "box " << b;
        EXPECT_EQ(fake().box_captions[b], "info") << "box " << b;
        // Shown once the trial's time is on the console.
        const std::string before = fake().output.substr(0, fake().box_output_sizes[b]);
        EXPECT_EQ(before.substr(before.size() - 9), c.merge ? "2.000000 " : "1.000000 ") << "box " << b;
    }
}

const char* const merge_failed = "mergeソートに失敗しました";
const char* const dolvane_failed = "dolvaneソートに失敗しました";

INSTANTIATE_TEST_SUITE_P(
    sorts, driver_failure,
    ::testing::Values(broken_case{"merge_spoiled_after_timing", true, fault::spoiled_after_timing, merge_failed},
                      broken_case{"dolvane_spoiled_after_timing", false, fault::spoiled_after_timing, dolvane_failed},
                      broken_case{"merge_keys_sorted_alone", true, fault::keys_sorted_alone, merge_failed},
                      broken_case{"dolvane_keys_sorted_alone", false, fault::keys_sorted_alone, dolvane_failed},
                      broken_case{"merge_every_key_one", true, fault::every_key_one, merge_failed},
                      broken_case{"dolvane_every_key_one", false, fault::every_key_one, dolvane_failed}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
