// One process's times for scripts/tree-ratios: the program's data (a fixed
// seed) sorted by one contender at each size, a fresh copy each sort, the
// sort's own scratch allocation inside the time; prints the fastest round's
// ns an element at each size. --keep-heap first: the heap keeps what is
// freed, as the program's own run tells it to (docs/timing.md), so no sort's
// scratch comes back as fresh pages.
// Usage: tree_times [--keep-heap] <merge|scalar|avx2> <seed> <min ms a size> <count>...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dolvane_variants.h"
#include "driver.h"
#include "platform.h"
#include "sort.h"
#include "words.h"

int main(int argc, char** argv)
{
    const char* const name = argv[0];
    const bool keep_heap = argc > 1 && std::strcmp(argv[1], "--keep-heap") == 0;
    if (keep_heap) {
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s [--keep-heap] <merge|scalar|avx2> <seed> <min ms a size> <count>...\n",
                     name);
        return 2;
    }
    if (keep_heap) {
        uint32_t largest = 0;
        for (int a = 4; a < argc; ++a) {
            const auto count = static_cast<uint32_t>(std::strtoul(argv[a], nullptr, 10));
            if (count > largest) largest = count;
        }
        const size_t largest_block = size_t{largest} * sizeof(uint32_t);
        if (!heap_keep_freed_memory(largest_block)) keep_released_words(largest_block);
    }
    const bool merge = std::strcmp(argv[1], "merge") == 0;
    dolvane_variant variant = dolvane_variant::dispatched;
    for (dolvane_variant v : {dolvane_variant::scalar, dolvane_variant::avx2}) {
        if (std::strcmp(argv[1], dolvane_variant_name(v)) == 0) variant = v;
    }
    if (!merge && (variant == dolvane_variant::dispatched || !dolvane_variant_available(variant))) {
        std::fprintf(stderr, "no contender %s on this CPU\n", argv[1]);
        return 2;
    }
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const double min_ms = std::strtod(argv[3], nullptr);
    for (int a = 4; a < argc; ++a) {
        const auto count = static_cast<uint32_t>(std::strtoul(argv[a], nullptr, 10));
        std::vector<uint32_t> input_keys(count), input_tags(count), keys(count), tags(count);
        fill_test_data_seeded(input_keys.data(), input_tags.data(), count, seed);
        double best = 1e300, spent = 0;
        // At least 5 rounds, and as many more as min_ms of sorting takes.
        for (int round = 0; round < 5 || spent < min_ms * 1e6; ++round) {
            keys = input_keys;
            tags = input_tags;
            const auto start = std::chrono::steady_clock::now();
            if (merge) {
                merge_sort(keys.data(), tags.data(), count);
            } else {
                dolvane_sort_variant(keys.data(), tags.data(), count, variant);
            }
            const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            spent += ns;
            if (ns < best) best = ns;
        }
        if (check_sorted(keys.data(), tags.data(), count) != 0) {
            std::fprintf(stderr, "%s went wrong at %u elements\n", argv[1], count);
            return 1;
        }
        std::printf("%u %.4f\n", count, best / count);
    }
    return 0;
}
