// The sort fuzzer's target without libFuzzer, for builds that have none
// (the ARM tree, whose emulated process cannot load clang's fuzzing runtime):
// every seed in the given folders, then inputs of random bytes from a fixed
// start, each must sort exactly as std::stable_sort does (the target aborts
// otherwise).
// Usage: sort_fuzz_replay <random inputs> <folder>...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <random inputs> <folder>...\n", argv[0]);
        return 2;
    }
    size_t seeds = 0;
    for (int a = 2; a < argc; ++a) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[a])) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++seeds;
        }
    }
    if (seeds == 0) {
        std::fprintf(stderr, "no seeds found\n");
        return 1;
    }
    const unsigned long count = std::strtoul(argv[1], nullptr, 10);
    std::mt19937 rng(20240601u);
    std::vector<uint8_t> bytes;
    for (unsigned long n = 0; n < count; ++n) {
        // Short inputs mostly, with few distinct byte values now and then,
        // so runs of equal keys are common.
        bytes.resize(rng() % 4097);
        const uint32_t values = (n % 3 == 0) ? 2 + static_cast<uint32_t>(rng() % 6) : 256;
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng() % values);
        if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu seeds and %lu random inputs sorted as std::stable_sort does\n", seeds, count);
    return 0;
}
