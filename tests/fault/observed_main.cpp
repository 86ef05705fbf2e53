// The whole benchmark with each sort call between two pauses, so that a test
// outside the process can read its page-fault count while it waits, where
// the process cannot count its own (under Wine the Windows counters read
// nothing). At each pause it writes one line to standard error, "before" or
// "after", the sort and the count, and waits for a line on standard input.
//
// As in the page_faults test, the first call of each sort maps its code and
// the deepest recursion maps stack pages: a small sort of each and a touch of
// the stack, between pauses of their own ("warm"), map them before the run.
// The benchmark's output goes to standard output as usual.
#include <cstdint>
#include <cstdio>

#include "driver.h"
#include "warm_up.h"

namespace {

void pause(const char* when, const char* sort, uint32_t count)
{
    std::fprintf(stderr, "%s %s %u\n", when, sort, count);
    std::fflush(stderr);
    int c = 0;
    while ((c = std::getchar()) != '\n') {
        // No one left to answer: carry on unobserved.
        if (c == EOF) return;
    }
}

void observed(const char* name, sort_fn sort, uint32_t* keys, uint32_t* tags, uint32_t count)
{
    pause("before", name, count);
    sort(keys, tags, count);
    pause("after", name, count);
}

void observed_merge(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    observed("merge", merge_sort, keys, tags, count);
}

void observed_dolvane(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    observed("dolvane", dolvane_sort, keys, tags, count);
}

}  // namespace

int main()
{
    // Static arrays: the heap is the thing observed.
    static uint32_t keys[warm_up_count], tags[warm_up_count];
    map_code_and_stack(keys, tags);
    pause("warm", "none", 0);
    return finish_benchmark(run_benchmark_with(observed_merge, observed_dolvane));
}
