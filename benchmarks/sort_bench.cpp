// Both contenders, and each build of the dolvane passes, beside what a user
// would pick instead: std::stable_sort on {key, tag} structs, Boost.Sort's
// flat_stable_sort and spinsort, Highway's vqsort (on key << 32 | index, the
// tags gathered after) and a stable LSD radix sort of paired arrays, the
// practical floor for 32-bit keys. Each iteration sorts a fresh copy of its
// input (the copy is not timed), and iterations rotate through several inputs
// of one shape so no branch predictor learns a single one. Every peer's
// result is checked against std::stable_sort's before it is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dolvane_variants.h"
#include "sort_probe.h"
#include "driver.h"
#include "platform.h"
#include "sort.h"

#include <time.h>

#if defined(SORTBENCH_HAVE_BOOST_SORT)
#include <boost/sort/sort.hpp>
#endif
#if defined(SORTBENCH_HAVE_VQSORT)
#include <hwy/contrib/sort/vqsort.h>
#endif

// The program's version, from CMake's project(); empty where it has none.
#ifndef SORTBENCH_VERSION
#define SORTBENCH_VERSION ""
#endif

namespace {

using words = std::vector<uint32_t>;

struct keyed {
    uint32_t key;
    uint32_t tag;
};

constexpr auto by_key = [](const keyed& a, const keyed& b) { return a.key < b.key; };

// Stable LSD radix sort, 8-bit digits; a digit that is the same in every key
// is skipped, which is what makes it the floor for narrow keys.
void lsd_radix_sort(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    if (count < 2) return;
    words scratch_keys(count), scratch_tags(count);
    std::array<std::array<uint32_t, 256>, 4> histogram{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = keys[i];
        ++histogram[0][k & 0xFF];
        ++histogram[1][(k >> 8) & 0xFF];
        ++histogram[2][(k >> 16) & 0xFF];
        ++histogram[3][k >> 24];
    }
    uint32_t* from_keys = keys;
    uint32_t* from_tags = tags;
    uint32_t* to_keys = scratch_keys.data();
    uint32_t* to_tags = scratch_tags.data();
    for (unsigned digit = 0; digit < 4; ++digit) {
        auto& h = histogram[digit];
        const unsigned shift = digit * 8;
        if (h[(from_keys[0] >> shift) & 0xFF] == count) continue;
        uint32_t sum = 0;
        for (auto& bucket : h) {
            const uint32_t c = bucket;
            bucket = sum;
            sum += c;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t k = from_keys[i];
            const uint32_t at = h[(k >> shift) & 0xFF]++;
            to_keys[at] = k;
            to_tags[at] = from_tags[i];
        }
        std::swap(from_keys, to_keys);
        std::swap(from_tags, to_tags);
    }
    if (from_keys != keys) {
        std::memcpy(keys, from_keys, count * sizeof(uint32_t));
        std::memcpy(tags, from_tags, count * sizeof(uint32_t));
    }
}

#if defined(SORTBENCH_HAVE_VQSORT)
// Sorts (key << 32 | index) words, then gathers the tags by index: equal keys
// keep their input order because their indexes rise. The scratch is part of
// the time, as the contenders' is.
void vqsort_pairs(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    std::vector<uint64_t> packed(count);
    for (uint32_t i = 0; i < count; ++i) packed[i] = uint64_t{keys[i]} << 32 | i;
    static const hwy::Sorter sorter;  // Highway 1.0's entry; its own buffer, made once
    sorter(packed.data(), packed.size(), hwy::SortAscending());
    words old_tags(tags, tags + count);
    for (uint32_t i = 0; i < count; ++i) {
        keys[i] = static_cast<uint32_t>(packed[i] >> 32);
        tags[i] = old_tags[static_cast<uint32_t>(packed[i])];
    }
}
#endif

constexpr int variants = 4;  // distinct inputs per shape, taken in turn

// CPU time of this thread: on a shared virtual machine the wall clock also
// counts the spells when the host runs someone else, which hit one
// benchmark and not the next; the work the CPU does for a sort does not vary so.
double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The timed seconds of all iterations as ns per element (or pass) of one.
// A plain number: the library's rate counters would print it as seconds.
double per_unit_ns(double timed_seconds, benchmark::IterationCount iterations, size_t units)
{
    return timed_seconds * 1e9 / (static_cast<double>(iterations) * static_cast<double>(units));
}

words random_keys(uint32_t n, int variant, uint32_t modulus)
{
    std::mt19937 rng(static_cast<uint32_t>(variant) * 104729u + modulus);
    words keys(n);
    for (auto& k : keys) k = modulus == 0 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) % modulus;
    return keys;
}

