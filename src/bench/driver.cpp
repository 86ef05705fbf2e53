// The benchmark run: sizes, timed trials, checks, table and verdicts.
#include <cstdint>

#include "driver.h"
#include "platform.h"
#include "texts.h"

uint32_t size_schedule[size_count];
uint32_t completed_sizes;
double merge_total_ms[size_count];
double dolvane_total_ms[size_count];

namespace {

struct size_arrays {
    uint32_t* work_keys;
    uint32_t* work_tags;
    uint32_t* master_keys;
    uint32_t* master_tags;
};

// Times trials_per_sort runs of one sort on fresh copies of the master pair,
// printing each time and checking each result. Only the sort call lies
// between the two counter readings. Returns true when every result passed.
bool run_trials(sort_fn sort, const char* failure_text, const size_arrays& arrays,
                uint32_t count, double& total_ms)
{
    bool all_sound = true;
    for (uint32_t trial = 0; trial < trials_per_sort; ++trial) {
        for (uint32_t j = 0; j < count; ++j) {
            arrays.work_keys[j] = arrays.master_keys[j];
            arrays.work_tags[j] = arrays.master_tags[j];
        }
        const int64_t frequency = counter_frequency();
        const int64_t start = counter_ticks();
        sort(arrays.work_keys, arrays.work_tags, count);
        const int64_t stop = counter_ticks();
        const double elapsed_ms =
            static_cast<double>(stop - start) / static_cast<double>(frequency) * 1000.0;
        console_print(text_trial_time, elapsed_ms);
        if (check_sorted(arrays.work_keys, arrays.work_tags, count) == 1 ||
            check_pairs(arrays.work_keys, arrays.work_tags, arrays.master_keys, count) == 1) {
            message_box(failure_text, text_box_caption);
            all_sound = false;
        }
        total_ms += elapsed_ms;
    }
    return all_sound;
}

// Blocks live at once at the largest size: the driver's four arrays and the
// running sort's two scratch arrays.
constexpr uint32_t arrays_at_peak = 6;

// Maps the run's peak of heap memory once, before the first size, and keeps
// it: then no trial, the first of a size included, pays for the kernel
// mapping and zeroing fresh pages for its scratch. Where the heap itself
// cannot be told to keep what is freed (the Windows C runtime's hands large
// blocks back to the system), the allocation layer keeps the six blocks and
// serves every later array from them. The blocks are taken in the order the
// run takes them, so with a heap that keeps them the run's own blocks later
// lie on the same pages; an exhausted heap ends the run here, as it would
// have at the last size.
void warm_heap(uint32_t largest_count)
{
    const size_t largest_block = size_t{largest_count} * sizeof(uint32_t);
    if (!heap_keep_freed_memory(largest_block)) keep_released_words(largest_block);
    uint32_t* blocks[arrays_at_peak];
    for (uint32_t*& block : blocks) block = allocate_words(largest_count);
    // One word a page faults the page in; 1024 words is the smallest page.
    // The last word too: a block need not start on a page, so its last page
    // can lie past the last word of the stride (under Wine each such block
    // is a mapping of its own, with no neighbour to touch that page).
    // Volatile: stores to a block about to be released are otherwise dead.
    for (uint32_t* block : blocks) {
        volatile uint32_t* const words = block;
        for (uint32_t w = 0; w < largest_count; w += 1024) words[w] = 0;
        words[largest_count - 1] = 0;
    }
    for (uint32_t* block : blocks) release_words(block);
}

void print_verdict(verdict v)
{
    console_print("%s", v == verdict::merge_faster ? text_merge_faster : text_dolvane_faster);
}

}  // namespace

verdict early_decision(double merge_total, double dolvane_total)
{
    if (dolvane_total > merge_total && dolvane_total - merge_total > early_decision_gap_ms) {
        return verdict::merge_faster;
    }
    if (merge_total > dolvane_total && merge_total - dolvane_total > early_decision_gap_ms) {
        return verdict::dolvane_faster;
    }
    return verdict::none;
}

verdict final_verdict(double merge_total, double dolvane_total)
{
    return dolvane_total > merge_total ? verdict::merge_faster : verdict::dolvane_faster;
}

namespace {

// The sizes in turn, to the early or the final verdict; the run's status.
int run_sizes(sort_fn merge, sort_fn dolvane)
{
    bool all_sound = true;
    for (uint32_t i = 0; i < size_count; ++i) {
        const uint32_t n = size_schedule[i];
        const size_arrays arrays{allocate_words(n), allocate_words(n), allocate_words(n),
                                 allocate_words(n)};
        console_print("%s", text_merge_label);
        merge_total_ms[i] = 0.0;
        dolvane_total_ms[i] = 0.0;
        fill_test_data(arrays.master_keys, arrays.master_tags, n);
        all_sound &= run_trials(merge, text_merge_failed, arrays, n, merge_total_ms[i]);
        console_print("%s", text_line_end);
        console_print("%s", text_dolvane_label);
        all_sound &= run_trials(dolvane, text_dolvane_failed, arrays, n, dolvane_total_ms[i]);
        console_print("%s", text_line_end);
        release_words(arrays.work_keys);
        release_words(arrays.work_tags);
        release_words(arrays.master_keys);
        release_words(arrays.master_tags);
        if (end_size(i)) return all_sound ? exit_ok : exit_check_failed;
    }
    print_final_verdict();
    return all_sound ? exit_ok : exit_check_failed;
}

}  // namespace

int run_benchmark_with(sort_fn merge, sort_fn dolvane)
{
    size_schedule[0] = first_size;
    for (uint32_t k = 1; k < size_count; ++k) size_schedule[k] = size_schedule[k - 1] * 2;
    completed_sizes = 0;
    warm_heap(size_schedule[size_count - 1]);
    const int status = run_sizes(merge, dolvane);
    free_kept_words();
    return status;
}

bool end_size(uint32_t i)
{
    ++completed_sizes;
    print_results();
    const verdict early = early_decision(merge_total_ms[i], dolvane_total_ms[i]);
    if (early == verdict::none) return false;
    console_print("%s", text_gap);
    print_verdict(early);
    return true;
}

void print_final_verdict()
{
    print_verdict(final_verdict(merge_total_ms[size_count - 1], dolvane_total_ms[size_count - 1]));
}

int run_benchmark()
{
    return run_benchmark_with(merge_sort, dolvane_sort);
}

int finish_benchmark(int run_status)
{
    // Output that never reached its file is a failed run, not a quiet success.
    if (!console_finish() && run_status == exit_ok) return exit_output_lost;
    return run_status;
}
