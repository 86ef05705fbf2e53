// Both sorts over small and odd sizes of several shapes, for Valgrind's
// memcheck: any read of a scratch word before it was written shows up as a
// use of an uninitialised value once it steers an index or a comparison.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "reference.h"
#include "sort.h"

int main()
{
    const uint32_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 255, 257, 1000, 4099};
    int faults = 0;
    for (uint32_t n : sizes) {
        for (uint32_t shape = 0; shape < 6; ++shape) {
            std::vector<uint32_t> keys(n);
            uint32_t x = n * 2654435761u + shape;
            for (uint32_t i = 0; i < n; ++i) {
                x = x * 1664525u + 1013904223u;
                const uint32_t by_shape[] = {x, x % 3, i, n - i, std::min(i, n - 1 - i), 0xFFFFFFF0u | (x >> 28)};
                keys[i] = by_shape[shape];
            }
            for (sort_fn sort : {merge_sort, dolvane_sort}) {
                if (!sorts_like_reference(sort, keys)) {
                    std::fprintf(stderr, "wrong result: %s, n=%u, shape %u\n",
                                 sort == merge_sort ? "merge_sort" : "dolvane_sort", n, shape);
                    ++faults;
                }
            }
        }
    }
    std::printf("%s\n", faults == 0 ? "all sorted" : "faults found");
    return faults == 0 ? 0 : 1;
}
