// The result checks: key order, stability read from the rising tags, and
// every pair intact.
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

int check_pairs(const uint32_t* keys, const uint32_t* tags, const uint32_t* master_keys, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // The tags are the input's indices; a tag beyond them is a fault
        // of its own and must not be followed.
        if (tags[i] >= count || keys[i] != master_keys[tags[i]]) return 1;
    }
    return 0;
}
