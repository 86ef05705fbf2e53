// The benchmark with a dolvane sort that leaves its input unsorted, so every
// one of its trials fails the check.
#include <cstdint>

#include "driver.h"

namespace {

void leave_unsorted(uint32_t*, uint32_t*, uint32_t) {}

}  // namespace

int main()
{
    const int status = run_benchmark_with(merge_sort, leave_unsorted);
    return finish_benchmark(status);
}