enum class shape { benchmark_data, full_range, sorted, reversed, distinct16, all_equal, organ_pipe };

words make_keys(shape s, uint32_t n, int variant)
{
    words keys(n), tags(n);
    switch (s) {
    case shape::benchmark_data:
        fill_test_data_seeded(keys.data(), tags.data(), n, 1765000000u + static_cast<uint32_t>(variant) * 7919u);
        break;
    case shape::full_range: return random_keys(n, variant, 0);
    case shape::distinct16: return random_keys(n, variant, 16);
    case shape::sorted:
        for (uint32_t i = 0; i < n; ++i) keys[i] = i;
        break;
    case shape::reversed:
        for (uint32_t i = 0; i < n; ++i) keys[i] = n - i;
        break;
    case shape::all_equal: std::fill(keys.begin(), keys.end(), 77u); break;
    case shape::organ_pipe:
        // Rising then falling over 1024 key values: the dolvane sort settles
        // one value a pass here, so distinct values cost it quadratic time.
        for (uint32_t i = 0; i < n; ++i) keys[i] = static_cast<uint32_t>(uint64_t{std::min(i, n - 1 - i)} * 2048 / n);
        break;
    }
    return keys;
}

// A contender sorts paired arrays, or an array of {key, tag} structs.
struct contender {
    const char* name;
    sort_fn pairs;
    void (*structs)(std::vector<keyed>&);
    dolvane_variant needs;  // a dolvane build the CPU must have; dispatched for none
    bool every_size;        // the program's data at all eight sizes, not only the largest
    bool every_shape;       // every shape at 1,280,000, not only the program's data
};

const contender contenders[] = {
    {"merge_sort", merge_sort, nullptr, dolvane_variant::dispatched, true, true},
    {"dolvane_sort", dolvane_sort, nullptr, dolvane_variant::dispatched, true, true},
    {"dolvane_avx512", dolvane_sort_as<dolvane_variant::avx512>, nullptr, dolvane_variant::avx512, true, false},
    {"dolvane_avx2", dolvane_sort_as<dolvane_variant::avx2>, nullptr, dolvane_variant::avx2, true, false},
    {"dolvane_neon", dolvane_sort_as<dolvane_variant::neon>, nullptr, dolvane_variant::neon, true, false},
    {"dolvane_scalar", dolvane_sort_as<dolvane_variant::scalar>, nullptr, dolvane_variant::scalar, true, false},
    {"std_stable_sort_structs", nullptr,
     [](std::vector<keyed>& items) { std::stable_sort(items.begin(), items.end(), by_key); },
     dolvane_variant::dispatched, true, true},
#if defined(SORTBENCH_HAVE_BOOST_SORT)
    {"boost_flat_stable_sort", nullptr,
     [](std::vector<keyed>& items) { boost::sort::flat_stable_sort(items.begin(), items.end(), by_key); },
     dolvane_variant::dispatched, false, true},
    {"boost_spinsort", nullptr,
     [](std::vector<keyed>& items) { boost::sort::spinsort(items.begin(), items.end(), by_key); },
     dolvane_variant::dispatched, false, true},
#endif
#if defined(SORTBENCH_HAVE_VQSORT)
    {"hwy_vqsort_index", vqsort_pairs, nullptr, dolvane_variant::dispatched, false, true},
#endif
    {"lsd_radix_sort", lsd_radix_sort, nullptr, dolvane_variant::dispatched, false, true},
};

// A peer that gets a result wrong fails the whole run (exit status 1).
bool wrong_result = false;

// Sorts a copy of keys (tags 0, 1, ...) with who; returns keys then tags.
std::pair<words, words> sorted_by(const contender& who, const words& keys)
{
    const auto n = static_cast<uint32_t>(keys.size());
    words k = keys, t(n);
    for (uint32_t i = 0; i < n; ++i) t[i] = i;
    if (who.pairs != nullptr) {
        who.pairs(k.data(), t.data(), n);
    } else {
        std::vector<keyed> items(n);
        for (uint32_t i = 0; i < n; ++i) items[i] = {keys[i], i};
        who.structs(items);
        for (uint32_t i = 0; i < n; ++i) {
            k[i] = items[i].key;
            t[i] = items[i].tag;
        }
    }
    return {k, t};
}

