// The page-fault count from GetProcessMemoryInfo, for a real Windows machine:
// under Wine it reads 0 whatever happens, which fault_count_works shows.
#include "fault_count.h"

#include <windows.h>
#include <psapi.h>

long faults_so_far()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return -1;
    return static_cast<long>(counters.PageFaultCount);
}

bool fault_count_works()
{
    const size_t bytes = 64 * 1024;
    void* fresh = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (fresh == nullptr) return false;
    const long before = faults_so_far();
    *static_cast<volatile char*>(fresh) = 1;
    const long after = faults_so_far();
    VirtualFree(fresh, 0, MEM_RELEASE);
    return before >= 0 && after > before;
}
