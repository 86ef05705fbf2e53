// libFuzzer target: the input becomes a paired array, and both sorts (every
// build of the dolvane passes this CPU runs) must
// give exactly std::stable_sort's result: same pairs, same order, equal keys
// in input order. The first byte picks how many bytes make a key (1, 2 or 4,
// so short inputs are rich in equal keys) and whether the top bit is set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "contenders.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const unsigned widths[] = {1, 2, 4};
    const unsigned width = widths[data[0] % 3];
    const uint32_t top_bit = (data[0] & 0x8) != 0 ? 0x80000000u : 0u;
    ++data;
    --size;
    const auto count = static_cast<uint32_t>(size / width);
    std::vector<uint32_t> keys(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        for (unsigned b = 0; b < width; ++b) key |= uint32_t{data[i * width + b]} << (8 * b);
        keys[i] = key | top_bit;
    }
    for (const contender& who : contenders) {
        if (dolvane_variant_available(who.variant) && !sorts_like_reference(who.sort, keys)) std::abort();
    }
    return 0;
}
