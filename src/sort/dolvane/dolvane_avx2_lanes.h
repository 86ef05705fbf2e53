// Internal: lane tables of the AVX2 dolvane passes, shared by the pass over
// one range (dolvane_avx2.cpp) and the passes kept in registers
// (dolvane_registers_avx2.h) and in vectors (dolvane_vectors_avx2.h).
#pragma once

#include <cstdint>

#include "dolvane_split.h"

#if defined(DOLVANE_X86)
#include <immintrin.h>

#define DOLVANE_AVX2 __attribute__((target("avx2,popcnt")))

namespace dolvane {
namespace avx2 {

// For each 8-bit lane mask, the lane indices that gather the set lanes to the
// front in order: a vpermd with it compresses one class of a vector.
struct lane_table {
    uint32_t lanes[256][8];
};

constexpr lane_table make_lane_table()
{
    lane_table t{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < 8; ++lane) {
            if ((mask >> lane) & 1u) t.lanes[mask][n++] = lane;
        }
    }
    return t;
}

alignas(64) inline constexpr lane_table compress_lanes = make_lane_table();

DOLVANE_AVX2 inline __m256i compress_indices(unsigned mask)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(compress_lanes.lanes[mask]));
}

// Windows of eight read at an offset: lanes set below n, and from n on.
alignas(64) inline constexpr int32_t lane_edges[24] = {-1, -1, -1, -1, -1, -1, -1, -1, 0,  0,  0,  0,
                                                       0,  0,  0,  0,  -1, -1, -1, -1, -1, -1, -1, -1};

// Lanes 0..n-1 set, n = 0..8.
DOLVANE_AVX2 inline __m256i first_lanes_mask(uint32_t n)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane_edges + 8 - n));
}

// Lanes n..7 set, n = 0..8.
DOLVANE_AVX2 inline __m256i lanes_from_mask(uint32_t n)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane_edges + 16 - n));
}

// Lanes a..b-1 set, 0 <= a <= b <= 8.
DOLVANE_AVX2 inline __m256i lanes_mask(uint32_t a, uint32_t b)
{
    return _mm256_and_si256(lanes_from_mask(a), first_lanes_mask(b));
}

alignas(64) inline constexpr int32_t lane_cycle[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3,
                                                       4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};

// vpermd indices that move every lane up by s (0..8), the top ones wrapping
// round to the bottom: lane j takes lane (j - s) mod 8.
DOLVANE_AVX2 inline __m256i lanes_up(uint32_t s)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane_cycle + 8 - s));
}

// ...and down by s (0..16): lane j takes lane (j + s) mod 8.
DOLVANE_AVX2 inline __m256i lanes_down(uint32_t s)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane_cycle + s));
}

// The top bit of each lane: a compare's result as a lane mask.
DOLVANE_AVX2 inline unsigned lane_bits(__m256i v)
{
    const auto bits = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    // Eight lanes, eight bits: lets g++ drop the zero-extension of a mask
    // anded with 0xFF or used as a table index.
    if (bits > 0xFFu) __builtin_unreachable();
    return bits;
}

DOLVANE_AVX2 inline __m256i flip_sign(__m256i v)
{
    // Signed compares order the sign-flipped values as unsigned ones.
    return _mm256_xor_si256(v, _mm256_set1_epi32(static_cast<int>(0x80000000u)));
}

}  // namespace avx2
}  // namespace dolvane

#endif  // DOLVANE_X86
