// The driver's parts: result check, test data, decisions and printed bytes.
#include <gtest/gtest.h>

#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "platform.h"
#include "sjis.h"
#include "texts.h"

namespace {

// The table pins check_sorted's rule: 0 when no unsigned key is smaller than the one before it and
// tags strictly rise within each run of equal keys, otherwise 1. Tags of different keys are never
// compared, so keys 1, 2 with tags 9, 3 pass, while keys 4, 4 with tags 1, 1 fail.
TEST(check_sorted, table_of_cases)
{
    const struct {
        const char* name;
        std::vector<uint32_t> keys, tags;
        int expected;
    } cases[] = {
        {"ascending keys, any tags", {1, 2}, {9, 3}, 0},
        {"ascending keys, falling tags", {1, 2}, {5, 3}, 0},
        {"falling keys", {2, 1}, {0, 1}, 1},
        {"falling keys, rising tags", {2, 1}, {3, 5}, 1},
        {"equal keys, rising tags", {4, 4}, {0, 1}, 0},
        {"equal keys, equal tags", {4, 4}, {1, 1}, 1},
        {"equal keys, falling tags", {4, 4}, {1, 0}, 1},
        {"unsigned: 1 before 0xFFFFFFFF", {1, 0xFFFFFFFFu}, {0, 1}, 0},
        {"unsigned: 0x80000000 after 0x7FFFFFFF", {0x7FFFFFFFu, 0x80000000u}, {1, 0}, 0},
        {"unsigned: 0xFFFFFFFF before 1", {0xFFFFFFFFu, 1}, {0, 1}, 1},
        {"single element", {5}, {0}, 0},
        {"empty", {}, {}, 0},
        {"fault at the very end", {1, 2, 3, 3}, {0, 1, 3, 2}, 1},
        {"sound long run", {1, 1, 1, 2, 2, 9}, {0, 4, 7, 1, 2, 0}, 0},
    };
    // The empty row passes a count of 0 with data() pointers that may be null, so the check must
    // not read an element before looking at the count.
    for (const auto& c : cases) {
        EXPECT_EQ(check_sorted(c.keys.data(), c.tags.data(), static_cast<uint32_t>(c.keys.size())), c.expected)
            << c.name;
    }
}

// A tag is the input position its key came from, so check_pairs wants keys[i] == master[tags[i]]
// and every tag below the count. Key 6 with tag 2 fails because master[2] is 5. It accepts a pair
// that appears twice; check_sorted rejects that one, since equal keys then carry equal tags.
// Results passing both use each input pair exactly once, which is why the driver needs the two
// together.
TEST(check_pairs, table_of_cases)
{
    // The input: keys 5, 3, 5, 1 with tags 0, 1, 2, 3, in a heap block of
    // exactly its size, so a tag followed out of range reads past it
    // (AddressSanitizer sees that) or faults.
    const std::vector<uint32_t> master = {5, 3, 5, 1};
    const struct {
        const char* name;
        std::vector<uint32_t> keys, tags;
        int pairs, sorted;  // check_pairs and check_sorted
    } cases[] = {
        {"sorted stably", {1, 3, 5, 5}, {3, 1, 0, 2}, 0, 0},
        {"input as it stands", {5, 3, 5, 1}, {0, 1, 2, 3}, 0, 1},
        {"keys sorted, tags left in place", {1, 3, 5, 5}, {0, 1, 2, 3}, 1, 0},
        {"every key set to 1", {1, 1, 1, 1}, {0, 1, 2, 3}, 1, 0},
        {"one pair duplicated over another", {1, 3, 5, 5}, {3, 1, 0, 0}, 0, 1},
        {"a key changed", {1, 3, 5, 6}, {3, 1, 0, 2}, 1, 0},
        {"tags of equal keys swapped", {1, 3, 5, 5}, {3, 1, 2, 0}, 0, 1},
        {"tag one past the end", {1, 3, 5, 5}, {3, 1, 0, 4}, 1, 0},
        {"tag far out of range", {1, 3, 5, 5}, {3, 1, 0, 0xFFFFFFFFu}, 1, 0},
    };
    // Both checks run on every row, so the table also shows which of them catches each kind of
    // damage; every row but the first is caught by at least one.
    for (const auto& c : cases) {
        EXPECT_EQ(check_pairs(c.keys.data(), c.tags.data(), master.data(), 4), c.pairs) << c.name;
        EXPECT_EQ(check_sorted(c.keys.data(), c.tags.data(), 4), c.sorted) << c.name;
    }
    // With a count of 0 none of the three pointers may be followed.
    EXPECT_EQ(check_pairs(nullptr, nullptr, nullptr, 0), 0);
}

// Literal keys catch a change in the generator or in how a draw becomes a key, which comparing two
// fills made by the same code would miss.
TEST(fill_test_data, seed_one_gives_the_known_keys)
{
    std::vector<uint32_t> keys(4), tags(4);
    fill_test_data_seeded(keys.data(), tags.data(), 4, 1);
    EXPECT_EQ(keys, (std::vector<uint32_t>{131, 10983, 1091, 11657}));
}

TEST(fill_test_data, keys_in_range_tags_rising_and_repeatable)
{
    // Large enough to reach both ends of the key range: 200000 keys over 32767 values is about 6
    // of each. The seed is fixed, so the outcome does not vary between runs.
    const uint32_t n = 200000;
    std::vector<uint32_t> keys(n), tags(n), again_keys(n), again_tags(n);
    fill_test_data_seeded(keys.data(), tags.data(), n, 1765432101u);
    fill_test_data_seeded(again_keys.data(), again_tags.data(), n, 1765432101u);
    EXPECT_EQ(keys, again_keys);
    EXPECT_EQ(tags, again_tags);
    uint32_t lowest = 0xFFFFFFFFu, highest = 0, ones = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Tags must equal the input positions, because check_pairs uses them as indexes and
        // check_sorted reads their order as the input order. ASSERT stops at the first wrong one
        // instead of reporting up to 200000.
        ASSERT_EQ(tags[i], i);
        lowest = std::min(lowest, keys[i]);
        highest = std::max(highest, keys[i]);
        ones += keys[i] == 1;
    }
    EXPECT_EQ(lowest, 1u);
    EXPECT_EQ(highest, 32767u);
    // Draws 0 and 32767 both give key 1: about twice the ~6 of any other key.
    EXPECT_GT(ones, 6u);

