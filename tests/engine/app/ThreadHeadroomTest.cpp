// The room the run needs for its threads from the window on: the game's
// four, the software renderer's two per core the program may run on (or per
// thread LP_NUM_THREADS asks for) and four to spare, against the user's
// limit less what the user has now.
#include "engine/app/ThreadHeadroom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ThreadHeadroom, AsksForTheGamesThreadsTwoPerCoreAndSomeToSpare)
{
    const struct {
        unsigned cores;
        const char* lpNumThreads; // null: not set
        unsigned renderer;
        unsigned total;
    } cases[] = {
        {0, nullptr, 2, 10},
        {1, nullptr, 2, 10},
        {2, nullptr, 4, 12},
        {8, nullptr, 16, 24},
        {64, nullptr, 128, 136},
        // LP_NUM_THREADS as Mesa reads it (measured with llvmpipe: "3",
        // "0x3" and " 3 threads" make three threads in each pool, "011"
        // nine, "0" none, "-1" its most, 32, even on two cores; an empty or
        // wordy one leaves the cores to decide).
        {8, "3", 6, 14},
        {8, "0x3", 6, 14},
        {8, "011", 18, 26},
        {8, " 3 threads", 6, 14},
        {8, "0", 0, 8},
        {1, "2", 4, 12},
        {2, "-1", 64, 72},
        {8, "", 16, 24},
        {8, "many", 16, 24},
        {2, "99999999999999999999999", 2u << 22, (2u << 22) + 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores, LP_NUM_THREADS "
            + (c.lpNumThreads != nullptr ? "\"" + std::string(c.lpNumThreads) + "\"" : "not set"));
        const VQ::ThreadsNeeded needed = VQ::threadsNeededFromTheWindowOn(c.cores, c.lpNumThreads);
        EXPECT_EQ(needed.own, 4u);
        EXPECT_EQ(needed.renderer, c.renderer);
        EXPECT_EQ(needed.spare, 4u);
        EXPECT_EQ(needed.total(), c.total);
    }
}

TEST(ThreadHeadroom, ARoomTooSmallIsOneLineSayingWhatIsShort)
{
    const struct {
        const char* name;
        VQ::Platform::UserThreads threads;
        unsigned cores; // those the program may run on
        const char* lpNumThreads;
        std::string line; // empty: the room suffices
    } cases[] = {
        {"no limit", {false, 0, 0}, 8, nullptr, ""},
        {"a limit far above", {true, 96347, 300}, 8, nullptr, ""},
        {"exactly the room needed", {true, 28, 4}, 8, nullptr, ""},
        {"one short", {true, 27, 4}, 8, nullptr,
            "MainThread: this user may have 27 processes and threads (ulimit -u) and has 4; the window and play need 24 "
            "more: 4 of the game's own, 16 for the software renderer (two per core it may run on: 8), 4 to spare."},
        // Pinned to 2 of 8 cores (taskset -c 0,1) the renderer makes four.
        {"room for the renderer on the two cores it may run on", {true, 20, 4}, 2, nullptr, ""},
        {"room for the game's own threads, not the renderer's", {true, 8, 4}, 2, nullptr,
            "MainThread: this user may have 8 processes and threads (ulimit -u) and has 4; the window and play need 12 "
            "more: 4 of the game's own, 4 for the software renderer (two per core it may run on: 2), 4 to spare."},
        {"other programs of the user hold the room", {true, 4096, 4090}, 8, nullptr,
            "MainThread: this user may have 4096 processes and threads (ulimit -u) and has 4090; the window and play "
            "need 24 more: 4 of the game's own, 16 for the software renderer (two per core it may run on: 8), 4 to "
            "spare."},
        {"more in use than the limit", {true, 5, 9}, 1, nullptr,
            "MainThread: this user may have 5 processes and threads (ulimit -u) and has 9; the window and play need 10 "
            "more: 4 of the game's own, 2 for the software renderer (two per core it may run on: 1), 4 to spare."},
        {"no core count", {true, 5, 3}, 0, nullptr,
            "MainThread: this user may have 5 processes and threads (ulimit -u) and has 3; the window and play need 10 "
            "more: 4 of the game's own, 2 for the software renderer (two per core it may run on: 1), 4 to spare."},
        {"LP_NUM_THREADS fewer than the cores", {true, 20, 4}, 8, "2", ""},
        {"LP_NUM_THREADS more than the room", {true, 20, 4}, 2, "6",
            "MainThread: this user may have 20 processes and threads (ulimit -u) and has 4; the window and play need 20 "
            "more: 4 of the game's own, 12 for the software renderer (two per thread LP_NUM_THREADS asks for: 6), 4 "
            "to spare."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VQ::threadRoomShortage(c.threads, c.cores, c.lpNumThreads), c.line);
    }
}

} // namespace
