// The engine's pseudo-random generator: WELL512a over 16 words of state,
// seeded from one 32-bit value with the Mersenne Twister's recurrence.
// One generator may be shared between threads; each draw takes its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace VQ {

class RandomNumber {
public:
    static constexpr int StateWords = 16;

    // Seeds the state: word 0 is the seed, word i is
    // 1812433253 * (w[i-1] ^ (w[i-1] >> 30)) + i. Any thread.
    explicit RandomNumber(uint32_t seed);

    RandomNumber(const RandomNumber&) = delete;
    RandomNumber& operator=(const RandomNumber&) = delete;

    // The next value of the sequence. Any thread; takes the generator's mutex.
    uint32_t next();

    // The 16 state words, oldest first (the word the next draw starts from
    // comes first). Exposed for tests. Any thread; takes the mutex.
    std::array<uint32_t, StateWords> stateWords();

private:
    std::mutex mutex;
    uint32_t state[StateWords];
    uint8_t index = 0;
};

} // namespace VQ
