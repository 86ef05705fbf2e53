// The process's page-fault count, one implementation file per platform.
#pragma once

// Page faults the process has taken so far.
long faults_so_far();
// Whether the count moves when the process touches fresh memory: under Wine
// the Windows counter reads 0 whatever happens.
bool fault_count_works();
