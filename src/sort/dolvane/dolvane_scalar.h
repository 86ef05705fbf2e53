// Internal: the scalar dolvane distribution, shared by the pass over one
// range (dolvane_scalar.cpp) and the passes over short ranges
// (dolvane_short_scalar.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "asm_i386.h"
#include "dolvane_split.h"

#if !(defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)))
namespace dolvane {

// at, replaced by less_at when key < pivot and by greater_at when key > pivot.
// A key's class is random, so this must be conditional selects, as a test
// of the machine code checks; x86 takes the distribution in assembly.
inline size_t cursor_for(uint32_t key, uint32_t pivot, size_t less_at, size_t at, size_t greater_at)
{
    at = key < pivot ? less_at : at;
    return key > pivot ? greater_at : at;
}

}  // namespace dolvane
#endif

namespace dolvane {

#if defined(__x86_64__) && defined(__GNUC__)
// One element at byte offset OFFSET from the loop's index. pivot - key sets
// carry for a greater key: cmovb picks the greater cursor, adc advances it.
// key - pivot then sets carry for a less key and zero for an equal one, for
// the less cursor (cmovb, adc) and the equal cursor (cmove). No cmova: it
// reads two flags and, on the Zen 5 this was tuned on, costs twice a cmovb.
#define DISTRIBUTE_STEP(OFFSET)                 \
    "movl " OFFSET "(%[sk],%[i],4), %[key]\n\t" \
    "movl " OFFSET "(%[st],%[i],4), %[tag]\n\t" \
    "movq %[eq], %[at]\n\t"                     \
    "leaq 1(%[eq]), %[next]\n\t"                \
    "cmpl %[key], %[pivot]\n\t"                 \
    "cmovbq %[greater], %[at]\n\t"              \
    "adcq $0, %[greater]\n\t"                   \
    "cmpl %[pivot], %[key]\n\t"                 \
    "cmovbq %[less], %[at]\n\t"                 \
    "cmoveq %[next], %[eq]\n\t"                 \
    "adcq $0, %[less]\n\t"                      \
    "movl %[key], (%[dk],%[at],4)\n\t"          \
    "movl %[tag], (%[dt],%[at],4)\n\t"
#endif

inline void distribute(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot, size_t less_at,
                size_t equal_at, size_t greater_at)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // No branch but the loop's own. Two elements a round, indexed from -n up
    // to zero, so the loop's count costs one fused add-and-branch per pair.
    if (hi < lo) return;
    const auto n = static_cast<ptrdiff_t>(hi - lo + 1);
    const uint32_t* src_keys = src.keys + lo + n;
    const uint32_t* src_tags = src.tags + lo + n;
    ptrdiff_t i = -n;
    uint32_t key, tag;
    size_t at, next;
#define DISTRIBUTE_OPERANDS                                                                              \
    : [i] "+r"(i), [less] "+r"(less_at), [eq] "+r"(equal_at), [greater] "+r"(greater_at),                \
      [key] "=&r"(key), [tag] "=&r"(tag), [at] "=&r"(at), [next] "=&r"(next)                             \
    : [sk] "r"(src_keys), [st] "r"(src_tags), [dk] "r"(dst.keys), [dt] "r"(dst.tags), [pivot] "r"(pivot) \
    : "cc", "memory"
    if (n & 1) {
        __asm__ volatile(DISTRIBUTE_STEP("") "incq %[i]" DISTRIBUTE_OPERANDS);
        if (i == 0) return;
    }
    __asm__ volatile("1:\n\t" DISTRIBUTE_STEP("") DISTRIBUTE_STEP("4") "addq $2, %[i]\n\t"
                     "jnz 1b" DISTRIBUTE_OPERANDS);
#undef DISTRIBUTE_OPERANDS
#undef DISTRIBUTE_STEP
#elif defined(__i386__) && defined(__GNUC__)
    // Six registers, what the 32-bit machine leaves where the frame pointer
    // keeps its own. Every cursor is a word number, its slot's address over
    // four (exact: the words are 4-byte aligned), so a carry advances it one
    // slot and "(,at,4)" reaches the slot with no base register. The equal
    // cursor is not kept: each element goes to one block, so it is the
    // source cursor less the other two plus a constant. The less and greater
    // cursors' chains are then one add with carry, as in the 64-bit loop,
    // and the choice of slot hangs off the chains rather than lying on them
    // (advancing the chosen slot back into its block's cursor made a chain
    // of four). Two elements a round, as there. Longer ranges take loops in
    // assembly (distribute_i386.S): where the CPU has SSE2, those of 16
    // elements on take the 64-bit loop's steps, with the equal cursor in the
    // seventh register and two offsets in xmm registers (the loop here makes
    // five loads an element, that one two; from 16 on, measured on a Zen 3,
    // it pays for its call); elsewhere, those of 32 on (every range the
    // scalar build splits) take this loop with a seventh register.
    if (hi < lo) return;
    const auto word_of = [](const uint32_t* at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at) / 4); };
    uint32_t p = word_of(src.keys + lo);
    const uint32_t end = word_of(src.keys + hi + 1);
    uint32_t less = word_of(dst.keys + less_at);
    uint32_t greater = word_of(dst.keys + greater_at);
    const auto src_tags_from_keys =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(src.tags) - reinterpret_cast<uintptr_t>(src.keys));
    const uint32_t dst_tags_from_keys = word_of(dst.tags) - word_of(dst.keys);
    if (end - p >= 16 && __builtin_cpu_supports("sse2")) {
        sortbench_distribute_sse2_i386(p, end, less, word_of(dst.keys + equal_at), greater, pivot, src_tags_from_keys,
                                       dst_tags_from_keys);
        return;
    }
    // equal = equal_base + p - less - greater, in wrapping arithmetic.
    const uint32_t equal_base = word_of(dst.keys + equal_at) - p + less + greater;
    // The round's second element is one word on.
    const uint32_t equal_base_1 = equal_base + 1;
    if (end - p >= 32) {
        sortbench_distribute_i386(p, end, less, greater, pivot, src_tags_from_keys, dst_tags_from_keys * 4,
                                  equal_base, equal_base_1);
        return;
    }
    uint32_t key;
    uint32_t at;
