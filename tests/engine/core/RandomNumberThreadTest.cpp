// One generator shared by several threads hands out each value of its
// sequence exactly once.
#include "engine/core/RandomNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(RandomNumberThreads, EveryValueIsHandedOutOnce)
{
    constexpr int Threads = 4;
    constexpr int DrawsEach = 5000;
    // One seed-777 generator is shared by all threads. Each thread appends only to its own vector,
    // so shared.next() is the only contended call.
    VQ::RandomNumber shared(777);
    std::vector<std::vector<uint32_t>> drawn(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&shared, &drawn, t] {
            for (int i = 0; i < DrawsEach; ++i)
                drawn[t].push_back(shared.next());
        });
    }
    for (auto& t : threads)
        t.join();

    std::vector<uint32_t> all;
    for (auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    VQ::RandomNumber alone(777);
    std::vector<uint32_t> expected;
    for (int i = 0; i < Threads * DrawsEach; ++i)
        expected.push_back(alone.next());
    // Sorting both sides discards the interleaving. Equality then means the 20000 draws are
    // exactly the first 20000 values of a lone seed-777 generator, none repeated or skipped.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

} // namespace
