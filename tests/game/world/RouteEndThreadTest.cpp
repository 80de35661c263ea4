// The save at a route's end waits for another copy of the game that holds
// the save lock, and meanwhile holds nothing of the route's: the player's
// gestures (which take the route's mutex on the main thread) go on.
#include "RouteContent.h"
#include "RouteTestSupport.h"

#include "engine/core/Files.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

namespace RouteTest {
namespace {

using namespace Game;
using namespace std::chrono_literals;

struct SaveCase {
    const char* name;
    // Sets the route up to end: won at once, or played by waits to its
    // round limit.
    void (*prepare)(Route& route);
};

const SaveCase saveCases[] = {
    {"Completed", [](Route& route) { route.movePiece({0, 0}, {1, 0}); }},
    {"TimeUp", [](Route&) {}},
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class RouteEndSave : public testing::TestWithParam<SaveCase> {};

TEST_P(RouteEndSave, TheSaveWaitsForAnotherCopyWithoutTheRoutesMutex)
{
    ScratchPreferences prefs;
    World world;
    world.loadText(TilesXml, PiecesXml, Layouts, StoryRoutes, StoriesXml);
    auto route = world.makeRoute("end", "ending");
    route->start(true);
    GetParam().prepare(*route);

    // Another copy of the game is saving: it holds the save lock.
    auto otherCopy = std::make_unique<VQ::Platform::SaveLock>(VQ::joinPath(VQ::preferencesFolder, "player.fb"));
    if (!otherCopy->held())
        GTEST_SKIP() << "no save lock here: " << otherCopy->problem();

    std::atomic<uint32_t> tickThread{0};
    std::atomic<bool> ended{false};
    std::thread ticks([&] {
        tickThread.store(VQ::currentThreadId());
        for (int i = 0; i < 100000 && route->isStarted(); ++i) {
            if (route->currentSide() == 0)
                route->waitRequested.store(true);
            tickRoute(*route, 1);
        }
        ended.store(true);
    });

    // The tick thread's save is waiting for the lock.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool saving = false;
    while (!saving && !ended.load() && std::chrono::steady_clock::now() < deadline) {
        const uint32_t id = tickThread.load();
        saving = id != 0 && VQ::threadActivity(id).rfind("saving ", 0) == 0;
        if (!saving)
            std::this_thread::yield();
    }
    EXPECT_TRUE(saving) << "the route ended without a save that waits";
    // A gesture now takes the route's mutex at once.
    const bool taken = saving && route->mutex().try_lock();
    if (taken)
        route->mutex().unlock();
    EXPECT_TRUE(taken) << "the save holds the route's mutex while it waits";

    otherCopy.reset();
    ticks.join();
    EXPECT_FALSE(route->isStarted());
    EXPECT_TRUE(std::filesystem::exists(prefs.path() / "player.fb")) << "saved once the other copy was done";
}

INSTANTIATE_TEST_SUITE_P(Ends, RouteEndSave, testing::ValuesIn(saveCases),
                         [](const testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace RouteTest
