// Top-down merge sort of paired arrays. Each merge copies the left run into
// scratch as is and the right run reversed, so the two runs' largest keys meet
// in the middle: one key comparison per output element, and no end-of-run
// test for the right run.
//
// The merge is one dependency chain per output element (compare, select the
// next candidates, compare again), so the code is built around keeping that
// chain short: conditional moves rather than branches, candidates loaded a
// step ahead, and ranges of up to 16 elements unrolled at compile time.
#include <cstddef>
#include <cstdint>

#include "asm_i386.h"
#include "sort.h"
#include "sort_probe.h"
#include "words.h"

#if defined(__SSE2__) || (defined(__i386__) && defined(__GNUC__))
#include <emmintrin.h>
#define MERGE_SSE2 1
#endif

// The copies and merge of each merge. 32-bit x86: inlined into every caller;
// left to the inliner, g++ keeps some out of line, and a call, with the
// spills around it on 7 registers, costs more than most of these merges.
// Elsewhere the inliner's choice stands (the merge inlined into the range
// recursion, called from the small sorts): forced inline into all its callers
// it made the 64-bit sort slower.
#if defined(__i386__)
#define MERGE_INLINE __attribute__((always_inline)) inline
#define MERGE_BACK_INLINE __attribute__((always_inline)) inline
#else
#define MERGE_INLINE inline
#define MERGE_BACK_INLINE
#endif

namespace {

// The merge's key test: the left run's candidate goes first unless its key
// is greater. A function of its own, so the test of the machine code finds
// the compare and what the compiler makes of it.
inline bool left_goes_first(uint32_t left_key, uint32_t right_key)
{
    return left_key <= right_key;
}

// Every key test of a merge goes through its probe, so the probed build
// counts each evaluation of it rather than inferring the count from the
// number of outputs.
struct no_probe {
    static constexpr bool counts_key_tests = false;
    bool key_test(uint32_t left, uint32_t right) { return left_goes_first(left, right); }
    void merged(uint32_t, uint32_t) {}
};

struct recording_probe {
    static constexpr bool counts_key_tests = true;
    sort_probe& out;
    bool key_test(uint32_t left, uint32_t right)
    {
        ++out.key_comparisons;
        return left_goes_first(left, right);
    }
    void merged(uint32_t lo, uint32_t hi) { out.merges.push_back({lo, hi}); }
};

// Whether every CPU this is built for has SSE2: all 64-bit x86 ones do; of
// the 32-bit ones, merge_sort_range_here asks.
#if defined(__SSE2__)
constexpr bool sse2_baseline = true;
#define MERGE_SSE2_TARGET __attribute__((always_inline))
#define MERGE_SSE2_RECURSION
#else
constexpr bool sse2_baseline = false;
#define MERGE_SSE2_TARGET __attribute__((target("sse2")))
#if defined(MERGE_SSE2)
// The recursion that copies with SSE2 is built for it too, so the copies
// inline into it rather than cost a call per merge.
#define MERGE_SSE2_RECURSION __attribute__((target("sse2")))
#else
#define MERGE_SSE2_RECURSION
#endif
#endif

#if defined(MERGE_SSE2)
// The copies of a merge of lo..mid | mid+1..hi four words at a time, from
// slot t of the left run and word r of the reversed right run on, as far as
// whole vectors go; t and r say where they stopped.
MERGE_SSE2_TARGET inline void copy_runs_sse2(const uint32_t* keys, const uint32_t* tags, uint32_t* scratch_keys,
                                             uint32_t* scratch_tags, size_t mid, size_t hi, size_t& t, size_t& r)
{
    for (; t + 4 <= mid + 1; t += 4) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + t));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + t));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch_keys + t), k);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(scratch_tags + t), g);
    }
    uint32_t* reversed_keys = scratch_keys + mid + 1;
    uint32_t* reversed_tags = scratch_tags + mid + 1;
    for (; r + 4 <= hi - mid; r += 4) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + hi - r - 3));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags + hi - r - 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reversed_keys + r), _mm_shuffle_epi32(k, 0x1B));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reversed_tags + r), _mm_shuffle_epi32(g, 0x1B));
    }
}
#endif

