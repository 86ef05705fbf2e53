// Internal: the sorts' functions in 32-bit x86 assembly, for their callers
// (merge_sort.cpp, dolvane/dolvane_scalar.h, dolvane/dolvane_registers_avx2.h) and the test that calls them
// directly. The files with their code say what each takes.
#pragma once

#if defined(__i386__) && defined(__GNUC__)
#include <cstddef>
#include <cstdint>

// merge_left_run_i386.S
struct merge_cursors {
    const uint32_t* left;
    const uint32_t* right;
    uint32_t* out;
};
extern "C" void sortbench_merge_left_run_i386(merge_cursors* c, const uint32_t* left_last,
                                              ptrdiff_t scratch_tags_from_keys, ptrdiff_t tags_from_keys)
    __asm__("sortbench_merge_left_run_i386");
extern "C" void sortbench_merge_small_i386(uint32_t* keys, uint32_t* scratch_keys, ptrdiff_t tags_from_keys,
                                           ptrdiff_t scratch_tags_from_keys, const uint8_t* merges, uint32_t count)
    __asm__("sortbench_merge_small_i386");
// The merges the merge sort hands sortbench_merge_small_i386 for a range of
// n elements, 2 <= n <= 16 (merge_sort.cpp).
const uint8_t* sortbench_small_merges_i386(uint32_t n);

// dolvane/distribute_i386.S
extern "C" void sortbench_distribute_i386(uint32_t p, uint32_t end, uint32_t less, uint32_t greater, uint32_t pivot,
                                          uint32_t src_tags_from_keys, uint32_t dst_tags_from_keys,
                                          uint32_t equal_base, uint32_t equal_base_1)
    __asm__("sortbench_distribute_i386");
// The same with SSE2, the equal cursor a word number and the destination
// tags' offset in words: only where the CPU has SSE2.
extern "C" void sortbench_distribute_sse2_i386(uint32_t p, uint32_t end, uint32_t less, uint32_t equal,
                                               uint32_t greater, uint32_t pivot, uint32_t src_tags_from_keys,
                                               uint32_t dst_tags_from_keys) __asm__("sortbench_distribute_sse2_i386");

// dolvane/registers_avx2_i386.S: register_passes_2_8 with no probe, AVX2; from an asm statement: eax &sides, ecx lo,
// edx m + 16 * side, ymm0/ymm1 keys/tags in lanes 0..m-1; eax, ecx, edx, ymm0-7 not kept.
extern "C" void sortbench_register_passes_2_8_i386() __asm__("sortbench_register_passes_2_8_i386");
// The same for register_passes_9_16: eax &sides, ecx lo, edx m + 32 * side (9 <= m <= 16), keys and tags read from
// side's pair at lo; eax, ecx, edx, ymm0-7 not kept.
extern "C" void sortbench_register_passes_9_16_i386() __asm__("sortbench_register_passes_9_16_i386");
#endif
