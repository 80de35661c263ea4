// The element tree's lock order (parent before child) when a laid-out
// element walks up the tree: a tooltip placing itself in screen space asks
// for its holder's absolute position from inside the holder's layoutChild,
// while another thread moves the holder in and out of its parent. Run under
// ThreadSanitizer in CI, which also reports a lock-order inversion that
// this timing happens not to turn into a deadlock.
#include "UITestSupport.h"

#include "engine/ui/UIElement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using VQ::Vec2;

// Lays itself out, then looks where its ancestors put it, as a tooltip does.
class Walker : public VQ::Pane {
public:
    void layout() override
    {
        VQ::Pane::layout();
        const Vec2 a = getAbsolutePosition();
        const Vec2 p = getPosition();
        ancestors.store(Vec2{a.x - p.x, a.y - p.y});
        ++layouts;
    }

    VQ::AtomicVec2 ancestors{Vec2{-1.0f, -1.0f}};
    std::atomic<int> layouts{0};
};

TEST(UIElementThreadTest, WalkUpFromLayoutWhileTheHolderMoves)
{
    auto root = std::make_shared<VQ::Pane>();
    root->setPosition({100.0f, 200.0f});
    root->setSize({400.0f, 300.0f});
    auto holder = std::make_shared<VQ::Pane>();
    holder->setPosition({10.0f, 20.0f});
    holder->setSize({200.0f, 100.0f});
    auto walker = std::make_shared<Walker>();
    root->addChild(holder);
    holder->addChild(walker);

    std::atomic<bool> stop{false};
    std::atomic<int> moves{0};
    std::thread mover([&] {
        while (!stop.load()) {
            root->removeChild(holder, false);
            root->addChild(holder);
            ++moves;
        }
    });
    // Both sides run at once: the layouts start once the mover has.
    while (moves.load() == 0)
        std::this_thread::yield();
    const int movesBefore = moves.load();
    // At least 2000 layouts, and on until the holder has moved meanwhile.
    int laidOut = 0;
    for (; laidOut < 2000 || moves.load() < movesBefore + 10; ++laidOut) {
        holder->layoutChild(walker);
        const Vec2 seen = walker->ancestors.load();
        // In the tree: root plus holder; taken out for a moment: holder alone.
        const bool inTree = seen.x == 110.0f && seen.y == 220.0f;
        const bool outOfTree = seen.x == 10.0f && seen.y == 20.0f;
        if (!inTree && !outOfTree) {
            ADD_FAILURE() << "ancestors at " << seen.x << ", " << seen.y;
            break;
        }
    }
    stop.store(true);
    mover.join();
    EXPECT_EQ(walker->layouts.load(), laidOut);
    EXPECT_EQ(walker->getParent(), holder);
    EXPECT_EQ(holder->getParent(), root);
}

} // namespace
