// The page-fault count from getrusage.
#include "fault_count.h"

#include <sys/mman.h>
#include <sys/resource.h>

// Adds minor and major faults, and tests that sum by writing to a fresh mapping between two
// readings.
long faults_so_far()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

bool fault_count_works()
{
    const size_t bytes = 64 * 1024;
    void* fresh = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return false;
    // Anonymous pages are normally supplied on first touch, so the write below should fault.
    const long before = faults_so_far();
    *static_cast<volatile char*>(fresh) = 1;
    const long after = faults_so_far();
    munmap(fresh, bytes);
    return after > before;
}
