// The benchmark: test data, result check, results table and the run itself.
#pragma once

#include <cstdint>

#include "exit_status.h"
#include "sort.h"
#include "words.h"

constexpr uint32_t size_count = 8;
constexpr uint32_t first_size = 10000;
constexpr uint32_t trials_per_sort = 3;
// Compared with three-trial totals, so it is 5 s a trial on average: the gap
// line's "5 seconds or more" speaks of that per-trial average.
constexpr double early_decision_gap_ms = 15000.0;

// Filled by run_benchmark, read by print_results.
extern uint32_t size_schedule[size_count];
extern uint32_t completed_sizes;
extern double merge_total_ms[size_count];
extern double dolvane_total_ms[size_count];

// Runs the whole benchmark on standard output. Returns exit_ok when every
// sorted result passed both checks, exit_check_failed otherwise.
int run_benchmark();
// The same run with other contenders, so tests can stand in a faulty sort.
int run_benchmark_with(sort_fn merge, sort_fn dolvane);

// Writes out the run's output and gives the process exit status: the run's
// own, or exit_output_lost when a clean run's output could not be written.
int finish_benchmark(int run_status);

// Writes count pairs of test data: keys 1..32767 from the generator seeded
// with the calendar time in seconds, tags 0..count-1.
void fill_test_data(uint32_t* keys, uint32_t* tags, uint32_t count);
// The same from a given seed; two fills from one seed give the same data.
void fill_test_data_seeded(uint32_t* keys, uint32_t* tags, uint32_t count, uint32_t seed);

// 0 when keys ascend (unsigned) and tags strictly rise within each run of
// equal keys, 1 at the first fault.
int check_sorted(const uint32_t* keys, const uint32_t* tags, uint32_t count);
// 0 when every pair of a sorted result is a pair of the input: each tag
// below count, and keys[i] the input's key at index tags[i] (the input's
// tags are its indices); 1 at the first fault. check_sorted cannot see a
// lost or altered pair; with its strictly rising tags within equal keys, this
// makes the result a permutation of the input.
int check_pairs(const uint32_t* keys, const uint32_t* tags, const uint32_t* master_keys, uint32_t count);

// The table header and one row of averages per completed size.
void print_results();

enum class verdict { none, merge_faster, dolvane_faster };

// After a size: names the faster sort once the three-trial totals differ by
// more than early_decision_gap_ms, else verdict::none.
verdict early_decision(double merge_total, double dolvane_total);
// Counts size i as completed, prints the table and takes the early decision,
// printing the gap and verdict lines when it fires. True when the run ends.
bool end_size(uint32_t i);
// The verdict line after all sizes ran, from the largest size's totals.
void print_final_verdict();

// After the last size: the merge sort only if strictly faster.
verdict final_verdict(double merge_total, double dolvane_total);
