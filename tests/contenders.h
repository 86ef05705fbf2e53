// Every sort the tests hold to the reference: the merge sort and each build
// of the dolvane sort's passes, skipped where this CPU lacks it.
#pragma once

#include <cstdint>

#include "dolvane_variants.h"
#include "sort.h"

struct contender {
    const char* name;
    sort_fn sort;
    dolvane_variant variant;  // dispatched for the plain entries
};

inline const contender contenders[] = {
    {"merge_sort", merge_sort, dolvane_variant::dispatched},
    {"dolvane_sort", dolvane_sort, dolvane_variant::dispatched},
    {"dolvane_scalar", dolvane_sort_as<dolvane_variant::scalar>, dolvane_variant::scalar},
    {"dolvane_avx2", dolvane_sort_as<dolvane_variant::avx2>, dolvane_variant::avx2},
    {"dolvane_avx512", dolvane_sort_as<dolvane_variant::avx512>, dolvane_variant::avx512},
    {"dolvane_neon", dolvane_sort_as<dolvane_variant::neon>, dolvane_variant::neon},
};