// The copies that start a merge of lo..mid | mid+1..hi: the left run into the
// same scratch slots as is, the right run reversed. Inline loops rather than
// memcpy: most merges are short, and a library call per run costs more than
// the copy itself there. Sse2: four words at a time where the CPU has it.
template <bool Sse2>
MERGE_INLINE void copy_runs(const uint32_t* keys, const uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags,
                            size_t lo, size_t mid, size_t hi)
{
    size_t t = lo;
    size_t r = 0;
#if defined(MERGE_SSE2)
    if constexpr (Sse2) copy_runs_sse2(keys, tags, scratch_keys, scratch_tags, mid, hi, t, r);
#endif
    for (; t <= mid; ++t) {
        scratch_keys[t] = keys[t];
        scratch_tags[t] = tags[t];
    }
    // scratch[mid + 1 + r] = source[hi - r]
    const size_t right = hi - mid;
    uint32_t* reversed_keys = scratch_keys + mid + 1;
    uint32_t* reversed_tags = scratch_tags + mid + 1;
    for (; r < right; ++r) {
        reversed_keys[r] = keys[hi - r];
        reversed_tags[r] = tags[hi - r];
    }
}

// One output element. The full rule makes the key test first and the index
// test second: once the left run is used up the key test still reads slot
// mid+1, and only the index test stops a tie there from sending the right
// run's last element out ahead of earlier equal ones. While the left run
// lasts the index test is known to hold, and IndexTest = false leaves it out.
// Masks, not branches: the outcome is random.
template <bool IndexTest, class Probe>
inline void merge_step(uint32_t* __restrict keys, uint32_t* __restrict tags,
                       const uint32_t* __restrict scratch_keys, const uint32_t* __restrict scratch_tags,
                       size_t k, size_t mid, size_t& i, size_t& j, Probe& probe)
{
    const uint32_t left_key = scratch_keys[i];
    const uint32_t right_key = scratch_keys[j];
    size_t take_left = size_t{probe.key_test(left_key, right_key)};
    if constexpr (IndexTest) take_left &= size_t{i <= mid};
    const size_t from = j ^ ((i ^ j) & (0 - take_left));
    keys[k] = scratch_keys[from];
    tags[k] = scratch_tags[from];
    i += take_left;
    j -= take_left ^ 1;
}

#if defined(__x86_64__) && defined(__GNUC__)
// One merge step; OFF is the output slot's byte offset from s. Per step:
// CF = b < a sends the right run's candidate; i += 1 - CF (sbb, the flags'
// last use) and j -= CF.
#define MERGE_STEP(OFF)                                  \
    "cmpl %[a], %[b]\n\t"                                \
    "movl %[a], %[word]\n\t"                             \
    "cmovbl %[b], %[word]\n\t"                           \
    "movl %[word], " #OFF "(%[ok],%[s],4)\n\t"           \
    "movq %[i], %[t]\n\t"                                \
    "cmovbq %[j], %[t]\n\t"                              \
    "movl (%[st],%[t],4), %[word]\n\t"                   \
    "movl %[word], " #OFF "(%[ot],%[s],4)\n\t"           \
    "cmovael %[a1], %[a]\n\t"                            \
    "cmovbl %[b1], %[b]\n\t"                             \
    "cmovael 8(%[sk],%[i],4), %[a1]\n\t"                 \
    "cmovbl -8(%[sk],%[j],4), %[b1]\n\t"                 \
    "leaq -1(%[j]), %[t]\n\t"                            \
    "cmovbq %[t], %[j]\n\t"                              \
    "sbbq $-1, %[i]\n\t"
#endif

