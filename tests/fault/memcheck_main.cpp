// Both sorts, each dolvane build this CPU runs, over small and odd sizes of
// every shape, for Valgrind's
// memcheck: any read of a scratch word before it was written shows up as a
// use of an uninitialised value once it steers an index or a comparison.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "contenders.h"
#include "reference.h"
#include "shapes.h"

int main()
{
    const uint32_t sizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 255, 257, 1000, 4099};
    int faults = 0;
    for (const contender& who : contenders) {
        if (!dolvane_variant_available(who.variant)) {
            std::printf("%s: not run, this CPU (as Valgrind shows it) lacks it\n", who.name);
            continue;
        }
        for (const input_shape& what : input_shapes) {
            for (uint32_t n : sizes) {
                if (!sorts_like_reference(who.sort, what.make(n))) {
                    std::fprintf(stderr, "wrong result: %s, n=%u, %s\n", who.name, n, what.name);
                    ++faults;
                }
            }
        }
        std::printf("%s: run\n", who.name);
    }
    std::printf("%s\n", faults == 0 ? "all sorted" : "faults found");
    return faults == 0 ? 0 : 1;
}
