// Top-down merge sort of paired arrays. Each merge copies the left run into
// scratch as is and the right run reversed, so the two runs' largest keys meet
// in the middle: one key comparison per output element, and no end-of-run
// test for the right run.
#include "sort.h"
#include "sort_probe.h"
#include "words.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct no_probe {
    void compared() {}
    void merged(uint32_t, uint32_t) {}
};

struct recording_probe {
    sort_probe& out;
    void compared() { ++out.key_comparisons; }
    void merged(uint32_t lo, uint32_t hi) { out.merges.push_back({lo, hi}); }
};

// Copies right-run elements mid+1..hi into scratch slots mid+1..hi reversed.
inline void copy_reversed(const uint32_t* __restrict src, uint32_t* __restrict dst,
                          size_t first, size_t last)
{
    for (size_t t = 0, n = last - first + 1; t < n; ++t) dst[first + t] = src[last - t];
}

// The merge rule for one output element: key test first, index test second.
// Once the left run is used up the key test still reads slot mid+1, and only
// the index test stops a tie there from sending the right run's last element
// out ahead of earlier equal ones. Returns an all-ones mask to take slot i,
// zero to take slot j: a mask, not a branch, since the outcome is random.
inline uint32_t take_left_mask(uint32_t left_key, uint32_t right_key, size_t i, size_t mid)
{
    return 0u - (static_cast<uint32_t>(left_key <= right_key) & static_cast<uint32_t>(i <= mid));
}

// Writes element k from slot i (mask all ones) or slot j, and steps the index used.
inline void take(uint32_t* __restrict keys, uint32_t* __restrict tags,
                 const uint32_t* __restrict scratch_tags, size_t k, uint32_t mask,
                 uint32_t left_key, uint32_t right_key, size_t& i, size_t& j)
{
    keys[k] = (left_key & mask) | (right_key & ~mask);
    tags[k] = (scratch_tags[i] & mask) | (scratch_tags[j] & ~mask);
    i += mask & 1u;
    j -= ~mask & 1u;
}

// Merges the reversed scratch copy of lo..mid | mid+1..hi back into keys/tags.
// The main loop carries both candidate keys in registers and loads the keys
// that would replace them (slots i+1 and j-1) before the choice is known, so
// the chain from one comparison to the next is a select, not a dependent
// load. Those slots stay inside lo..hi when both runs hold two or more
// elements (i <= mid+1, j >= mid); shorter merges load after choosing.
template <class Probe>
inline void merge_back(uint32_t* __restrict keys, uint32_t* __restrict tags,
                       const uint32_t* __restrict scratch_keys,
                       const uint32_t* __restrict scratch_tags,
                       size_t lo, size_t mid, size_t hi, Probe& probe)
{
    size_t i = lo;
    size_t j = hi;
    if (hi - lo < 3) {
        for (size_t k = lo; k <= hi; ++k) {
            const uint32_t left_key = scratch_keys[i];
            const uint32_t right_key = scratch_keys[j];
            probe.compared();
            take(keys, tags, scratch_tags, k, take_left_mask(left_key, right_key, i, mid),
                 left_key, right_key, i, j);
        }
        return;
    }
    uint32_t left_key = scratch_keys[i];
    uint32_t right_key = scratch_keys[j];
    for (size_t k = lo; k <= hi; ++k) {
        const uint32_t next_left = scratch_keys[i + 1];
        const uint32_t next_right = scratch_keys[j - 1];
        probe.compared();
        const uint32_t mask = take_left_mask(left_key, right_key, i, mid);
        take(keys, tags, scratch_tags, k, mask, left_key, right_key, i, j);
        left_key = (next_left & mask) | (left_key & ~mask);
        right_key = (right_key & mask) | (next_right & ~mask);
    }
}

// Sorts lo..hi of keys/tags stably; touches scratch slots lo..hi only.
template <class Probe>
void merge_sort_range(uint32_t* keys, uint32_t* tags, uint32_t lo, uint32_t hi,
                      uint32_t* scratch_keys, uint32_t* scratch_tags, Probe& probe)
{
    if (lo >= hi) return;
    const uint32_t mid = (lo + hi) >> 1;
    merge_sort_range(keys, tags, lo, mid, scratch_keys, scratch_tags, probe);
    merge_sort_range(keys, tags, mid + 1, hi, scratch_keys, scratch_tags, probe);

    const size_t left_bytes = (size_t{mid} - lo + 1) * sizeof(uint32_t);
    std::memcpy(scratch_keys + lo, keys + lo, left_bytes);
    std::memcpy(scratch_tags + lo, tags + lo, left_bytes);
    copy_reversed(keys, scratch_keys, size_t{mid} + 1, hi);
    copy_reversed(tags, scratch_tags, size_t{mid} + 1, hi);

    merge_back(keys, tags, scratch_keys, scratch_tags, lo, mid, hi, probe);
    probe.merged(lo, hi);
}

template <class Probe>
void merge_sort_with(uint32_t* keys, uint32_t* tags, uint32_t count, Probe& probe)
{
    // Nothing to sort and no scratch worth allocating; the range step would
    // otherwise start from hi = count - 1, which wraps for 0.
    if (count == 0) return;
    uint32_t* scratch_keys = allocate_words(count);
    uint32_t* scratch_tags = allocate_words(count);
    merge_sort_range(keys, tags, 0, count - 1, scratch_keys, scratch_tags, probe);
    release_words(scratch_keys);
    release_words(scratch_tags);
}

}  // namespace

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
