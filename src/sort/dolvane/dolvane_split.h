// Internal: one pass's two scans (count, then distribute) of the dolvane
// sort, one build per instruction set, each in a file of its own. The pass
// loop and the choice among the builds live in dolvane_sort.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dolvane {

struct pair_arrays {
    uint32_t* keys;
    uint32_t* tags;
};

// The two pairs the passes below a range move between, as sides: side 0 is
// the final arrays, side 1 the scratch, and a pass reads side s and writes
// side s ^ 1, so going a level down flips one bit. Four pointers swapped at
// each level instead live on the stack in the 32-bit build (the AVX2 and
// AVX-512 passes in registers align their stack and have six general
// registers), and each level loaded and stored all four; measured, that cost
// the 32-bit AVX2 build 3 % of its time at 10,000 elements.
struct pass_sides {
    uint32_t* keys[2];
    uint32_t* tags[2];
};

// The sides of the passes over a range whose source is src: src is side 0
// where it is the final arrays, side 1 where it is not.
inline pass_sides sides_from(pair_arrays src, pair_arrays dst, bool source_is_final)
{
    return source_is_final ? pass_sides{{src.keys, dst.keys}, {src.tags, dst.tags}}
                           : pass_sides{{dst.keys, src.keys}, {dst.tags, src.tags}};
}

struct class_counts {
    uint32_t less, equal, greater;
};

inline class_counts operator+(class_counts a, class_counts b)
{
    return {a.less + b.less, a.equal + b.equal, a.greater + b.greater};
}

// Counts lo..hi of src around pivot, then moves it into dst: the less block
// from lo, the equal block from lo + less, the greater block from
// hi - greater + 1, each block in source order. Returns the counts. Reads
// src's lo..hi and writes dst's, and touches no other slot but in
// split_avx2: it puts a block's last slots in through a window of eight
// ending at the block's end, which for a less block of fewer than 8 reaches
// back before lo, so it also loads and stores back up to 7 slots of dst
// before lo (those the arrays hold), each left holding what it held. They
// are loaded and stored back, not left alone: a call at the same time on the
// range just before may see what it wrote there undone.
using split_fn = class_counts (*)(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);

// The scalar build's two scans alone, for the NEON build's tails. The
// distribution moves lo..hi of src into dst, each element to the cursor of
// its class (indexes into dst), which it then advances.
class_counts count_scalar(const uint32_t* keys, size_t lo, size_t hi, uint32_t pivot);
void distribute_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot, size_t less_at,
                       size_t equal_at, size_t greater_at);

class_counts split_scalar(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define DOLVANE_X86 1
// Only call these where the CPU has the instruction set; split_avx2 needs a
// range of at least 8, and touches up to 7 slots of dst before it.
class_counts split_avx2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);
class_counts split_avx512(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);
#if !defined(__SSE2__)
// split_scalar with its count vectorised, for CPUs with SSE2.
class_counts split_scalar_sse2(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);
#endif
#endif

#if defined(__GNUC__) && defined(__aarch64__)
#define DOLVANE_NEON 1
class_counts split_neon(pair_arrays src, pair_arrays dst, size_t lo, size_t hi, uint32_t pivot);
#endif

// A block's write cursor as a pointer into the destination keys; the tag
// slot lies a fixed byte distance away in the destination tags. One register
// and one addressing mode serve both stores.
struct block_cursor {
    uint32_t* at;
    uint32_t* end;  // one past the block's last key slot
};

inline uint32_t* tag_slot(uint32_t* key_slot, uintptr_t tags_from_keys)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(key_slot) + tags_from_keys);
}

inline uintptr_t tags_from_keys(pair_arrays dst)
{
    return reinterpret_cast<uintptr_t>(dst.tags) - reinterpret_cast<uintptr_t>(dst.keys);
}

// The three blocks of lo..hi in dst, from the class counts.
inline void block_cursors(pair_arrays dst, size_t lo, size_t hi, class_counts c, block_cursor (&blocks)[3])
{
    uint32_t* const less = dst.keys + lo;
    uint32_t* const equal = less + c.less;
    uint32_t* const greater = dst.keys + hi + 1 - c.greater;
    blocks[0] = {less, equal};
    blocks[1] = {equal, greater};
    blocks[2] = {greater, dst.keys + hi + 1};
}

}  // namespace dolvane
