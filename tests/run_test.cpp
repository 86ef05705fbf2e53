// Runs the real program and checks its whole standard output byte for byte in
// layout; runs the program with a faulty contender for the failure path.
//
// Usage: run_test <sortbench> <broken merge sort> <broken dolvane sort>. SORTBENCH_RUNNER, when set,
// is put before each program (for example an emulator).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sjis.h"

namespace {

std::string program_path;
std::string broken_merge_path;
std::string broken_dolvane_path;

struct run_result {
    std::string out;
    std::string err;
    int status = -1;
};

std::string read_file(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Where a run's standard output goes: a file of its own (standard error in
// another), one file with standard error, a full device, or a pipe whose
// reader is gone (sortbench | true).
enum class output_to { file, file_with_errors, full_device, pipe_without_reader };

// Runs the program once for each place its output goes; the tests share the
// runs, as each is deterministic but for its times.
const run_result& run(const std::string& program, output_to where = output_to::file)
{
    static std::map<std::pair<std::string, output_to>, run_result> done;
    const auto key = std::make_pair(program, where);
    if (const auto found = done.find(key); found != done.end()) return found->second;
    char out_path[] = "/tmp/sortbench_out_XXXXXX";
    char err_path[] = "/tmp/sortbench_err_XXXXXX";
    close(mkstemp(out_path));
    close(mkstemp(err_path));
    std::string redirections = std::string(" >") + out_path + " 2>" + err_path;
    int pipe_ends[2] = {-1, -1};
    if (where == output_to::file_with_errors) {
        redirections = std::string(" >") + out_path + " 2>&1";
    } else if (where == output_to::full_device) {
        redirections = std::string(" >/dev/full 2>") + err_path;
    } else if (where == output_to::pipe_without_reader) {
        // The reader end closed before the program starts, and the program
        // starts with SIGPIPE at its default whatever this process had.
        if (pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
        close(pipe_ends[0]);
        std::signal(SIGPIPE, SIG_DFL);
        redirections = " >&" + std::to_string(pipe_ends[1]) + " 2>" + err_path;
    }
    const char* runner = std::getenv("SORTBENCH_RUNNER");
    const std::string command =
        std::string(runner != nullptr ? runner : "") + " '" + program + "' </dev/null" + redirections;
    run_result result;
    const int raw = std::system(command.c_str());
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    unlink(out_path);
    unlink(err_path);
    return done[key] = result;
}

// Faults found in one output, one line each; empty when the output is sound.
struct faults {
    std::string text;
    void add(const std::string& what) { text += what + "\n"; }
};

// A time as "%f" prints it: digits, a point, six decimals.
bool is_printed_time(const std::string& t)
{
    const size_t point = t.find('.');
    if (point == 0 || point == std::string::npos || t.size() - point - 1 != 6) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i != point && (t[i] < '0' || t[i] > '9')) return false;
    }
    return true;
}

// The three trial times of a line "t t t " (each followed by one blank).
std::vector<double> times_of(const std::string& line, faults& found)
{
    std::vector<double> times;
    size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t blank = line.find(' ', at);
        if (blank == std::string::npos || !is_printed_time(line.substr(at, blank - at))) break;
        times.push_back(std::stod(line.substr(at, blank - at)));
        at = blank + 1;
    }
    if (times.size() != 3 || at != line.size()) {
        found.add("not a line of three trial times: [" + line + "]");
        return {0, 0, 0};
    }
    return times;
}

double sum(const std::vector<double>& v)
{
    return v[0] + v[1] + v[2];
}

// Splits the output at CR LF, noting any bare CR or LF.
std::vector<std::string> crlf_lines(const std::string& out, faults& found)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find("\r\n", at);
        if (end == std::string::npos) {
            found.add("output does not end with CR LF");
            end = out.size();
        }
        const std::string line = out.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) found.add("bare CR or LF in [" + line + "]");
        lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

