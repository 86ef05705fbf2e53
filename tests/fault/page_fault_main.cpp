// A whole run of the real driver on the real platform, each sort call
// between two readings of the process's page-fault count: no timed interval
// may take one. A fault there is the system mapping and zeroing fresh memory
// for the sort's scratch, timed as if it were the sort.
//
// Two kinds of fault are the process's, not the data's, and happen once: the
// first call of each sort maps its code, and the deepest recursion maps
// stack pages. A small sort of each, on arrays of this program's own, and a
// touch of the stack map them before the run; after that every call must
// take none at all.
//
// Run with standard output sent away; the report goes to stderr. Exit status
// 77 where the system's counter does not count (Wine's).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver.h"
#include "fault_count.h"
#include "warm_up.h"

namespace {

struct timed_call {
    const char* sort;
    uint32_t count;
    long faults;
};

// Filled in place: a growing container would put blocks of its own on the
// heap in the middle of the run.
timed_call calls[size_count * trials_per_sort * 2];
size_t call_count = 0;

void counted(const char* name, sort_fn sort, uint32_t* keys, uint32_t* tags, uint32_t count)
{
    const long before = faults_so_far();
    sort(keys, tags, count);
    const long after = faults_so_far();
    if (call_count < sizeof calls / sizeof calls[0]) calls[call_count++] = {name, count, after - before};
}

void counted_merge(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    counted("merge", merge_sort, keys, tags, count);
}

void counted_dolvane(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    counted("dolvane", dolvane_sort, keys, tags, count);
}

}  // namespace

int main()
{
    if (!fault_count_works()) {
        std::fprintf(stderr, "SKIP: this system's page-fault counter does not count\n");
        return 77;
    }
    {
        std::vector<uint32_t> keys(warm_up_count), tags(warm_up_count);
        map_code_and_stack(keys.data(), tags.data());
    }
    const int status = finish_benchmark(run_benchmark_with(counted_merge, counted_dolvane));

    long faulty = 0;
    for (size_t c = 0; c < call_count; ++c) {
        std::fprintf(stderr, "%-7s %7u: %ld page faults\n", calls[c].sort, calls[c].count, calls[c].faults);
        faulty += calls[c].faults != 0;
    }
    if (status != exit_ok || call_count != sizeof calls / sizeof calls[0] || faulty != 0) {
        std::fprintf(stderr, "FAIL: run status %d, %zu sort calls, %ld of them took page faults\n", status,
                     call_count, faulty);
        return 1;
    }
    std::fprintf(stderr, "every one of the %zu sort calls took no page fault\n", call_count);
    return 0;
}
