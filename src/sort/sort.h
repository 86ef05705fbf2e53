// The two contenders: stable sorts of paired arrays (32-bit keys, each
// carrying a 32-bit tag), ordered by unsigned key alone.
#pragma once

#include <cstdint>

// Sorts keys[0..count) ascending, moving tags[i] with keys[i]; pairs with
// equal keys keep their input order. Scratch memory is allocated and
// released inside the call, so timing the call times the allocation too.
void merge_sort(uint32_t* keys, uint32_t* tags, uint32_t count);
void dolvane_sort(uint32_t* keys, uint32_t* tags, uint32_t count);

using sort_fn = void (*)(uint32_t* keys, uint32_t* tags, uint32_t count);