// Checks a whole run's standard output against the program's layout.
std::string layout_faults(const std::string& out)
{
    const std::string gap = sjis("双方のソートで、5秒以上の差が付きました");
    const std::string merge_faster = sjis("このPCでは、mergeソートの方が速いです");
    const std::string dolvane_faster = sjis("このPCでは、dolvaneソートの方が速いです");
    const double gap_ms = 15000.0;
    const double tolerance = 1e-5;  // printed times carry six decimals

    faults found;
    const std::vector<std::string> lines = crlf_lines(out, found);
    std::vector<std::string> rows;
    size_t at = 0;
    auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : "<end of output>"; };
    auto expect_line = [&](const std::string& expected, const std::string& where) {
        const std::string line = next();
        if (line != expected) found.add(where + ": expected [" + expected + "], got [" + line + "]");
        return line == expected;
    };
    auto check_verdict = [&](const std::string& where, double merge_total, double dolvane_total) {
        const std::string line = next();
        if (line != merge_faster && line != dolvane_faster) found.add(where + ": not a verdict line: " + line);
        if (merge_total < dolvane_total - tolerance && line != merge_faster) found.add(where + ": merge sort not named");
        if (dolvane_total < merge_total - tolerance && line != dolvane_faster) found.add(where + ": dolvane sort not named");
        if (at != lines.size()) found.add(where + ": output goes on after the verdict");
    };

    for (uint32_t i = 0; i < 8; ++i) {
        const std::string where = "size " + std::to_string(i);
        if (!expect_line("merge sort", where)) break;
        const std::vector<double> merge_times = times_of(next(), found);
        if (!expect_line("dolvane sort", where)) break;
        const std::vector<double> dolvane_times = times_of(next(), found);
        if (!expect_line("data count merge        | dolvane", where)) break;
        for (const std::string& earlier : rows) expect_line(earlier, where + ": earlier row");

        const std::string row = next();
        int size = 0;
        double merge_average = 0, dolvane_average = 0;
        if (std::sscanf(row.c_str(), "%d %lf %lf", &size, &merge_average, &dolvane_average) != 3) {
            found.add(where + ": not a table row: " + row);
            break;
        }
        char expected_row[128];
        std::snprintf(expected_row, sizeof expected_row, " %7d  %14.8f %14.8f", size, merge_average,
                      dolvane_average);
        if (row != expected_row) found.add(where + ": row layout: [" + row + "]");
        if (size != (10000 << i)) found.add(where + ": row size " + std::to_string(size));
        const double merge_total = sum(merge_times);
        const double dolvane_total = sum(dolvane_times);
        if (std::fabs(merge_average - merge_total / 3) > tolerance) found.add(where + ": merge average");
        if (std::fabs(dolvane_average - dolvane_total / 3) > tolerance) found.add(where + ": dolvane average");
        rows.push_back(row);

        if (at < lines.size() && lines[at] == gap) {
            ++at;
            if (std::fabs(merge_total - dolvane_total) <= gap_ms - tolerance) found.add(where + ": early stop below the gap");
            check_verdict(where, merge_total, dolvane_total);
            break;
        }
        if (std::fabs(merge_total - dolvane_total) > gap_ms + tolerance) found.add(where + ": missed early decision");
        if (i == 7) check_verdict(where, merge_total, dolvane_total);
    }
    return found.text;
}