    // A smaller fill from the same seed is a prefix of the larger one.
    std::vector<uint32_t> small_keys(1000), small_tags(1000);
    fill_test_data_seeded(small_keys.data(), small_tags.data(), 1000, 1765432101u);
    EXPECT_TRUE(std::equal(small_keys.begin(), small_keys.end(), keys.begin()));
}

// The clock-seeded fill has to equal a seeded fill given the current time in seconds.
TEST(fill_test_data, clock_seeded_fill_matches_a_seeded_one)
{
    std::vector<uint32_t> keys(64), tags(64), expected(64), expected_tags(64);
    // Retry across a second boundary: two readings in one second are equal.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = static_cast<uint32_t>(std::time(nullptr));
        fill_test_data(keys.data(), tags.data(), 64);
        // If the second changed during the fill, its seed may be either reading, so this attempt
        // proves nothing and is dropped.
        if (static_cast<uint32_t>(std::time(nullptr)) != before) continue;
        fill_test_data_seeded(expected.data(), expected_tags.data(), 64, before);
        EXPECT_EQ(keys, expected);
        return;
    }
    FAIL() << "clock kept crossing a second boundary";
}

// The limit applies to the totals of three trials, so 15000 ms stands for 5 seconds a trial. The
// gap must be strictly greater, in either direction, before a sort is named.
TEST(decisions, early_decision_boundaries)
{
    const struct {
        double merge, dolvane;
        verdict expected;
    } cases[] = {
        {100.0, 100.0, verdict::none},
        {1000.0, 16000.0, verdict::none},           // exactly 15000 apart
        {16000.0, 1000.0, verdict::none},
        {1000.0, 16000.001, verdict::merge_faster},  // just above
        {16000.001, 1000.0, verdict::dolvane_faster},
        {0.0, 15000.0, verdict::none},
        {50000.0, 20000.0, verdict::dolvane_faster},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(early_decision(c.merge, c.dolvane), c.expected) << c.merge << " vs " << c.dolvane;
    }
}