// Steps k, k+1, ... of a merge while the left run is not used up: the index
// test holds on every one of them, so the key test alone picks each element.
// Requires a left run of 3 or more and a right run of 2 or more, so the
// look-ahead loads (slots i+2 and j-2) stay in lo..hi. Returns the number of
// steps made, with i = mid + 1 and j advanced.
//
// The assembly cannot report each key test, so a probe that counts them
// takes the same steps in C++; the tests hold the plain entry, assembly
// and all, to the reference sort.
template <class Probe>
MERGE_INLINE size_t left_run_steps(uint32_t* __restrict keys, uint32_t* __restrict tags,
                                   const uint32_t* __restrict scratch_keys, const uint32_t* __restrict scratch_tags,
                                   size_t k, size_t mid, size_t& i, size_t& j, Probe& probe)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (!Probe::counts_key_tests) {
        // The chain from one comparison to the next is cmp, cmov. The
        // candidates at i+1 and j-1 are already in registers; those at i+2
        // and j-2 are loaded by the conditional moves themselves (a cmov from
        // memory always loads).
        uint32_t a = scratch_keys[i], a1 = scratch_keys[i + 1];
        uint32_t b = scratch_keys[j], b1 = scratch_keys[j - 1];
        uint32_t* out_keys = keys + k;
        uint32_t* out_tags = tags + k;
        size_t s = 0;
        uint32_t word;
        size_t t;
        // Two steps a round; the loop leaves as soon as i passes mid.
        __asm__ volatile(
            "1:\n\t" MERGE_STEP()
            "cmpq %[mid], %[i]\n\t"
            "ja 3f\n\t"
            MERGE_STEP(4)
            "addq $2, %[s]\n\t"
            "cmpq %[mid], %[i]\n\t"
            "jbe 1b\n\t"
            "jmp 4f\n\t"
            "3:\n\t"
            "incq %[s]\n\t"
            "4:"
            : [s] "+r"(s), [i] "+r"(i), [j] "+r"(j), [a] "+r"(a), [a1] "+r"(a1), [b] "+r"(b), [b1] "+r"(b1),
              [word] "=&r"(word), [t] "=&r"(t)
            : [sk] "r"(scratch_keys), [st] "r"(scratch_tags), [ok] "r"(out_keys), [ot] "r"(out_tags), [mid] "m"(mid)
            : "cc", "memory");
        return s;
    }
#elif defined(__i386__) && defined(__GNUC__)
    // Worth its call from the merges of more than 16 elements on: the
    // shorter ones, unrolled, take the C++ steps.
    if (!Probe::counts_key_tests && mid - i >= 8) {
        merge_cursors c{scratch_keys + i, scratch_keys + j, keys + k};
        sortbench_merge_left_run_i386(
            &c, scratch_keys + mid,
            static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(scratch_tags) - reinterpret_cast<uintptr_t>(scratch_keys)),
            static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(tags) - reinterpret_cast<uintptr_t>(keys)));
        i = static_cast<size_t>(c.left - scratch_keys);
        j = static_cast<size_t>(c.right - scratch_keys);
        return static_cast<size_t>(c.out - (keys + k));
    }
#endif
    size_t s = 0;
    for (; i <= mid; ++s) merge_step<false>(keys, tags, scratch_keys, scratch_tags, k + s, mid, i, j, probe);
    return s;
}

// Merges the scratch copy of lo..mid | mid+1..hi (right run reversed) back
// into keys/tags, outputs for k ascending. Runs of 3+ and 2+ elements.
template <class Probe>
MERGE_BACK_INLINE void merge_back(uint32_t* __restrict keys, uint32_t* __restrict tags,
                                  const uint32_t* __restrict scratch_keys, const uint32_t* __restrict scratch_tags,
                                  size_t lo, size_t mid, size_t hi, Probe& probe)
{
    size_t i = lo;
    size_t j = hi;
    size_t k = lo;
    // While the left run lasts at least one output remains for each of its
    // elements, so these steps never run past hi.
    k += left_run_steps(keys, tags, scratch_keys, scratch_tags, k, mid, i, j, probe);
    // The left run is used up: the full rule sends every remaining step to j.
    for (; k <= hi; ++k) merge_step<true>(keys, tags, scratch_keys, scratch_tags, k, mid, i, j, probe);
}

