// Whole programs on a pseudo-terminal, in a Japanese UTF-8 locale made for
// the test: what a person at the terminal sees, and when. Each trial's time
// is on the screen before the next sort begins (a build whose sorts stop the
// process as they begin shows it at every trial), the verdict reads as
// Japanese in UTF-8, and a failed check shows the box's text and halts the
// run until Enter is pressed.
//
// Usage: terminal_test <sortbench> <broken merge sort> <broken dolvane sort> <paced sortbench>.
// SORTBENCH_RUNNER, when set, is the command each of them runs through (an
// emulator, with its arguments).
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string program_path;
std::string broken_merge_path;
std::string broken_dolvane_path;
std::string paced_path;
std::string locale_dir;  // holds ja_JP.UTF-8, made by main

const std::string merge_faster = "このPCでは、mergeソートの方が速いです";
const std::string dolvane_faster = "このPCでは、dolvaneソートの方が速いです";
const std::string prompt = "Press Enter to continue. ";

// Waiting for a program that hangs or never shows what is expected ends
// after this, so a fault fails the test rather than stalling it. The longest
// wait is for a whole run to end: about 7 s under qemu-i386 on a busy
// machine, well under a second natively.
constexpr auto hang_guard = std::chrono::seconds(120);

// A program on the slave side of a pseudo-terminal with a terminal's usual
// settings: echo, Enter's CR read as LF, each LF shown as CR LF.
class terminal {
public:
    explicit terminal(const std::string& program)
    {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("LOCPATH", locale_dir.c_str(), 1);
            setenv("LANG", "ja_JP.UTF-8", 1);
            setenv("LC_ALL", "ja_JP.UTF-8", 1);
            unsetenv("LANGUAGE");
            // The runner's words, then the program.
            std::vector<std::string> words;
            std::istringstream runner(std::getenv("SORTBENCH_RUNNER") != nullptr ? std::getenv("SORTBENCH_RUNNER") : "");
            for (std::string word; runner >> word;) words.push_back(word);
            words.push_back(program);
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(&word[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    terminal(const terminal&) = delete;
    terminal& operator=(const terminal&) = delete;
    ~terminal()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool started() const { return pid_ > 0; }
    // Everything shown so far, carriage returns left out.
    const std::string& shown() const { return shown_; }

    // Reads what is shown for up to ms milliseconds; true when anything was.
    bool read_for(int ms)
    {
        const size_t before = shown_.size();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (auto now = std::chrono::steady_clock::now(); now < until && !closed_; now = std::chrono::steady_clock::now()) {
            read_some(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
        }
        return shown_.size() > before;
    }

    // Reads until done(shown()) holds; false when the program's side closes
    // or the hang guard passes first.
    bool read_until(const std::function<bool(const std::string&)>& done)
    {
        const auto until = std::chrono::steady_clock::now() + hang_guard;
        while (!done(shown_)) {
            if (closed_ || std::chrono::steady_clock::now() > until) return false;
            read_some(100);
        }
        return true;
    }

    // Reads what is shown until the program stops itself (true) or ends.
    bool wait_stopped()
    {
        const auto until = std::chrono::steady_clock::now() + hang_guard;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG | WUNTRACED);
            if (r == pid_ && WIFSTOPPED(status)) return true;
            if (r == pid_) {
                ended_ = true;
                status_ = status;
                return false;
            }
            read_for(20);
        }
        return false;
    }

    void resume() { kill(pid_, SIGCONT); }

    bool running()
    {
        if (ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = true;
        status_ = status;
        return false;
    }

    void type(const std::string& keys)
    {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) ADD_FAILURE() << "typing failed";
    }

    // Reads to the end of the run; its exit status, or -1 when it did not
    // end of itself.
    int finish()
    {
        read_until([](const std::string&) { return false; });
        if (!ended_) {
            if (!closed_) return -1;
            waitpid(pid_, &status_, 0);
            ended_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    // Waits up to ms milliseconds for output and reads what there is.
    void read_some(int ms)
    {
        pollfd p{master_, POLLIN, 0};
        const int ready = poll(&p, 1, ms);
        if (ready <= 0) return;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) return;
        if (n <= 0) {
            closed_ = true;  // the program's side is gone
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\r') shown_.push_back(buffer[i]);
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
    bool closed_ = false;
    bool ended_ = false;
    int status_ = 0;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Trial times as "%f " prints them, each after a line start or a blank:
// digits, a point, six decimals, a blank. (The table's eight decimals are not.)
size_t trial_times(const std::string& s)
{
    size_t times = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!is_digit(s[i]) || (i > 0 && s[i - 1] != ' ' && s[i - 1] != '\n')) continue;
        size_t j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (j >= s.size() || s[j] != '.') continue;
        size_t k = j + 1;
        while (k < s.size() && is_digit(s[k])) ++k;
        if (k - j - 1 == 6 && k < s.size() && s[k] == ' ') ++times;
        i = k;
    }
    return times;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool ends_with_trial_time(const std::string& s)
{
    if (!ends_with(s, " ")) return false;
    const size_t start = s.find_last_of(" \n", s.size() - 2);
    return trial_times(s.substr(start == std::string::npos ? 0 : start + 1)) == 1;
}

bool valid_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > s.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::string last_line(const std::string& s)
{
    const std::string body = ends_with(s, "\n") ? s.substr(0, s.size() - 1) : s;
    const size_t start = body.rfind('\n');
    return start == std::string::npos ? body : body.substr(start + 1);
}

// The end of what is on the screen, for failure messages.
std::string screen_end(const std::string& s)
{
    return "[" + (s.size() > 300 ? "..." + s.substr(s.size() - 300) : s) + "]";
}

TEST(terminal, the_run_shows_its_verdict_in_japanese)
{
    terminal t(program_path);
    ASSERT_TRUE(t.started());
    EXPECT_EQ(t.finish(), 0);
    EXPECT_TRUE(valid_utf8(t.shown())) << "bytes the terminal cannot show: " << screen_end(t.shown());
    const std::string verdict = last_line(t.shown());
    EXPECT_TRUE(verdict == merge_faster || verdict == dolvane_faster) << "last line [" << verdict << "]";
    EXPECT_EQ(trial_times(t.shown()), 48u);
}

TEST(terminal, each_trial_time_is_shown_before_the_next_sort_begins)
{
    // The paced build stops at each sort's entry, so at the k-th stop the
    // screen must already show k trial times and the label of the sort
    // about to run.
    terminal t(paced_path);
    ASSERT_TRUE(t.started());
    for (size_t k = 0; k < 48; ++k) {
        ASSERT_TRUE(t.wait_stopped()) << "the run ended or hung before trial " << k + 1;
        const bool shown = t.read_until([k](const std::string& s) {
            if (trial_times(s) != k) return false;
            if (k % 6 == 0) return ends_with(s, "merge sort\n");
            if (k % 6 == 3) return ends_with(s, "dolvane sort\n");
            return ends_with_trial_time(s);
        });
        ASSERT_TRUE(shown) << "as trial " << k + 1 << " begins, " << k << " times and the label should show: "
                           << screen_end(t.shown());
        t.resume();
    }
    EXPECT_EQ(t.finish(), 0);
    const std::string verdict = last_line(t.shown());
    EXPECT_TRUE(verdict == merge_faster || verdict == dolvane_faster) << "last line [" << verdict << "]";
}

TEST(terminal, a_failed_check_shows_the_box_and_halts_until_enter)
{
    const struct {
        const std::string* program;
        std::string text;
    } cases[] = {{&broken_merge_path, "mergeソートに失敗しました"}, {&broken_dolvane_path, "dolvaneソートに失敗しました"}};
    for (const auto& c : cases) {
        terminal t(*c.program);
        ASSERT_TRUE(t.started());
        const std::string box = "\n[info] " + c.text + "\n" + prompt;
        for (size_t b = 0; b < 24; ++b) {
            const auto boxes_shown = [](const std::string& s) {
                size_t n = 0;
                for (size_t at = s.find(prompt); at != std::string::npos; at = s.find(prompt, at + 1)) ++n;
                return n;
            };
            ASSERT_TRUE(t.read_until([&](const std::string& s) { return boxes_shown(s) > b; }))
                << c.text << ": box " << b + 1 << " not shown: " << screen_end(t.shown());
            // The box right after the failed trial's time, and nothing after it.
            const std::string& s = t.shown();
            ASSERT_TRUE(ends_with(s, box)) << c.text << ": box " << b + 1 << ": " << screen_end(s);
            EXPECT_TRUE(ends_with_trial_time(s.substr(0, s.size() - box.size())))
                << c.text << ": box " << b + 1 << " not after its trial's time: " << screen_end(s);
            if (b == 0) {
                // Halted: nothing more while Enter is not pressed.
                EXPECT_FALSE(t.read_for(500)) << c.text << ": the run went on: " << screen_end(t.shown());
                EXPECT_TRUE(t.running()) << c.text;
            }
            t.type("\r");
        }
        EXPECT_EQ(t.finish(), 1) << c.text;
        EXPECT_TRUE(valid_utf8(t.shown())) << c.text << ": " << screen_end(t.shown());
        const std::string verdict = last_line(t.shown());
        EXPECT_TRUE(verdict == merge_faster || verdict == dolvane_faster) << c.text << ": last line [" << verdict << "]";
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <sortbench> <broken merge sort> <broken dolvane sort> <paced sortbench>\n",
                     argv[0]);
        return 2;
    }
    program_path = argv[1];
    broken_merge_path = argv[2];
    broken_dolvane_path = argv[3];
    paced_path = argv[4];
    // The locale in a private folder: the machine's settings stay as they are.
    char dir[] = "/tmp/sortbench-locale-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 2;
    locale_dir = dir;
    const std::string make = "localedef -i ja_JP -f UTF-8 '" + locale_dir + "/ja_JP.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "localedef could not make ja_JP.UTF-8 (Debian package locales)\n");
        std::system(("rm -rf '" + locale_dir + "'").c_str());
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    std::system(("rm -rf '" + locale_dir + "'").c_str());
    return status;
}
