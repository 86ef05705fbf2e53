// The benchmark with both real sorts, each of which stops the process as it
// begins (SIGSTOP): a test running it sees the run halted at a known point,
// looks at what has been shown by then, and continues it (SIGCONT).
#include <signal.h>

#include <cstdint>

#include "driver.h"

namespace {

void paced_merge(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    raise(SIGSTOP);
    merge_sort(keys, tags, count);
}

void paced_dolvane(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    raise(SIGSTOP);
    dolvane_sort(keys, tags, count);
}

}  // namespace

int main()
{
    return finish_benchmark(run_benchmark_with(paced_merge, paced_dolvane));
}
