// The result check: key order, and stability read from the rising tags.
#include <cstdint>

#include "driver.h"

int check_sorted(const uint32_t* keys, const uint32_t* tags, uint32_t count)
{
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (keys[i] < keys[i + 1]) continue;
        if (keys[i] != keys[i + 1]) return 1;
        // Equal keys: input tags rise, so a stable sort keeps them rising;
        // an equal tag means a pair was duplicated.
        if (tags[i] >= tags[i + 1]) return 1;
    }
    return 0;
}
