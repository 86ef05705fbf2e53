// Internal: the dolvane sort's pass implementations by instruction set, for
// tests and micro-benchmarks. The program itself only calls dolvane_sort,
// which picks the best variant the CPU has, once per process.
#pragma once

#include <cstdint>

#include "sort.h"
#include "sort_probe.h"

enum class dolvane_variant { dispatched, scalar, avx2, avx512, neon };

inline constexpr dolvane_variant dolvane_variants[] = {
    dolvane_variant::dispatched, dolvane_variant::scalar, dolvane_variant::avx2, dolvane_variant::avx512,
    dolvane_variant::neon};

// "dispatched", "scalar", "avx2", "avx512" or "neon".
const char* dolvane_variant_name(dolvane_variant variant);
// Whether this CPU (and its operating system) can run the variant.
bool dolvane_variant_available(dolvane_variant variant);
// The variant dolvane_sort runs on this CPU: never dispatched.
dolvane_variant dolvane_dispatched_variant();

// dolvane_sort with the passes of one variant; the variant must be available.
void dolvane_sort_variant(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant);
void dolvane_sort_variant_probed(uint32_t* keys, uint32_t* tags, uint32_t count, dolvane_variant variant,
                                 sort_probe& probe);

// What dolvane_sort_variant does between allocating its scratch pair and
// releasing it, over lo..hi (hi > lo), both pairs of count elements: the
// passes of one range of a larger array, timed without the allocation.
// Loads and stores lo..hi of both pairs and no other slot, but: the NEON
// variant's loads of a short range span up to 3 slots beside it, inside the
// arrays; and the AVX2 one (the dispatched one where the CPU takes it) also
// loads and stores back, in both pairs, up to 7 slots before lo
// (split_avx2's window for a block's last slots, dolvane_split.h) and up to
// 8 after hi (the short ranges' whole vectors, dolvane_vectors_avx2.h),
// where the arrays of count hold them, each left holding what it held. So
// those slots must be writable, and two AVX2 calls at once on ranges of one
// array with fewer than 15 slots between them race on the slots their
// windows share; with fewer than 8 between, one may store stale values back
// over what the other has just written in its range (two threads so were
// seen to get wrong results, and once to crash).
void dolvane_passes_variant(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                            uint32_t count, uint32_t lo, uint32_t hi, dolvane_variant variant);
void dolvane_passes_variant_probed(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                                   uint32_t count, uint32_t lo, uint32_t hi, dolvane_variant variant,
                                   sort_probe& probe);

// dolvane_sort_variant as a plain sort entry, for tables of sorts.
template <dolvane_variant V>
void dolvane_sort_as(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    dolvane_sort_variant(keys, tags, count, V);
}

// The longest range the scalar and NEON variants' pass loops hand to the
// scalar passes for short ranges (from which the NEON variant hands those of
// up to 8 on to its registers); longer ones take the variant's pass over one
// range. Below 32 the vector loops' set-up and block-end handling outweigh
// their gain (measured on the benchmark's data when every vector variant
// used it: 16 and 32 alike, 8 and 64 slower). The AVX-512 variant keeps
// ranges of up to 32 in registers, and the AVX2 one takes those of up to 63
// in vectors with no loop, so neither uses this.
constexpr uint32_t dolvane_scalar_short_max = 31;