void run(benchmark::State& state, const contender& who, shape s)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    // Made once per shape and size, not again for each contender and
    // repetition: at 1,280,000 elements that took a sixth of the suite's time.
    static std::map<std::pair<shape, uint32_t>, std::vector<words>> made;
    std::vector<words>& inputs = made[{s, n}];
    if (inputs.empty()) {
        for (int v = 0; v < variants; ++v) inputs.push_back(make_keys(s, n, v));
    }

    // Checked once per contender and input, not again on each repetition.
    static const contender& reference =
        *std::find_if(std::begin(contenders), std::end(contenders),
                      [](const contender& c) { return std::strcmp(c.name, "std_stable_sort_structs") == 0; });
    static std::set<std::string> checked;
    static std::map<std::pair<shape, uint32_t>, std::pair<words, words>> expected;
    const std::string input_name = std::string(who.name) + "/" + std::to_string(static_cast<int>(s)) + "/" + std::to_string(n);
    if (checked.insert(input_name).second) {
        auto& reference_result = expected[{s, n}];
        if (reference_result.first.size() != n) reference_result = sorted_by(reference, inputs[0]);
        if (sorted_by(who, inputs[0]) != reference_result) {
            wrong_result = true;
            state.SkipWithError("result differs from std::stable_sort's");
            return;
        }
    }

    words keys(n), tags(n);
    std::vector<keyed> items(n);
    int next = 0;
    double timed = 0;
    for (auto _ : state) {
        const words& in = inputs[static_cast<size_t>(next)];
        next = (next + 1) % variants;
        if (who.pairs == nullptr) {
            for (uint32_t i = 0; i < n; ++i) items[i] = {in[i], i};
        } else {
            std::copy(in.begin(), in.end(), keys.begin());
            for (uint32_t i = 0; i < n; ++i) tags[i] = i;
        }
        const double start = thread_cpu_seconds();
        if (who.pairs != nullptr) {
            who.pairs(keys.data(), tags.data(), n);
        } else {
            who.structs(items);
        }
        const double stop = thread_cpu_seconds();
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(stop - start);
        timed += stop - start;
    }
    state.counters["ns_per_element"] = per_unit_ns(timed, state.iterations(), n);
}

// The passes over short ranges, 2 to 31 elements, and every pass below them,
// as the dolvane sort hands such ranges to each build: the program's data at
// 10,000 elements cut into pieces of every length from 2 to 31 in a fixed
// random order, each piece's passes run in place in the whole arrays, with
// scratch arrays made once. Per pass, as most of a sort's passes are these.
// Each piece is a top-level range here: its keys were not just stored by a
// pass above it, as they are inside a sort.
void short_ranges(benchmark::State& state, dolvane_variant variant)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    const words input = make_keys(shape::benchmark_data, n, 0);
    const std::vector<std::pair<uint32_t, uint32_t>> pieces = [n] {
        std::vector<std::pair<uint32_t, uint32_t>> cut;
        std::mt19937 rng(31);
        std::vector<uint32_t> lengths;
        for (uint32_t lo = 0;;) {
            if (lengths.empty()) {
                for (uint32_t m = 2; m < 32; ++m) lengths.push_back(m);
                std::shuffle(lengths.begin(), lengths.end(), rng);
            }
            const uint32_t m = lengths.back();
            lengths.pop_back();
            if (lo + m > n) break;
            cut.emplace_back(lo, lo + m - 1);
            lo += m;
        }
        return cut;
    }();
    words keys(n), tags(n), scratch_keys(n), scratch_tags(n);
    const auto fill = [&] {
        std::copy(input.begin(), input.end(), keys.begin());
        for (uint32_t i = 0; i < n; ++i) tags[i] = i;
    };

    // The passes, counted once; and each piece as std::stable_sort leaves it.
    fill();
    sort_probe probe;
    for (const auto& [lo, hi] : pieces) {
        dolvane_passes_variant_probed(keys.data(), tags.data(), scratch_keys.data(), scratch_tags.data(), n, lo, hi,
                                      variant, probe);
    }
    for (const auto& [lo, hi] : pieces) {
        std::vector<keyed> expected;
        for (uint32_t i = lo; i <= hi; ++i) expected.push_back({input[i], i});
        std::stable_sort(expected.begin(), expected.end(), by_key);
        for (uint32_t i = lo; i <= hi; ++i) {
            if (keys[i] != expected[i - lo].key || tags[i] != expected[i - lo].tag) {
                wrong_result = true;
                state.SkipWithError("a piece differs from std::stable_sort's");
                return;
            }
        }
    }

    double timed = 0;
    for (auto _ : state) {
        fill();
        const double start = thread_cpu_seconds();
        for (const auto& [lo, hi] : pieces) {
            dolvane_passes_variant(keys.data(), tags.data(), scratch_keys.data(), scratch_tags.data(), n, lo, hi,
                                   variant);
        }
        const double stop = thread_cpu_seconds();
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(stop - start);
        timed += stop - start;
    }
    state.counters["ns_per_pass"] = per_unit_ns(timed, state.iterations(), probe.passes.size());
}