// Sorts elements 0..N-1 of keys/tags (already offset to the range's first
// element, lo): the same splits, copies and merges as merge_sort_range_body,
// with every length known at compile time so the compiler can unroll them.
template <uint32_t N, class Probe>
void merge_sort_small(uint32_t* keys, uint32_t* tags, uint32_t* scratch_keys, uint32_t* scratch_tags, uint32_t lo,
                      Probe& probe)
{
    if constexpr (N >= 2) {
        constexpr uint32_t left = (N + 1) / 2;
        merge_sort_small<left>(keys, tags, scratch_keys, scratch_tags, lo, probe);
        merge_sort_small<N - left>(keys + left, tags + left, scratch_keys + left, scratch_tags + left, lo + left,
                                   probe);
        copy_runs<sse2_baseline>(keys, tags, scratch_keys, scratch_tags, 0, left - 1, N - 1);
        if constexpr (N >= 5) {
            merge_back(keys, tags, scratch_keys, scratch_tags, 0, left - 1, N - 1, probe);
        } else {
            size_t i = 0;
            size_t j = N - 1;
            for (size_t k = 0; k < N; ++k) {
                merge_step<true>(keys, tags, scratch_keys, scratch_tags, k, left - 1, i, j, probe);
            }
        }
        probe.merged(lo, lo + N - 1);
    }
}

#if defined(__i386__) && defined(__GNUC__)
// The merges merge_sort_small<N> makes, in its order, as (lo, mid, hi) slot
// triples: N - 1 of them for the assembly that takes its place on 32-bit x86.
struct small_merge_table {
    uint8_t slots[17][15][3];
};

constexpr void list_small_merges(small_merge_table& table, uint32_t n, uint32_t& made, uint32_t lo, uint32_t length)
{
    if (length < 2) return;
    const uint32_t left = (length + 1) / 2;
    list_small_merges(table, n, made, lo, left);
    list_small_merges(table, n, made, lo + left, length - left);
    table.slots[n][made][0] = static_cast<uint8_t>(lo);
    table.slots[n][made][1] = static_cast<uint8_t>(lo + left - 1);
    table.slots[n][made][2] = static_cast<uint8_t>(lo + length - 1);
    ++made;
}

constexpr small_merge_table make_small_merge_table()
{
    small_merge_table table{};
    for (uint32_t n = 2; n <= 16; ++n) {
        uint32_t made = 0;
        list_small_merges(table, n, made, 0, n);
    }
    return table;
}

constexpr small_merge_table small_merges = make_small_merge_table();

ptrdiff_t bytes_between(const uint32_t* from, const uint32_t* to)
{
    return static_cast<ptrdiff_t>(reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from));
}
#endif

template <class Probe>
using small_sort_fn = void (*)(uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t, Probe&);

template <class Probe>
constexpr small_sort_fn<Probe> small_sorts[17] = {
    nullptr,
    merge_sort_small<1, Probe>,  merge_sort_small<2, Probe>,  merge_sort_small<3, Probe>,
    merge_sort_small<4, Probe>,  merge_sort_small<5, Probe>,  merge_sort_small<6, Probe>,
    merge_sort_small<7, Probe>,  merge_sort_small<8, Probe>,  merge_sort_small<9, Probe>,
    merge_sort_small<10, Probe>, merge_sort_small<11, Probe>, merge_sort_small<12, Probe>,
    merge_sort_small<13, Probe>, merge_sort_small<14, Probe>, merge_sort_small<15, Probe>,
    merge_sort_small<16, Probe>,
};

template <class Probe>
void merge_sort_range(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi, uint32_t* scratch_keys,
                      uint32_t* scratch_tags, Probe& probe);
template <class Probe>
MERGE_SSE2_RECURSION void merge_sort_range_sse2(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi,
                                                uint32_t* scratch_keys, uint32_t* scratch_tags, Probe& probe);

