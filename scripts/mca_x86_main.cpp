// The sort that scripts/mca-x86 traces: the program's data sorted once by one
// contender. The sort call alone lies between two marker calls, which the
// script finds by address, so the trace leaves out the fill and the check.
// Usage: mca_x86 <merge|scalar|avx2> <count> <seed>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dolvane_variants.h"
#include "driver.h"
#include "sort.h"

// Kept out of line and distinct (noipa: no identical-code folding), so each
// has an address of its own that runs once, right before and after the sort.
extern "C" __attribute__((noipa)) void mca_x86_sort_begins()
{
    asm volatile("nop" ::: "memory");
}

extern "C" __attribute__((noipa)) void mca_x86_sort_ends()
{
    asm volatile("nop\n\tnop" ::: "memory");
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <merge|scalar|avx2> <count> <seed>\n", argv[0]);
        return 2;
    }
    const bool merge = std::strcmp(argv[1], "merge") == 0;
    dolvane_variant variant = dolvane_variant::dispatched;
    for (dolvane_variant v : {dolvane_variant::scalar, dolvane_variant::avx2}) {
        if (std::strcmp(argv[1], dolvane_variant_name(v)) == 0) variant = v;
    }
    if (!merge && variant == dolvane_variant::dispatched) {
        std::fprintf(stderr, "no contender named %s\n", argv[1]);
        return 2;
    }
    // Without it the trace would be of another build than the one asked for.
    if (!merge && !dolvane_variant_available(variant)) {
        std::fprintf(stderr, "this CPU cannot run the %s passes (QEMU's CPU model lacks it?)\n", argv[1]);
        return 3;
    }
    const auto count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::vector<uint32_t> keys(count), tags(count);
    fill_test_data_seeded(keys.data(), tags.data(), count, seed);

    mca_x86_sort_begins();
    if (merge) {
        merge_sort(keys.data(), tags.data(), count);
    } else {
        dolvane_sort_variant(keys.data(), tags.data(), count, variant);
    }
    mca_x86_sort_ends();

    if (check_sorted(keys.data(), tags.data(), count) != 0) {
        std::fprintf(stderr, "the traced sort went wrong\n");
        return 1;
    }
    std::printf("sorted %u\n", count);
    return 0;
}