// No minimum gap applies here: merge is named only when its total is strictly smaller.
TEST(decisions, final_verdict_names_the_smaller_total_and_dolvane_on_a_tie)
{
    EXPECT_EQ(final_verdict(10.0, 20.0), verdict::merge_faster);
    EXPECT_EQ(final_verdict(20.0, 10.0), verdict::dolvane_faster);
    EXPECT_EQ(final_verdict(15.5, 15.5), verdict::dolvane_faster);
}

// Runs fn with standard output sent to a temporary file; returns its bytes.
template <class Fn>
std::string captured_stdout(Fn fn)
{
    // Text already buffered has to leave for the real output before the descriptor is switched, or
    // it would land in the capture.
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    // This duplicate keeps the real output open, so that it can be put back after the call.
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
#if defined(_WIN32)
    // A file descriptor is binary by default; stdout is a text-mode stream.
    _setmode(STDOUT_FILENO, _O_TEXT);
#endif
    fn();
    // Flushed while the descriptor still points at the file; later, the buffered bytes would go to
    // the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string bytes;
    // The duplicated descriptor shares the file's position, which now stands after the written
    // bytes.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
    std::fclose(file);
    return bytes;
}

// The schedule, totals and completed count are globals of the driver, so each test starts from a
// reset copy of them, whatever ran before. Sizes double from the first: 10000 at index 0, 1280000
// at index 7.
class tables : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t k = 0; k < size_count; ++k) {
            size_schedule[k] = first_size << k;
            merge_total_ms[k] = 0.0;
            dolvane_total_ms[k] = 0.0;
        }
        completed_sizes = 0;
    }
};

const std::string header = "data count merge        | dolvane\r\n";

// One row is printed per completed size, each total divided by the three trials: 4.52440599 gives
// 1.50813533. The average 10000.00000000 fills its 14-character column exactly.
TEST_F(tables, print_results_bytes)
{
    merge_total_ms[0] = 4.52440599;  // averages of one third of these
    dolvane_total_ms[0] = 2.689978;
    merge_total_ms[1] = 30000.0;
    dolvane_total_ms[1] = 0.0;
    completed_sizes = 2;
    EXPECT_EQ(captured_stdout(print_results), header +
                                                  "   10000      1.50813533     0.89665933\r\n"
                                                  "   20000  10000.00000000     0.00000000\r\n");
    // The totals are still set, so a bare header shows that the completed count alone decides how
    // many rows appear.
    completed_sizes = 0;
    EXPECT_EQ(captured_stdout(print_results), header);
}

// The totals are exactly 15000 apart, the largest gap that still lets the run go on. The size is
// counted as completed before the table is printed, so its own row is included.
TEST_F(tables, end_size_goes_on_below_the_gap)
{
    merge_total_ms[0] = 1000.0;
    dolvane_total_ms[0] = 16000.0;
    // Starts as the opposite of the expected answer, so the check cannot pass on the initial
    // value.
    bool ends = true;
    const std::string out = captured_stdout([&] { ends = end_size(0); });
    EXPECT_FALSE(ends);
    EXPECT_EQ(completed_sizes, 1u);
    EXPECT_EQ(out, header + "   10000    333.33333333  5333.33333333\r\n");
}

// A text's bytes as the console writes them: Shift_JIS, CR LF.
std::string console_line(const char* utf8)
{
    return sjis(utf8) + "\r\n";
}
const char* const gap_text = "双方のソートで、5秒以上の差が付きました";
const char* const merge_faster_text = "このPCでは、mergeソートの方が速いです";
const char* const dolvane_faster_text = "このPCでは、dolvaneソートの方が速いです";