TEST(whole_run, output_layout_and_exit_status)
{
    const run_result& r = run(program_path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(layout_faults(r.out), "");
}

// The last line of text, line ends (CR LF or LF) aside; "" for none.
std::string last_line(const std::string& text)
{
    std::string body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    const size_t start = body.find_last_of('\n');
    return start == std::string::npos ? body : body.substr(start + 1);
}

TEST(whole_run, every_ending_gives_its_exit_status_after_its_last_line)
{
    // Every whole run ends after the last size: only a 15 s gap between the
    // sorts ends one early, which the driver runs on the stand-in platform
    // cover. Output on a full device or into a pipe nobody reads is lost; a
    // failed check outranks that.
    const std::string merge_failed = "info: " + sjis("mergeソートに失敗しました");
    const std::string merge_faster = sjis("このPCでは、mergeソートの方が速いです");
    const std::string dolvane_faster = sjis("このPCでは、dolvaneソートの方が速いです");
    const struct {
        const char* name;
        const std::string* program;
        output_to where;
        int status;
        bool verdict_last;       // on standard output; else nothing there
        const std::string* err;  // standard error's last line
    } cases[] = {
        {"sound", &program_path, output_to::file, 0, true, nullptr},
        {"check failed", &broken_merge_path, output_to::file, 1, true, &merge_failed},
        {"sound, output lost", &program_path, output_to::full_device, 3, false, nullptr},
        {"check failed, output lost", &broken_merge_path, output_to::full_device, 1, false, &merge_failed},
        {"sound, no reader", &program_path, output_to::pipe_without_reader, 3, false, nullptr},
        {"check failed, no reader", &broken_merge_path, output_to::pipe_without_reader, 1, false, &merge_failed},
    };
    for (const auto& c : cases) {
        const run_result& r = run(*c.program, c.where);
        EXPECT_EQ(r.status, c.status) << c.name;
        const std::string out_last = last_line(r.out);
        if (c.verdict_last) {
            EXPECT_TRUE(out_last == merge_faster || out_last == dolvane_faster) << c.name << ": [" << out_last << "]";
        } else {
            EXPECT_EQ(r.out, "") << c.name;
        }
        EXPECT_EQ(last_line(r.err), c.err != nullptr ? *c.err : "") << c.name;
    }
}

TEST(whole_run, failed_checks_show_a_box_each_and_the_run_goes_on)
{
    const struct {
        const std::string* program;
        const char* text;
    } cases[] = {{&broken_merge_path, "mergeソートに失敗しました"}, {&broken_dolvane_path, "dolvaneソートに失敗しました"}};
    for (const auto& c : cases) {
        const run_result& r = run(*c.program);
        EXPECT_EQ(r.status, 1) << c.text;
        // No terminal: each box becomes one line on standard error, 3 trials x 8 sizes.
        std::string expected;
        for (int k = 0; k < 24; ++k) expected += "info: " + sjis(c.text) + "\n";
        EXPECT_EQ(r.err, expected) << c.text;
        EXPECT_EQ(layout_faults(r.out), "") << c.text;
    }
}

TEST(whole_run, each_notice_follows_its_trials_time_in_a_shared_file)
{
    // sortbench >log 2>&1: the notices and the buffered output in one file.
    const struct {
        const std::string* program;
        const char* text;
        const char* label;
    } cases[] = {{&broken_merge_path, "mergeソートに失敗しました", "merge sort"},
                 {&broken_dolvane_path, "dolvaneソートに失敗しました", "dolvane sort"}};
    for (const auto& c : cases) {
        const run_result& r = run(*c.program, output_to::file_with_errors);
        EXPECT_EQ(r.status, 1) << c.text;
        const std::string notice = "info: " + sjis(c.text) + "\n";
        std::string output;  // the file without the notices
        int notices = 0;
        size_t at = 0;
        for (size_t found; (found = r.out.find(notice, at)) != std::string::npos; at = found + notice.size()) {
            output += r.out.substr(at, found - at);
            // Right after the failed trial's time: the k-th notice of a size
            // ends a line of k + 1 times, under that sort's label.
            const size_t line_end = output.rfind("\r\n");
            ASSERT_NE(line_end, std::string::npos) << c.text << ": notice " << notices << " before any line";
            const std::string times = output.substr(line_end + 2);
            const size_t above_end = output.rfind("\r\n", line_end - 1);
            const size_t above_start = above_end == std::string::npos || line_end == 0 ? 0 : above_end + 2;
            const std::string above = output.substr(above_start, line_end - above_start);
            const auto blanks = static_cast<int>(std::count(times.begin(), times.end(), ' '));
            EXPECT_EQ(above, c.label) << c.text << ": notice " << notices;
            EXPECT_EQ(blanks, notices % 3 + 1) << c.text << ": notice " << notices << " after [" << times << "]";
            ++notices;
        }
        output += r.out.substr(at);
        EXPECT_EQ(notices, 24) << c.text;
        EXPECT_EQ(layout_faults(output), "") << c.text;
    }
}

TEST(whole_run, layout_check_catches_faults)
{
    const run_result& r = run(program_path);
    ASSERT_EQ(layout_faults(r.out), "");
    const struct {
        const char* fault;
        std::string (*damage)(std::string);
        const char* found;
    } cases[] = {
        {"a bare LF", [](std::string s) { return s.erase(s.find('\r'), 1); }, "bare CR or LF"},
        {"a changed header", [](std::string s) { return s.replace(s.find("data count"), 4, "Data"); }, "expected [data count"},
        {"a changed average",
         [](std::string s) {
             char& units = s[s.find("   10000  ") + 14];  // units digit of the merge average
             units = static_cast<char>('0' + (units - '0' + 5) % 10);
             return s;
         },
         "average"},
        {"no verdict", [](std::string s) { return s.substr(0, s.rfind("\r\n", s.size() - 3) + 2); }, "not a verdict"},
        {"a time of five decimals", [](std::string s) { return s.erase(s.find(' ', s.find("\r\n")) - 1, 1); }, "three trial times"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(layout_faults(c.damage(r.out)).find(c.found), std::string::npos) << c.fault;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <sortbench> <broken merge sort> <broken dolvane sort>\n", argv[0]);
        return 2;
    }
    program_path = argv[1];
    broken_merge_path = argv[2];
    broken_dolvane_path = argv[3];
    return RUN_ALL_TESTS();
}
