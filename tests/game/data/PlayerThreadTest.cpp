// The player's progress used from two threads at once, as the tick thread
// (recording, items, saving) and the draw thread (map and HUD questions) do.
#include "DataTestSupport.h"

#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Game::Player;

std::shared_ptr<const Game::RouteLibrary> smallLibrary() {
    auto routes = std::make_shared<Game::RouteLibrary>();
    std::string entries;
    for (const char* id : {"a1", "a2", "b1"}) {
        entries += std::string(R"(container "e" { string "id" = ")") + id +
                   R"(" string "nameId" = "N" string "descriptionId" = "D" string "route_layout_id" = "L"
                      int "max_turns" = 9 container "light" { float "x" = 1 float "y" = 2 float "z" = 3
                      float "r" = 1 float "g" = 1 float "b" = 1 } })";
    }
    routes->loadFrom(DataTest::fileFromText(R"(container "" { })"),
                     DataTest::fileFromText("container \"\" { " + entries + " }"),
                     DataTest::xmlFromText(R"(<S><StoryRoute Id="a2"><Dependency ID="a1"/></StoryRoute>
                         <Story Id="a"><Route ID="a1"/><Route ID="a2"/></Story>
                         <Story Id="b"><Route ID="b1"/><Dependency ID="a"/></Story></S>)")
                         .get());
    return routes;
}

TEST(PlayerThreadTest, RecordingWhileTheMapAsks) {
    DataTest::ScratchPreferences prefs;
    Player player;
    player.setRouteLibrary(smallLibrary());
    std::atomic<bool> done{false};

    std::thread tick([&] {
        for (int i = 0; i < 200; ++i) {
            player.recordRouteResult(i % 2 ? "a1" : "a2", Game::RouteRunStats{i, i, {{Game::JerkKind::Shoved, 1}}});
            player.addItem("item" + std::to_string(i % 7));
            player.runUnlocked = (i % 3) == 0;
            if (i % 50 == 0)
                player.save();
        }
        done = true;
    });
    int questions = 0;
    while (!done || questions < 10) {
        (void)player.getAvailableStories();
        (void)player.getAvailableRoutes("a");
        (void)player.getRouteResult("a1");
        (void)player.hasItem("item3");
        (void)player.runUnlocked.load();
        {
            std::lock_guard lock(player.mutex);
            (void)player.items.size();
        }
        ++questions;
    }
    tick.join();
    EXPECT_EQ(player.getRouteResult("a1").completion, 100);
    EXPECT_EQ(player.items.size(), 7u);
    EXPECT_EQ(player.getAvailableStories(), (std::set<std::string>{"a", "b"}));
}

// Another copy's progress taken in by saves on the tick thread while the
// draw thread asks the map's and the HUD's questions: the merged routes,
// items and unlocks arrive under the player's mutex (and the flags as
// atomics), so the asking thread sees one or the other, never half.
TEST(PlayerThreadTest, TakingInAnotherCopysProgressWhileTheMapAsks) {
    DataTest::ScratchPreferences prefs;
    Player player;
    player.setRouteLibrary(smallLibrary());
    player.load();
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};

    std::thread tick([&] {
        for (int i = 0; i < 40; ++i) {
            Player other; // the other copy, saving in between
            other.load();
            other.addItem("other" + std::to_string(i));
            if (i == 20) {
                std::lock_guard lock(other.mutex);
                other.routeResults["a1"].completion = 1;
                other.runUnlocked = true;
            }
            if (!other.save() || !player.save())
                failed = true;
        }
        done = true;
    });
    int questions = 0;
    while (!done || questions < 10) {
        (void)player.getAvailableStories();
        (void)player.getAvailableRoutes("a");
        (void)player.hasCompletedRoute("a1");
        (void)player.hasItem("other3");
        (void)player.runUnlocked.load();
        {
            std::lock_guard lock(player.mutex);
            (void)player.items.size();
        }
        ++questions;
    }
    tick.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(player.items.size(), 40u);
    EXPECT_TRUE(player.hasCompletedRoute("a1"));
    EXPECT_TRUE(player.runUnlocked.load());
    EXPECT_EQ(player.getAvailableRoutes("a"), (std::set<std::string>{"a1", "a2"}));
}

