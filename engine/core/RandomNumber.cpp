// WELL512a generator with Mersenne Twister seeding; see RandomNumber.h.
#include "engine/core/RandomNumber.h"

namespace VQ {

RandomNumber::RandomNumber(uint32_t seed)
{
    std::lock_guard<std::mutex> lock(mutex);
    state[0] = seed;
    for (uint32_t i = 1; i < StateWords; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    index = 0;
}

std::array<uint32_t, RandomNumber::StateWords> RandomNumber::stateWords()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::array<uint32_t, StateWords> words{};
    for (int i = 0; i < StateWords; ++i)
        words[static_cast<std::size_t>(i)] = state[(index + i) & 15];
    return words;
}

uint32_t RandomNumber::next()
{
    std::lock_guard<std::mutex> lock(mutex);
    uint32_t a = state[index];
    uint32_t c = state[(index + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = state[(index + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    state[index] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    // Adding 15 modulo 16 steps index back by one. The word written there is the newest, is the
    // value returned, and is where the next draw starts.
    index = static_cast<uint8_t>((index + 15) & 15);
    a = state[index];
    state[index] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return state[index];
}

} // namespace VQ
