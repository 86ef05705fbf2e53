// Arrays kept for reuse, for heaps that would hand their pages back.
#include "kept_words.h"

#include <cstdlib>

#include "words.h"

namespace {

struct kept_block {
    void* at;
    size_t bytes;
    bool in_use;
};

// The run holds six arrays at once at most; a few more slots cost nothing.
// A fixed table: keeping must not itself allocate.
constexpr size_t max_kept = 8;
kept_block kept[max_kept];
size_t largest_kept = 0;  // 0: keep nothing

// An idle kept block that holds bytes, the smallest such; max_kept if none.
size_t best_idle_fit(size_t bytes)
{
    size_t best = max_kept;
    for (size_t k = 0; k < max_kept; ++k) {
        if (kept[k].at != nullptr && !kept[k].in_use && kept[k].bytes >= bytes &&
            (best == max_kept || kept[k].bytes < kept[best].bytes)) {
            best = k;
        }
    }
    return best;
}

// A slot for a new block: an empty one, else the smallest idle block's,
// which is freed. max_kept when every slot holds a block in use.
size_t free_slot()
{
    size_t smallest = max_kept;
    for (size_t k = 0; k < max_kept; ++k) {
        if (kept[k].at == nullptr) return k;
        if (!kept[k].in_use && (smallest == max_kept || kept[k].bytes < kept[smallest].bytes)) smallest = k;
    }
    if (smallest != max_kept) {
        std::free(kept[smallest].at);
        kept[smallest] = {};
    }
    return smallest;
}

}  // namespace

void* take_words_block(size_t bytes)
{
    if (largest_kept == 0 || bytes > largest_kept) return std::malloc(bytes);
    const size_t fit = best_idle_fit(bytes);
    if (fit != max_kept) {
        kept[fit].in_use = true;
        return kept[fit].at;
    }
    void* block = std::malloc(bytes);
    if (block == nullptr) return nullptr;
    const size_t slot = free_slot();
    if (slot != max_kept) kept[slot] = {block, bytes, true};
    return block;
}

void give_words_block(void* block)
{
    if (block == nullptr) return;
    for (kept_block& k : kept) {
        if (k.at == block && k.in_use) {
            if (largest_kept != 0) {
                k.in_use = false;
            } else {
                std::free(block);
                k = {};
            }
            return;
        }
    }
    std::free(block);
}

void keep_released_words(size_t largest_block)
{
    largest_kept = largest_block;
}

void free_kept_words()
{
    largest_kept = 0;
    for (kept_block& k : kept) {
        if (k.at != nullptr && !k.in_use) {
            std::free(k.at);
            k = {};
        }
    }
}