// Two saves on one profile at once (two players, as two copies of the game
// hold them): the first is held in the middle of its write, after its read
// of the file and before its rename; the second is then seen waiting for
// the file's lock (it logs so, and its thread's activity says so), so it
// has not read the file. Once the first goes on, the second reads what the first wrote, and
// the file ends with the progress of both.
TEST(PlayerThreadTest, ASecondSaveWaitsForTheFirstsLockAndKeepsItsProgress) {
    using namespace std::chrono_literals;
    DataTest::ScratchPreferences prefs;
    const std::string lock = prefs.file("player.fb.lock").string();
    Player first;
    first.load();
    first.routeResults["a1"].completion = 1;
    Player second;
    second.load();
    second.items = {"b_item"};

    std::mutex gate;
    std::condition_variable changed;
    int writes = 0;              // guarded by gate
    bool released = false;       // guarded by gate
    bool wroteWhileHeld = false; // guarded by gate
    VQ::Platform::setAtomicWritePause([&](const std::string&) {
        std::unique_lock held(gate);
        if (++writes == 1) {
            changed.notify_all();
            changed.wait(held, [&] { return released; });
        } else if (!released) {
            wroteWhileHeld = true;
        }
    });
    auto release = [&] {
        {
            std::lock_guard held(gate);
            released = true;
        }
        changed.notify_all();
    };

    DataTest::LogWatch log;
    std::atomic<bool> firstSaved{false};
    std::thread firstSave([&] { firstSaved = first.save(); });
    bool firstHeld = false;
    {
        std::unique_lock held(gate);
        firstHeld = changed.wait_for(held, 60s, [&] { return writes == 1; });
    }
    EXPECT_TRUE(firstHeld) << "the first save never reached its write";

    std::atomic<std::uint32_t> secondThread{0};
    std::atomic<bool> secondSaved{false};
    std::thread secondSave([&] {
        secondThread = VQ::currentThreadId();
        secondSaved = second.save();
    });
    // The wait is logged, and noted as the thread's activity (what a quit
    // that cannot wait for the thread names) before it is logged.
    const std::string waiting = "waiting for another copy of the game to release " + lock;
    const bool secondWaits = firstHeld && log.waitFor("Player: " + waiting + ".", 60s);
    EXPECT_TRUE(secondWaits) << "the second save was never seen waiting for the lock";
    if (secondWaits) {
        EXPECT_NE(VQ::threadActivity(secondThread.load()).find(waiting), std::string::npos);
    }
    {
        std::lock_guard held(gate);
        EXPECT_EQ(writes, 1) << "the second save wrote while the first held the lock";
    }
    release();
    firstSave.join();
    secondSave.join();
    VQ::Platform::setAtomicWritePause({});

    EXPECT_TRUE(firstSaved.load());
    EXPECT_TRUE(secondSaved.load());
    EXPECT_FALSE(wroteWhileHeld);
    Player saved;
    saved.load();
    EXPECT_EQ(saved.routeResults.count("a1"), 1u) << "the first save's progress was lost";
    EXPECT_EQ(saved.items, std::vector<std::string>{"b_item"}) << "the second save's progress was lost";
}

// What the saving thread did, each with the save it was marked as writing
// at that moment: the lines it logged and the writes it began.
std::mutex seenMutex;
std::condition_variable seenChanged;
std::vector<std::pair<std::string, std::string>> seen; // guarded by seenMutex

void note(std::string what) {
    std::string mark = VQ::saveBeingWritten(VQ::currentThreadId());
    std::lock_guard lock(seenMutex);
    seen.emplace_back(std::move(what), std::move(mark));
    seenChanged.notify_all();
}

void noteLine(int, const char* line) {
    note(line);
}

// A save is marked as being written, so that a quit waits for it to land,
// from the moment it has the save lock to its return, its rounds of reading,
// merging and writing included (the file is replaced once during its first
// write, so it reads and writes again); never while it waits for another
// copy's lock, which a quit ends at once.
TEST(PlayerThreadTest, ASaveIsMarkedAsBeingWrittenOnlyPastItsWaitForTheLock) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    DataTest::ScratchPreferences prefs;
    const std::string path = prefs.file("player.fb").string();
    const std::string lock = prefs.file("player.fb.lock").string();
    {
        Player earlier;
        earlier.items = {"a_item"};
        ASSERT_TRUE(earlier.save());
    }
    Player player;
    player.load();
    player.items.push_back("b_item");

    int writes = 0; // the saving thread's
    VQ::Platform::setAtomicWritePause([&](const std::string&) {
        note("write");
        if (++writes == 1) {
            fs::copy_file(path, path + ".copy");
            fs::rename(path + ".copy", path);
        }
    });
    {
        std::lock_guard held(seenMutex);
        seen.clear();
    }
    const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    VQ::setLogObserver(noteLine);
    std::atomic<bool> saved{false};
    std::thread saving([&] {
        saved = player.save();
        note("returned");
    });
    const std::string waiting = "Player: waiting for another copy of the game to release " + lock + ".";
    {
        std::unique_lock wait(seenMutex);
        EXPECT_TRUE(seenChanged.wait_for(wait, 60s, [&] {
            return !seen.empty() && seen.front().first == waiting;
        })) << "the save was never seen waiting for the lock";
    }
    close(held);
    saving.join();
    VQ::setLogObserver(nullptr);
    VQ::Platform::setAtomicWritePause({});

    EXPECT_TRUE(saved.load());
    // Only the steps that matter here: a machine slow enough may add a line
    // (the lock's wait told to the player, or given up).
    const std::string again = "Player: " + path + " is no longer the file this save read; reading it again.";
    std::vector<std::pair<std::string, std::string>> steps;
    {
        std::lock_guard hold(seenMutex);
        for (const auto& step : seen) {
            if (step.first == waiting || step.first == again || step.first == "write" || step.first == "returned")
                steps.push_back(step);
        }
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {waiting, ""},
        {"write", path},
        {again, path},
        {"write", path},
        {"returned", ""},
    };
    EXPECT_EQ(steps, expected);
    Player reloaded;
    reloaded.load();
    EXPECT_EQ(reloaded.items, (std::vector<std::string>{"a_item", "b_item"}));
}

} // namespace
