// The test data: keys from a clock-seeded linear congruential generator.
#include <cstdint>
#include <ctime>

#include "driver.h"

namespace {

uint32_t generator_state = 0;

void seed_generator(uint32_t seed)
{
    generator_state = seed;
}

// Linear congruential step mod 2^32; yields state bits 16..30 (0..32767).
uint32_t draw()
{
    generator_state = generator_state * 22695477u + 1u;
    return (generator_state >> 16) & 0x7FFFu;
}

}  // namespace

void fill_test_data_seeded(uint32_t* keys, uint32_t* tags, uint32_t count, uint32_t seed)
{
    seed_generator(seed);
    draw();  // the first draw after seeding is thrown away
    for (uint32_t i = 0; i < count; ++i) {
        keys[i] = draw() % 32767u + 1u;
        tags[i] = i;
    }
}

void fill_test_data(uint32_t* keys, uint32_t* tags, uint32_t count)
{
    fill_test_data_seeded(keys, tags, count, static_cast<uint32_t>(std::time(nullptr)));
}
