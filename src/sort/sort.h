// The two contenders: stable sorts of paired arrays (32-bit keys, each
// carrying a 32-bit tag), ordered by unsigned key alone.
#pragma once

#include <cstdint>
#include <vector>

// Sorts keys[0..count) ascending, moving tags[i] with keys[i]; pairs with
// equal keys keep their input order. Scratch memory is allocated and
// released inside the call, so timing the call times the allocation too.
void merge_sort(uint32_t* keys, uint32_t* tags, uint32_t count);
void dolvane_sort(uint32_t* keys, uint32_t* tags, uint32_t count);

using sort_fn = void (*)(uint32_t* keys, uint32_t* tags, uint32_t count);

// Heap array of count 32-bit words. Never returns null: when the heap is
// exhausted it writes one line to stderr and ends the process with
// exit_out_of_memory, since no caller has a way to report the failure.
uint32_t* allocate_words(uint32_t count);
void release_words(uint32_t* words);

constexpr int exit_out_of_memory = 2;

// What a sort did, recorded by the probed entries below. They run the very
// same code as the plain entries (one template, two instantiations), so the
// plain entries pay nothing for it; tests use them to pin the algorithm.
struct sort_probe {
    struct range { uint32_t lo, hi; };
    uint64_t key_comparisons = 0;  // merge: evaluations of the merge's key test
    std::vector<range> merges;     // merge: each finished merge, in order
    uint64_t passes = 0;           // dolvane: passes run
    uint32_t max_level = 0;        // dolvane: deepest pass nesting (top pass = 1)
    uint32_t max_stack_depth = 0;  // dolvane: deepest real recursion (top = 1)
};

void merge_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe);
void dolvane_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe);
