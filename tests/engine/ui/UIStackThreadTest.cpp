// The UI under its three threads at once: the main thread offers pointer
// input and plays the owners' notifications, the draw thread runs posted
// work, size events, updates and draws, and the tick thread builds, pushes
// and pops screens, one frame apart; then a screen left alone on the stack
// takes exactly the one click it is given. Run under ThreadSanitizer in CI.
#include "UITestSupport.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIActions.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using VQ::Vec2;

constexpr const char* layout = R"(<l>
  <Pane TAG="root">
    <Button TAG="ok" SELECTED_BG_CHILD="down" UNSELECTED_BG_CHILD="up">
      <UILayout XSIZE="0.5" YSIZE="0.5" ALIGNX="0.5" JUSTIFYX="0.5" MINX="10"/>
      <UILayout XSIZE="10" YSIZE="10"/>
      <Pane TAG="up"><UILayout XSIZE="1" YSIZE="1"/></Pane>
      <Pane TAG="down" INVISIBLE=""><UILayout XSIZE="1" YSIZE="1"/></Pane>
    </Button>
    <Toggle TAG="sound" UNSELECTED_BG_CHILD="off" TOGGLED_BG_CHILD="on">
      <UILayout XSIZE="20" YSIZE="20" NEIGHBOURX="ok" ALIGNX="1"/>
      <Pane TAG="off"/><Pane TAG="on"/>
    </Toggle>
    <Sprite TAG="spin"/>
  </Pane>
</l>)";

TEST(UIStackThreadTest, InputUpdatesAndPushesAtOnce)
{
    VQTest::TestServices services;
    VQTest::TestGame game;
    services.game = &game;
    VQ::registerUINodeTypes();
    const std::string path = VQTest::writeLayout("threads.xml", layout);
    std::shared_ptr<VQ::UIStack> stack = game.views.getUIStack();

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int> torn{0};

    std::thread draw([&] {
        VQ::setLocalRenderThread();
        for (int frame = 0; !stop.load(); ++frame) {
            VQ::runLocalRenderQueue();
            services.dispatcher.runDrawQueue();
            if (frame % 7 == 0)
                VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger(
                    {static_cast<float>(400 + frame % 50), 300.0f});
            stack->update(0.016);
            stack->draw();
            frames.fetch_add(1);
        }
        VQ::runLocalRenderQueue();
    });

    // Until `count` more frames have been drawn (false after 30 s).
    auto waitFrames = [&](int count) {
        const int target = frames.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (frames.load() < target) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    };

    std::atomic<bool> tickDone{false};
    std::atomic<int> stalled{0};
    std::thread tick([&] {
        for (int i = 0; i < 150 && !stop.load(); ++i) {
            const std::string name = "screen" + std::to_string(i % 3);
            auto screen = std::make_shared<VQ::UIController>(name, path);
            auto root = screen->getRoot();
            // Whether a click lands while screens come and go is up to the
            // threads: the clicks are counted on the last screen only.
            root->findDescendantByTag<VQ::Button>("ok")->setCallback([](VQ::Button&) {});
            // Actions that run on the draw thread and change the stack from
            // inside the update pass (under the element's lock).
            auto seq = VQ::Sequence::create();
            seq->add(VQ::MoveBy::create({1, 1}, 0.5));
            std::weak_ptr<VQ::UIStack> weakStack = stack; // the stack holds the screen that holds this
            seq->add(VQ::CallbackAction::create([weakStack, name] {
                if (auto s = weakStack.lock())
                    s->pop(name);
            }));
            root->findDescendantByTag("spin", true)->runAction(seq);
            stack->push(screen);
            if (i % 5 == 0)
                stack->pop("");
            if (i % 40 == 39)
                stack->clear();
            // The next change after the draw thread has taken this one.
            if (!waitFrames(1))
                stalled.fetch_add(1);
        }
        tickDone.store(true);
    });

    // A vector written whole by one thread is never seen half-updated.
    auto shared = std::make_shared<VQ::Pane>();
    std::thread writer([&] {
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            const float v = static_cast<float>(i);
            shared->setPosition({v, v});
            shared->setSize({v, v});
        }
    });

    // The main thread: pointer input in the middle of the window.
    auto click = [&] {
        auto input = VQTest::mouseAt(200, 100);
        stack->handleInput(*input);
        input->notifyBegan();
        input->setPosition(201, 101);
        input->notifyMoved();
        input->notifyEnded();
    };
    for (int i = 0; i < 300 || !tickDone.load(); ++i) {
        click();
        const Vec2 p = shared->getPosition();
        const Vec2 s = shared->getSize();
        if (p.x != p.y || s.x != s.y)
            torn.fetch_add(1);
        for (auto& screen : stack->getScreens()) {
            if (auto sound = std::dynamic_pointer_cast<VQ::ToggleButton>(screen->getRoot()->findChildByTag("sound")))
                sound->setToggled(i % 2 == 0);
        }
    }

    tick.join();
    writer.join();
    EXPECT_EQ(stalled.load(), 0) << "the draw thread stopped drawing";

    // The draw thread still running: one screen alone on the stack, laid out
    // by a few frames, takes the one click it is given.
    stack->clear();
    auto last = std::make_shared<VQ::UIController>("last", path);
    std::atomic<int> lastClicks{0};
    last->getRoot()->findDescendantByTag<VQ::Button>("ok")->setCallback([&](VQ::Button&) { lastClicks.fetch_add(1); });
    stack->push(last);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto alone = [&] {
        const auto screens = stack->getScreens();
        return screens.size() == 1 && screens[0] == last;
    };
    // Here the screens get their size only from the draw thread's size
    // events (every seventh frame): the button has a size once one has
    // reached the last screen, and the frame after it has ended that layout.
    auto okButton = last->getRoot()->findDescendantByTag("ok", true);
    auto laidOut = [&] { return okButton->getSize().x > 0.0f && okButton->getSize().y > 0.0f; };
    while (!(alone() && laidOut()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool ready = alone() && laidOut() && waitFrames(1);
    EXPECT_TRUE(ready) << "the last screen never stood alone on the stack, laid out";
    if (ready) {
        click();
        EXPECT_EQ(lastClicks.load(), 1);
    }

    stop.store(true);
    draw.join();
    VQ::runLocalRenderQueue();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
