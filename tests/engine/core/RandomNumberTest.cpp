// The random generator against two outside references: the seeding recurrence
// of std::mt19937 and the WELL512a step as its authors published it.
#include "engine/core/RandomNumber.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The first 16 words of a freshly seeded std::mt19937, read through its
// standard text form (the state words, oldest first).
std::array<uint32_t, 16> mersenneTwisterWords(uint32_t seed)
{
    std::mt19937 engine(seed);
    std::stringstream text;
    text << engine;
    std::array<uint32_t, 16> words{};
    for (auto& w : words)
        text >> w;
    return words;
}

// WELL512a as published by Panneton, L'Ecuyer and Matsumoto (WELL512a.c),
// written out from its macros, returning the raw 32-bit word instead of
// scaling it to [0, 1).
struct Well512aReference {
    uint32_t STATE[16];
    unsigned state_i = 0;

    static uint32_t MAT0POS(int t, uint32_t v) { return v ^ (v >> t); }
    static uint32_t MAT0NEG(int t, uint32_t v) { return v ^ (v << (-t)); }
    static uint32_t MAT3NEG(int t, uint32_t v) { return v << (-t); }
    static uint32_t MAT4NEG(int t, uint32_t b, uint32_t v) { return v ^ ((v << (-t)) & b); }

    uint32_t next()
    {
        uint32_t& V0 = STATE[state_i];
        uint32_t& VM1 = STATE[(state_i + 13) & 0x0000000fU];
        uint32_t& VM2 = STATE[(state_i + 9) & 0x0000000fU];
        uint32_t& VRm1 = STATE[(state_i + 15) & 0x0000000fU];
        uint32_t& newV0 = STATE[(state_i + 15) & 0x0000000fU];
        uint32_t& newV1 = STATE[state_i];

        uint32_t z0 = VRm1;
        uint32_t z1 = MAT0NEG(-16, V0) ^ MAT0NEG(-15, VM1);
        uint32_t z2 = MAT0POS(11, VM2);
        newV1 = z1 ^ z2;
        newV0 = MAT0NEG(-2, z0) ^ MAT0NEG(-18, z1) ^ MAT3NEG(-28, z2) ^ MAT4NEG(-5, 0xda442d24U, newV1);
        state_i = (state_i + 15) & 0x0000000fU;
        return STATE[state_i];
    }
};

TEST(RandomNumber, SeedingGivesTheMersenneTwistersFirstWords)
{
    // The generator's seeded state, checked against the standard library's
    // engine, whose first 16 words come from the same recurrence.
    for (uint32_t seed : {0u, 1u, 5489u, 5849u, 0x12477CDFu, 0xFFFFFFFFu}) {
        VQ::RandomNumber generator(seed);
        const std::array<uint32_t, 16> expected = mersenneTwisterWords(seed);
        EXPECT_EQ(generator.stateWords(), expected) << "seed " << seed;
        EXPECT_EQ(generator.stateWords()[0], seed);
    }
    VQ::RandomNumber zero(0);
    EXPECT_EQ(zero.stateWords()[1], 1u) << "1812433253 * 0 + 1";
}

TEST(RandomNumber, DrawsEqualTheReferenceStepFromTheMersenneTwisterState)
{
    const uint32_t seeds[] = {0u, 1u, 2u, 42u, 5849u, 0x12477CDFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        Well512aReference reference;
        std::array<uint32_t, 16> words = mersenneTwisterWords(seed);
        for (int i = 0; i < 16; ++i)
            reference.STATE[i] = words[i];
        VQ::RandomNumber generator(seed);
        for (int draw = 0; draw < 100000; ++draw) {
            uint32_t expected = reference.next();
            uint32_t got = generator.next();
            if (got != expected) {
                ADD_FAILURE() << "seed " << seed << " draw " << draw << ": " << got << " != " << expected;
                break;
            }
        }
    }
}

TEST(RandomNumber, SameSeedSameSequenceWhateverOthersDraw)
{
    VQ::RandomNumber a(1234);
    VQ::RandomNumber other(1234);
    std::vector<uint32_t> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(a.next());
        other.next();
        other.next();
    }
    VQ::RandomNumber b(1234);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(b.next(), first[i]) << i;
}

TEST(RandomNumber, DifferentSeedsDiffer)
{
    VQ::RandomNumber a(1);
    VQ::RandomNumber b(2);
    int equal = 0;
    for (int i = 0; i < 64; ++i)
        equal += a.next() == b.next();
    EXPECT_LT(equal, 2);
}

} // namespace