// Sorts lo..hi of keys/tags stably; touches scratch slots lo..hi only.
// Sse2: the CPU has it; the recursion stays in the function built for it.
template <bool Sse2, class Probe>
__attribute__((always_inline)) inline void merge_sort_range_body(uint32_t* keys, uint32_t* tags, uint32_t lo,
                                                                 uint32_t hi, uint32_t* scratch_keys,
                                                                 uint32_t* scratch_tags, Probe& probe)
{
    if (lo >= hi) return;
    if (hi - lo < 16) {
#if defined(__i386__) && defined(__GNUC__)
        // The C++ steps keep their cursors on the stack here: about 1.3 times
        // the 64-bit tree's time in these sorts, profiled on a Zen 3.
        if constexpr (!Probe::counts_key_tests) {
            const uint32_t n = hi - lo + 1;
            sortbench_merge_small_i386(keys + lo, scratch_keys + lo, bytes_between(keys, tags),
                                       bytes_between(scratch_keys, scratch_tags), small_merges.slots[n][0], n - 1);
            return;
        }
#endif
        small_sorts<Probe>[hi - lo + 1](keys + lo, tags + lo, scratch_keys + lo, scratch_tags + lo, lo, probe);
        return;
    }
    // (lo + hi) / 2 without the sum, which wraps once lo + hi reaches 2^32.
    const uint32_t mid = lo + (hi - lo) / 2;
    if constexpr (Sse2) {
        merge_sort_range_sse2(keys, tags, lo, mid, scratch_keys, scratch_tags, probe);
        merge_sort_range_sse2(keys, tags, mid + 1, hi, scratch_keys, scratch_tags, probe);
    } else {
        merge_sort_range(keys, tags, lo, mid, scratch_keys, scratch_tags, probe);
        merge_sort_range(keys, tags, mid + 1, hi, scratch_keys, scratch_tags, probe);
    }
    copy_runs<Sse2>(keys, tags, scratch_keys, scratch_tags, lo, mid, hi);
    merge_back(keys, tags, scratch_keys, scratch_tags, lo, mid, hi, probe);
    probe.merged(lo, hi);
}

template <class Probe>
void merge_sort_range(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi, uint32_t* scratch_keys,
                      uint32_t* scratch_tags, Probe& probe)
{
    merge_sort_range_body<false>(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
}

template <class Probe>
MERGE_SSE2_RECURSION void merge_sort_range_sse2(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi,
                                                uint32_t* scratch_keys, uint32_t* scratch_tags, Probe& probe)
{
    merge_sort_range_body<true>(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
}

// merge_sort_range, or merge_sort_range_sse2 where the CPU has SSE2.
template <class Probe>
void merge_sort_range_here(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi, uint32_t* scratch_keys,
                           uint32_t* scratch_tags, Probe& probe)
{
#if defined(MERGE_SSE2) && !defined(__SSE2__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) {
        merge_sort_range_sse2(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
        return;
    }
#endif
    if constexpr (sse2_baseline) {
        merge_sort_range_sse2(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
    } else {
        merge_sort_range(keys, tags, lo, hi, scratch_keys, scratch_tags, probe);
    }
}

template <class Probe>
void merge_sort_with(uint32_t* keys, uint32_t* tags, uint32_t count, Probe& probe)
{
    // Nothing to sort and no scratch worth allocating; the range step would
    // otherwise start from hi = count - 1, which wraps for 0.
    if (count == 0) return;
    uint32_t* scratch_keys = allocate_words(count);
    uint32_t* scratch_tags = allocate_words(count);
    merge_sort_range_here(keys, tags, 0, count - 1, scratch_keys, scratch_tags, probe);
    release_words(scratch_keys);
    release_words(scratch_tags);
}

}  // namespace

#if defined(__i386__) && defined(__GNUC__)
const uint8_t* sortbench_small_merges_i386(uint32_t n)
{
    return small_merges.slots[n][0];
}
#endif

void merge_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    no_probe probe;
    merge_sort_with(keys, tags, count, probe);
}

void merge_sort_probed(uint32_t* keys, uint32_t* tags, uint32_t count, sort_probe& probe)
{
    recording_probe recorder{probe};
    merge_sort_with(keys, tags, count, recorder);
}

void merge_sort_range_probed(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi, uint32_t* scratch_keys,
                             uint32_t* scratch_tags, sort_probe& probe)
{
    recording_probe recorder{probe};
    merge_sort_range_here(keys, tags, lo, hi, scratch_keys, scratch_tags, recorder);
}