TEST_F(tables, end_size_above_the_gap_prints_gap_and_verdict)
{
    // Stands for a run whose seven smaller sizes are done; end_size(7) raises the count to 8.
    completed_sizes = 7;
    merge_total_ms[7] = 100.0;
    // The gap is 15000.5, just over the limit, with merge the smaller.
    dolvane_total_ms[7] = 15100.5;
    bool ends = false;
    const std::string out = captured_stdout([&] { ends = end_size(7); });
    EXPECT_TRUE(ends);
    EXPECT_EQ(completed_sizes, 8u);
    const std::string tail = console_line(gap_text) + console_line(merge_faster_text);
    // A shorter output would make the subtraction below wrap around and substr throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // A row is 39 characters plus CR LF, 41 in all, so this places the last row directly before
    // the gap line.
    EXPECT_EQ(out.find(" 1280000     33.33333333  5033.50000000\r\n"), out.size() - tail.size() - 41);

    merge_total_ms[0] = 20000.0;
    dolvane_total_ms[0] = 1.0;
    completed_sizes = 0;
    const std::string first = captured_stdout([] { end_size(0); });
    EXPECT_EQ(first, header + "   10000   6666.66666667     0.33333333\r\n" + console_line(gap_text) + console_line(dolvane_faster_text));
}

// The verdict comes from the last size, index 7. The other totals stay 0, a tie that would name
// dolvane, so the second expectation fails if another index is read.
TEST_F(tables, final_verdict_line)
{
    merge_total_ms[7] = 5.0;
    dolvane_total_ms[7] = 5.0;
    EXPECT_EQ(captured_stdout(print_final_verdict), console_line(dolvane_faster_text));
    merge_total_ms[7] = 4.0;
    EXPECT_EQ(captured_stdout(print_final_verdict), console_line(merge_faster_text));
}

// Console lines carry their own line end; the message box texts and caption have none.
TEST(texts, every_text_matches_its_shift_jis_bytes)
{
    const struct {
        const char* code;
        std::string expected;
    } cases[] = {
        {text_merge_label, "merge sort\n"},
        {text_dolvane_label, "dolvane sort\n"},
        {text_table_header, "data count merge        | dolvane\n"},
        {text_gap, sjis(gap_text) + "\n"},
        {text_merge_faster, sjis(merge_faster_text) + "\n"},
        {text_dolvane_faster, sjis(dolvane_faster_text) + "\n"},
        {text_merge_failed, sjis("mergeソートに失敗しました")},
        {text_dolvane_failed, sjis("dolvaneソートに失敗しました")},
        {text_box_caption, "info"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(c.code), c.expected);
    // The sizes the texts are known by, with their line ends.
    EXPECT_EQ(std::string(text_gap).size(), 40u);
    // 12 bytes up to the name, 5 for "merge", 20 for the ten characters after it and 1 for the
    // line end. The longer name adds 2.
    EXPECT_EQ(std::string(text_merge_faster).size(), 38u);
    EXPECT_EQ(std::string(text_dolvane_faster).size(), 40u);
    EXPECT_EQ(std::string(text_merge_failed).size(), 25u);
    EXPECT_EQ(std::string(text_dolvane_failed).size(), 27u);
}

TEST(texts, katakana_so_keeps_its_backslash_byte)
{
    // The katakana "so" is 0x83 0x5C; its second byte is a backslash in ASCII
    // and must reach the output as it stands.
    const std::string out = captured_stdout([] { console_print("%s", text_merge_failed); });
    EXPECT_EQ(out, sjis("mergeソートに失敗しました"));
    // Offset 5 skips the ASCII "merge", so these two bytes are the first katakana.
    EXPECT_EQ(out.substr(5, 2), "\x83\x5c");
}

}  // namespace
