// Internal: what a sort did, for tests that pin each algorithm's own steps.
#pragma once

#include <cstdint>
#include <vector>

// Recorded by the probed entries below. They run the same code as the plain
// entries (one template, two instantiations), so the plain entries pay
// nothing for it. One exception: where the plain merge sort takes its
// left-run steps in x86-64 assembly, the probed one takes the same steps in
// C++, which lets it count every key test it makes.
struct sort_probe {
    struct range { uint32_t lo, hi; };
    struct pass {
        uint32_t lo, hi, pivot;
        bool in_registers;  // by the passes that keep a short range in vector registers
        bool unrolled;      // by the passes that take a short range in vectors with no loop
    };
    uint64_t key_comparisons = 0;  // merge: evaluations of the merge's key test
    std::vector<range> merges;     // merge: each finished merge, in order
    std::vector<pass> passes;      // dolvane: each pass, in the order run
    uint32_t max_level = 0;        // dolvane: deepest pass nesting (top pass = 1)
    uint32_t max_stack_depth = 0;  // dolvane: deepest real recursion (top = 1)
};

void merge_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe);
// The merge sort's range step alone: sorts lo..hi of keys/tags, touching no
// slot outside lo..hi of them or of the scratch arrays, so a test can sort a
// range at indexes beyond 2^31 with only that window of memory mapped.
void merge_sort_range_probed(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi, uint32_t* scratch_keys,
                             uint32_t* scratch_tags, sort_probe& probe);
void dolvane_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe);
