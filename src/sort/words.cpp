// Checked allocation: an exhausted heap ends the run with a message.
#include "words.h"

#include "exit_status.h"
#include "kept_words.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

uint32_t* allocate_words(uint32_t count)
{
    const uint64_t bytes = uint64_t{count} * sizeof(uint32_t);
    void* words = nullptr;
    // A zero-byte request may legally yield null; ask for one word instead so
    // that null always means failure.
    if (bytes <= SIZE_MAX) {
        words = take_words_block(bytes != 0 ? static_cast<size_t>(bytes) : sizeof(uint32_t));
    }
    if (words == nullptr) {
        std::fprintf(stderr, "sortbench: out of memory: cannot allocate %llu bytes\n",
                     static_cast<unsigned long long>(bytes));
        std::exit(exit_out_of_memory);
    }
    return static_cast<uint32_t*>(words);
}

void release_words(uint32_t* words)
{
    give_words_block(words);
}
