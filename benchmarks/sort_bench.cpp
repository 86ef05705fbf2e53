// Both contenders beside what a user would pick instead: std::stable_sort on
// {key, tag} structs, and a stable LSD radix sort of paired arrays, the
// practical floor for 32-bit keys. Each iteration sorts a fresh copy of its
// input (the copy is not timed), and iterations rotate through several inputs
// of one shape so no branch predictor learns a single one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver.h"
#include "dolvane_variants.h"
#include "sort.h"

namespace {

using words = std::vector<uint32_t>;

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

struct keyed {
    uint32_t key;
    uint32_t tag;
};


constexpr int variants = 4;  // distinct inputs per shape, taken in turn

words benchmark_keys(uint32_t n, int variant)
{
    words keys(n), tags(n);
    fill_test_data_seeded(keys.data(), tags.data(), n, 1765000000u + static_cast<uint32_t>(variant) * 7919u);
    return keys;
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
    words keys(n);
    switch (s) {
    case shape::benchmark_data: return benchmark_keys(n, variant);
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

enum class contender { merge, dolvane, stable_structs, radix, dolvane_scalar, dolvane_avx2, dolvane_avx512 };

void run(benchmark::State& state, contender who, shape s)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    const dolvane_variant variant = who == contender::dolvane_scalar ? dolvane_variant::scalar
                                    : who == contender::dolvane_avx2 ? dolvane_variant::avx2
                                                                     : dolvane_variant::avx512;
    if (who >= contender::dolvane_scalar && !dolvane_variant_available(variant)) {
        state.SkipWithError("this CPU lacks the variant");
        return;
    }
    std::vector<words> inputs;
    for (int v = 0; v < variants; ++v) inputs.push_back(make_keys(s, n, v));
    words keys(n), tags(n);
    std::vector<keyed> items(n);
    int next = 0;
    for (auto _ : state) {
        const words& in = inputs[static_cast<size_t>(next)];
        next = (next + 1) % variants;
        if (who == contender::stable_structs) {
            for (uint32_t i = 0; i < n; ++i) items[i] = {in[i], i};
        } else {
            std::copy(in.begin(), in.end(), keys.begin());
            for (uint32_t i = 0; i < n; ++i) tags[i] = i;
        }
        const auto start = std::chrono::steady_clock::now();
        switch (who) {
        case contender::merge: merge_sort(keys.data(), tags.data(), n); break;
        case contender::dolvane: dolvane_sort(keys.data(), tags.data(), n); break;
        case contender::radix: lsd_radix_sort(keys.data(), tags.data(), n); break;
        case contender::dolvane_scalar:
        case contender::dolvane_avx2:
        case contender::dolvane_avx512: dolvane_sort_variant(keys.data(), tags.data(), n, variant); break;
        case contender::stable_structs:
            std::stable_sort(items.begin(), items.end(),
                             [](const keyed& a, const keyed& b) { return a.key < b.key; });
            break;
        }
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(items.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    // Seconds per element, scaled so it reads as nanoseconds per element.
    state.counters["ns_per_element"] =
        benchmark::Counter(n * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void register_all()
{
    const struct {
        const char* name;
        contender who;
    } contenders[] = {{"merge_sort", contender::merge},
                      {"dolvane_sort", contender::dolvane},
                      {"std_stable_sort_structs", contender::stable_structs},
                      {"lsd_radix_sort", contender::radix},
                      {"dolvane_scalar", contender::dolvane_scalar},
                      {"dolvane_avx2", contender::dolvane_avx2},
                      {"dolvane_avx512", contender::dolvane_avx512}};
    const struct {
        const char* name;
        shape s;
    } large_shapes[] = {{"full_range", shape::full_range}, {"sorted", shape::sorted},
                        {"reversed", shape::reversed},     {"distinct16", shape::distinct16},
                        {"all_equal", shape::all_equal},   {"organ_pipe", shape::organ_pipe}};
    for (const auto& c : contenders) {
        auto* b = benchmark::RegisterBenchmark((std::string("benchmark_data/") + c.name).c_str(),
                                               [who = c.who](benchmark::State& st) { run(st, who, shape::benchmark_data); });
        for (int64_t n = 10000; n <= 1280000; n *= 2) b->Arg(n);
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    for (const auto& s : large_shapes) {
        for (const auto& c : contenders) {
            benchmark::RegisterBenchmark((std::string(s.name) + "/" + c.name).c_str(),
                                         [who = c.who, sh = s.s](benchmark::State& st) { run(st, who, sh); })
                ->Arg(1280000)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
