// Sorts one full-size adversarial input with both sorts and checks each
// result against std::stable_sort; run with a small stack limit to show that
// neither sort's nesting grows with the input's shape.
// Usage: adversarial <organ_pipe|sawtooth|many_distinct|lopsided>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "reference.h"
#include "shapes.h"

namespace {

constexpr uint32_t count = 1280000;
// One pass per three elements, each over nearly all of the range: quadratic
// work, so a smaller count. A sort that recursed into the larger block would
// still nest 40000 deep, several MiB of frames.
constexpr uint32_t lopsided_count = 120000;

std::vector<uint32_t> make_keys(const char* shape)
{
    if (std::strcmp(shape, "lopsided") == 0) return lopsided_keys(lopsided_count);
    std::vector<uint32_t> keys(count);
    if (std::strcmp(shape, "organ_pipe") == 0) {
        // 8000 key values rising then falling: the dolvane sort nests one
        // level per value, far deeper than a 1 MiB stack holds as frames.
        keys = organ_pipe_keys(count, 8000);
    } else if (std::strcmp(shape, "sawtooth") == 0) {
        for (uint32_t i = 0; i < count; ++i) keys[i] = i % 1000;
    } else if (std::strcmp(shape, "many_distinct") == 0) {
        keys = random_keys(count, 12345, 0);
    } else {
        return {};
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<uint32_t> keys = argc == 2 ? make_keys(argv[1]) : std::vector<uint32_t>{};
    if (keys.empty()) {
        std::fprintf(stderr, "usage: %s organ_pipe|sawtooth|many_distinct|lopsided\n", argv[0]);
        return 2;
    }
    int status = 0;
    const std::pair<const char*, sort_fn> contenders[] = {{"merge_sort", merge_sort}, {"dolvane_sort", dolvane_sort}};
    for (const auto& [name, sort] : contenders) {
        const bool sound = sorts_like_reference(sort, keys);
        std::printf("%s %s: %s\n", name, argv[1], sound ? "sorted" : "WRONG");
        if (!sound) status = 1;
    }
    return status;
}
