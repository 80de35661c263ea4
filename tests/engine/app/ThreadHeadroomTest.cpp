// The room the run needs for its threads from the window on: the game's
// four, the software renderer's two per core and four to spare, against the
// user's limit less what the user has now.
#include "engine/app/ThreadHeadroom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ThreadHeadroom, AsksForTheGamesThreadsTwoPerCoreAndSomeToSpare)
{
    const struct {
        unsigned cores;
        unsigned renderer;
        unsigned total;
    } cases[] = {{0, 2, 10}, {1, 2, 10}, {2, 4, 12}, {8, 16, 24}, {64, 128, 136}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores");
        const VQ::ThreadsNeeded needed = VQ::threadsNeededFromTheWindowOn(c.cores);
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
        unsigned cores;
        std::string line; // empty: the room suffices
    } cases[] = {
        {"no limit", {false, 0, 0}, 8, ""},
        {"a limit far above", {true, 96347, 300}, 8, ""},
        {"exactly the room needed", {true, 28, 4}, 8, ""},
        {"one short", {true, 27, 4}, 8,
            "MainThread: this user may have 27 processes and threads (ulimit -u) and has 4; the window and play need 24 "
            "more: 4 of the game's own, 16 for the software renderer (two per core on 8), 4 to spare."},
        {"room for the game's own threads, not the renderer's", {true, 8, 4}, 2,
            "MainThread: this user may have 8 processes and threads (ulimit -u) and has 4; the window and play need 12 "
            "more: 4 of the game's own, 4 for the software renderer (two per core on 2), 4 to spare."},
        {"other programs of the user hold the room", {true, 4096, 4090}, 8,
            "MainThread: this user may have 4096 processes and threads (ulimit -u) and has 4090; the window and play "
            "need 24 more: 4 of the game's own, 16 for the software renderer (two per core on 8), 4 to spare."},
        {"more in use than the limit", {true, 5, 9}, 1,
            "MainThread: this user may have 5 processes and threads (ulimit -u) and has 9; the window and play need 10 "
            "more: 4 of the game's own, 2 for the software renderer (two per core on 1), 4 to spare."},
        {"no core count", {true, 5, 3}, 0,
            "MainThread: this user may have 5 processes and threads (ulimit -u) and has 3; the window and play need 10 "
            "more: 4 of the game's own, 2 for the software renderer (two per core on 1), 4 to spare."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VQ::threadRoomShortage(c.threads, c.cores), c.line);
    }
}

} // namespace
