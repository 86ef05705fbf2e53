// The benchmark with one contender (BROKEN_MERGE or BROKEN_DOLVANE) that
// leaves its input unsorted, so every one of its trials fails the check.
#include <cstdint>

#include "driver.h"

namespace {

void leave_unsorted(uint32_t*, uint32_t*, uint32_t) {}

}  // namespace

int main()
{
#if defined(BROKEN_MERGE)
    const int status = run_benchmark_with(leave_unsorted, dolvane_sort);
#else
    const int status = run_benchmark_with(merge_sort, leave_unsorted);
#endif
    return finish_benchmark(status);
}
