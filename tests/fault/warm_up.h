// The page faults a process takes once, which are its own and not the data's:
// the first call of each sort maps its code, and the deepest recursion maps
// stack pages. Taken before the run, they leave its sort calls only the
// data's to take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "driver.h"

constexpr uint32_t warm_up_count = 4096;

__attribute__((noinline)) inline void touch_stack()
{
    volatile char area[256 * 1024];
    for (size_t i = 0; i < sizeof area; i += 1024) area[i] = 0;
}

// A small sort of each, on the caller's two arrays of warm_up_count
// elements, then a touch of the stack.
inline void map_code_and_stack(uint32_t* keys, uint32_t* tags)
{
    for (sort_fn sort : {merge_sort, dolvane_sort}) {
        fill_test_data_seeded(keys, tags, warm_up_count, 1);
        sort(keys, tags, warm_up_count);
    }
    touch_stack();
}
