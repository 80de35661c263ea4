// Gestures across threads: presses on one thread while the tick counts the
// timers on another, and a space dropped while its controller is still being
// notified. Run under ThreadSanitizer in CI.
#include "game/world/GameSpace.h"
#include "game/world/SpaceInputController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Game {
namespace {

// Counts gestures; every call but keyReleased arrives under the controller's
// mutex, so plain counters are safe for those.
class CountingSpace : public GameSpace {
public:
    ~CountingSpace() override { releaseInput(); }
    int holds = 0, taps = 0, drags = 0, drops = 0, swipes = 0;
    std::atomic<int> keys{0};
    void hold(VQ::Vec2) override { ++holds; }
    void tap(int32_t, VQ::Vec2) override { ++taps; }
    void drag(VQ::Vec2) override { ++drags; }
    void drop(VQ::Vec2) override { ++drops; }
    void swipe(VQ::Vec2, float) override { ++swipes; }
    void keyReleased(int32_t) override { ++keys; }
};

void press(SpaceInputController& c, int i)
{
    VQ::Vec2 p{static_cast<float>(i % 50), 0};
    c.pointerBegan(5, 0, p);
    c.pointerMoved(5, 0, p + VQ::Vec2{1, 1}, p, {1, 1}, 0.3);
    if (i % 7 == 0)
        c.pointerMoved(5, 0, p + VQ::Vec2{80, 0}, p, {79, -1}, 0.001);
    c.pointerEnded(5, 0, p + VQ::Vec2{1, 1}, p);
    if (i % 5 == 0)
        c.keyEnded(1);
    if (i % 11 == 0)
        c.inputCancelled();
}

TEST(GestureThreadTest, InputsAndTicksOnTwoThreads)
{
    auto space = std::make_shared<CountingSpace>();
    space->initialise();
    auto controller = space->inputController();
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load())
            space->tick(0.05);
    });
    for (int i = 0; i < 3000; ++i)
        press(*controller, i);
    done = true;
    tick.join();
    for (int i = 0; i < 20; ++i)
        space->tick(0.05);
    EXPECT_EQ(space->keys.load(), 600);
    EXPECT_GT(space->taps + space->drops + space->swipes, 0);
}

TEST(GestureThreadTest, DroppedSpaceIsNeverCalledAgain)
{
    for (int round = 0; round < 20; ++round) {
        auto space = std::make_shared<CountingSpace>();
        space->initialise();
        // An input being delivered holds its owner, as a record does.
        std::shared_ptr<SpaceInputController> held = space->inputController();
        std::atomic<bool> started{false};
        std::thread input([&] {
            started = true;
            for (int i = 0; i < 500; ++i) {
                press(*held, i);
                held->advanceTimers(0.3);
            }
        });
        while (!started.load())
            std::this_thread::yield();
        space.reset(); // the game object drops the space mid-stream
        input.join();
    }
}

} // namespace
} // namespace Game