#define DISTRIBUTE_STEP(OFF, EB)                       \
    "movl " OFF "(,%[p],4), %[key]\n\t"               \
    "movl %[" EB "], %[at]\n\t"                       \
    "addl %[p], %[at]\n\t"                            \
    "subl %[less], %[at]\n\t"                         \
    "subl %[greater], %[at]\n\t"                      \
    "cmpl %[key], %[pivot]\n\t"                       \
    "cmovbl %[greater], %[at]\n\t"                    \
    "adcl $0, %[greater]\n\t"                         \
    "cmpl %[pivot], %[key]\n\t"                       \
    "cmovbl %[less], %[at]\n\t"                       \
    "adcl $0, %[less]\n\t"                            \
    "movl %[key], (,%[at],4)\n\t"                     \
    "movl %[sd], %[key]\n\t"                          \
    "movl " OFF "(%[key],%[p],4), %[key]\n\t"         \
    "addl %[dd], %[at]\n\t"                           \
    "movl %[key], (,%[at],4)\n\t"
#define DISTRIBUTE_OPERANDS                                                                              \
    : [p] "+r"(p), [less] "+r"(less), [greater] "+r"(greater), [key] "=&r"(key), [at] "=&r"(at)          \
    : [pivot] "r"(pivot), [eb] "m"(equal_base), [eb1] "m"(equal_base_1), [end] "m"(end),               \
      [sd] "m"(src_tags_from_keys), [dd] "m"(dst_tags_from_keys)                                         \
    : "cc", "memory"
    if ((end - p) & 1) {
        __asm__ volatile(DISTRIBUTE_STEP("", "eb") "incl %[p]" DISTRIBUTE_OPERANDS);
        if (p == end) return;
    }
    __asm__ volatile("1:\n\t" DISTRIBUTE_STEP("", "eb") DISTRIBUTE_STEP("4", "eb1") "addl $2, %[p]\n\t"
                     "cmpl %[end], %[p]\n\t"
                     "jb 1b" DISTRIBUTE_OPERANDS);
#undef DISTRIBUTE_OPERANDS
#undef DISTRIBUTE_STEP
#else
    const uint32_t* __restrict src_keys = src.keys;
    const uint32_t* __restrict src_tags = src.tags;
    uint32_t* __restrict dst_keys = dst.keys;
    uint32_t* __restrict dst_tags = dst.tags;
    for (size_t i = lo; i <= hi; ++i) {
        const uint32_t key = src_keys[i];
        const size_t at = cursor_for(key, pivot, less_at, equal_at, greater_at);
        dst_keys[at] = key;
        dst_tags[at] = src_tags[i];
        less_at += key < pivot;
        equal_at += key == pivot;
        greater_at += key > pivot;
    }
#endif
}

}  // namespace dolvane
