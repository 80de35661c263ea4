// Wheel and drag input on one thread while another lays out, updates and
// reads a scrollable pane and a scroll list, as the main and draw threads do.
#include "UITestSupport.h"

#include "engine/ui/ScrollList.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/UIBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using VQ::Vec2;

// The main thread feeds drags, wheel notches and scrollBy calls while a second thread repeatedly
// lays out, updates and reads the pane.
TEST(ScrollableThread, InputWhileTheDrawThreadLaysOut)
{
    VQTest::TestServices services;
    VQ::registerUINodeTypes();
    // Content of 400 x 300 in a 100 x 100 view can move by x in [-300, 0] and by y in [-200, 0].
    auto root = VQ::loadUIFromXML(VQTest::writeLayout("scroll_thread.xml",
        "<l><Scrollable TAG=\"s\" CONTENT=\"c\" VERTICAL_SCROLL=\"\" HORIZONTAL_SCROLL=\"\">"
        "<Pane TAG=\"c\"><UILayout XSIZE=\"400\" YSIZE=\"300\" NOX=\"\" NOY=\"\"/></Pane></Scrollable></l>"));
    auto s = std::dynamic_pointer_cast<VQ::Scrollable>(root);
    ASSERT_TRUE(s);
    s->setSize({100, 100});
    s->layout();
    auto content = s->findDescendantByTag("c", true);

    std::atomic<bool> done{false};
    // Counts the draw-thread reads that fall more than half a unit outside those bounds.
    std::atomic<int> outside{0};
    std::thread draw([&] {
        while (!done.load()) {
            s->layout();
            s->updateTree(1.0 / 60.0);
            const Vec2 p = content->getPosition();
            // The half unit of slack on each side leaves room for position rounding.
            if (p.x < -300.5f || p.x > 0.5f || p.y < -200.5f || p.y > 0.5f)
                outside.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto press = VQTest::mouseAt(50, 50);
        press->addOwner(s, true);
        s->onInputBegan(*press);
        for (int k = 1; k <= 20; ++k) {
            // Each move goes 3 left and 2 up from the start, reaching (-10, 10) at k = 20.
            press->setPosition(50.0f - 3.0f * static_cast<float>(k), 50.0f - 2.0f * static_cast<float>(k));
            s->onInputMoved(*press);
        }
        s->onInputEnded(*press);
        // The wheel's x direction changes sign each round, so it pushes against both horizontal
        // bounds.
        auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{round % 2 ? 1.0f : -1.0f, 1.0f});
        s->onInputBegan(*wheel);
        s->onInputMoved(*wheel);
        s->scrollBy({2.0f, 3.0f});
    }
    done.store(true);
    // The draw thread is joined before its counter is read.
    draw.join();
    EXPECT_EQ(outside.load(), 0) << "the content never leaves the bounds";
    const Vec2 offset = s->getScrollOffset();
    EXPECT_GE(offset.x, -300.0f);
    EXPECT_LE(offset.y, 0.0f);
}

// The same pattern for a scroll list: drags, cancels and wheel notches on the main thread while a
// second thread updates it and lays it out.
TEST(ScrollableThread, ScrollListInputWhileTheDrawThreadUpdates)
{
    VQTest::TestServices services;
    auto list = std::make_shared<VQ::ScrollList>();
    list->setSize({100, 50});
    // Twenty cells 100 wide make a row 2000 long in a 100-wide view, so the first cell's x can
    // range from -1900 to 0.
    for (int i = 0; i < 20; ++i) {
        auto cell = std::make_shared<VQ::Pane>();
        cell->setSize({100, 50});
        list->addCell(cell, cell);
    }
    list->layout();
    std::atomic<int> rests{0};
    // Counts the calls to the list's callback; the test expects at least one by the end.
    list->setCallback([&](VQ::ScrollList&) { rests.fetch_add(1); });
    auto first = list->getChildren().front();

    std::atomic<bool> done{false};
    std::atomic<int> outside{0};
    std::thread draw([&] {
        int frame = 0;
        while (!done.load()) {
            list->updateTree(1.0 / 120.0);
            // A layout runs every seventh frame, so layouts land between updates at varying
            // points.
            if (++frame % 7 == 0)
                list->layout();
            const float x = first->getPosition().x;
            // Bounds of a filling list of 20 cells 100 wide in a 100-wide view.
            if (x < -1900.5f || x > 0.5f)
                outside.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        auto press = VQTest::mouseAt(90, 25);
        list->onInputBegan(*press);
        for (int k = 1; k <= 10; ++k) {
            // Odd rounds drag right and even rounds drag left, 4 units per move, up to 40 units.
            press->setPosition(90.0f + (round % 2 ? 4.0f : -4.0f) * static_cast<float>(k), 25.0f);
            list->onInputMoved(*press);
        }
        // Every fifth round cancels the press instead of ending it, so both ways out of a drag
        // run.
        if (round % 5 == 4)
            list->onInputCancelled(*press);
        else
            list->onInputEnded(*press);
        // The wheel pushes with x -1 except on rounds that are multiples of 3.
        auto wheel = std::make_shared<VQ::ScrollInput>(Vec2{10, 10}, Vec2{round % 3 ? -1.0f : 1.0f, 0.0f});
        list->onInputBegan(*wheel);
        list->onInputMoved(*wheel);
    }
    done.store(true);
    draw.join();
    EXPECT_EQ(outside.load(), 0) << "the cells never leave the bounds";
    // After the threads stop, up to 400 frames of 1/60 s run until the velocity reaches zero; a
    // final one-second update follows.
    for (int i = 0; i < 400 && list->getVelocity() != 0.0f; ++i)
        list->updateTree(1.0 / 60.0);
    list->updateTree(1.0);
    EXPECT_EQ(list->getVelocity(), 0.0f) << "every motion comes to rest";
    EXPECT_GT(rests.load(), 0);
}

} // namespace
