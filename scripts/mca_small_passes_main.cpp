// The sort that scripts/mca-small-passes traces: the program's data sorted
// once by one build of the dolvane passes. A probed sort of the same data
// first says how many passes cover fewer than 32 elements, by length.
// Usage: mca_small_passes <scalar|neon> <count> <seed>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dolvane_variants.h"
#include "driver.h"
#include "sort_probe.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <scalar|neon> <count> <seed>\n", argv[0]);
        return 2;
    }
    dolvane_variant variant = dolvane_variant::dispatched;
    for (dolvane_variant v : dolvane_variants) {
        if (std::strcmp(argv[1], dolvane_variant_name(v)) == 0) variant = v;
    }
    if (variant == dolvane_variant::dispatched || !dolvane_variant_available(variant)) {
        std::fprintf(stderr, "no build of the passes named %s here\n", argv[1]);
        return 2;
    }
    const auto count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    std::vector<uint32_t> keys(count), tags(count);
    fill_test_data_seeded(keys.data(), tags.data(), count, seed);

    std::vector<uint32_t> probed_keys = keys, probed_tags = tags;
    sort_probe probe;
    dolvane_sort_variant_probed(probed_keys.data(), probed_tags.data(), count, variant, probe);
    // Passes by length: 2-8, 9-16, 17-31.
    unsigned short_passes[3] = {0, 0, 0};
    for (const auto& pass : probe.passes) {
        const uint32_t m = pass.hi - pass.lo + 1;
        if (m < 32) ++short_passes[m <= 8 ? 0 : m <= 16 ? 1 : 2];
    }
    std::printf("passes %zu\nshort 2-8 %u\nshort 9-16 %u\nshort 17-31 %u\n", probe.passes.size(), short_passes[0],
                short_passes[1], short_passes[2]);

    dolvane_sort_variant(keys.data(), tags.data(), count, variant);
    if (keys != probed_keys || tags != probed_tags || check_sorted(keys.data(), tags.data(), count) != 0) {
        std::fprintf(stderr, "the traced sort went wrong\n");
        return 1;
    }
    return 0;
}