const char* instructions_of(dolvane_variant v)
{
    switch (v) {
    case dolvane_variant::avx512: return "AVX-512";
    case dolvane_variant::avx2: return "AVX2";
    case dolvane_variant::neon: return "NEON";
    case dolvane_variant::scalar:
    case dolvane_variant::dispatched: break;
    }
    return "nothing";
}

void register_all()
{
    // What the report names beside the machine: which code was timed.
    benchmark::AddCustomContext("sortbench_version", SORTBENCH_VERSION);
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "clang " __clang_version__);
#elif defined(__GNUC__)
    benchmark::AddCustomContext("compiler", "g++ " __VERSION__);
#endif
#if defined(__x86_64__)
    benchmark::AddCustomContext("target", "x86-64");
#elif defined(__i386__)
    benchmark::AddCustomContext("target", "32-bit x86");
#elif defined(__aarch64__)
    benchmark::AddCustomContext("target", "64-bit ARM");
#endif
    const struct {
        const char* name;
        shape s;
    } large_shapes[] = {{"full_range", shape::full_range}, {"sorted", shape::sorted},
                        {"reversed", shape::reversed},     {"distinct16", shape::distinct16},
                        {"all_equal", shape::all_equal},   {"organ_pipe", shape::organ_pipe}};
    // The program's data at all eight sizes for the two contenders, each
    // other build of the dolvane passes and the reference, everything else at
    // 1,280,000 only, and the builds on the program's data only: make bench
    // stays within five minutes, with each benchmark's repetitions as many
    // and as long.
    // dolvane_sort runs one of the builds: that build's own row would time
    // the same code again.
    const dolvane_variant dispatched = dolvane_dispatched_variant();
    benchmark::AddCustomContext("dolvane_sort_build", dolvane_variant_name(dispatched));
    // A build the CPU cannot run gets no benchmarks, only this one line.
    std::string not_run;
    for (const dolvane_variant v : dolvane_variants) {
        if (dolvane_variant_available(v)) continue;
        not_run += std::string(not_run.empty() ? "" : ", ") + "dolvane_" + dolvane_variant_name(v) + " (needs " +
                   instructions_of(v) + ")";
    }
    if (!not_run.empty()) benchmark::AddCustomContext("builds_not_run", not_run);
    for (const auto& c : contenders) {
        if (c.needs == dispatched || !dolvane_variant_available(c.needs)) continue;
        auto* b = benchmark::RegisterBenchmark((std::string("benchmark_data/") + c.name).c_str(),
                                               [&c](benchmark::State& st) { run(st, c, shape::benchmark_data); });
        for (int64_t n = c.every_size ? 10000 : 1280000; n <= 1280000; n *= 2) b->Arg(n);
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (const dolvane_variant v : dolvane_variants) {
        if (v == dolvane_variant::dispatched || !dolvane_variant_available(v)) continue;
        benchmark::RegisterBenchmark((std::string("short_ranges/dolvane_") + dolvane_variant_name(v)).c_str(),
                                     [v](benchmark::State& st) { short_ranges(st, v); })
            ->Arg(10000)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    for (const auto& s : large_shapes) {
        for (const auto& c : contenders) {
            if (!c.every_shape) continue;
            benchmark::RegisterBenchmark((std::string(s.name) + "/" + c.name).c_str(),
                                         [&c, sh = s.s](benchmark::State& st) { run(st, c, sh); })
                ->Arg(1280000)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process, as the program does: every contender
    // allocates its scratch per call, and mapping fresh pages each time would
    // be timed instead of the sorts. The largest block is a peer's: vqsort's
    // packed words, 8 bytes an element.
    heap_keep_freed_memory(size_t{1280000} * sizeof(uint64_t));
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (wrong_result) {
        std::fprintf(stderr, "sort_bench: a contender's result differs from std::stable_sort's\n");
        return 1;
    }
    return 0;
}
