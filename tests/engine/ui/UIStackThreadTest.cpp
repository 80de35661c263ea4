// The UI under its three threads at once: the main thread offers pointer
// input and plays the owners' notifications, the draw thread runs posted
// work, size events, updates and draws, and the tick thread builds, pushes
// and pops screens. Run under ThreadSanitizer in CI.
#include "UITestSupport.h"

#include "engine/graphics/DrawThreadWork.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIActions.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIStack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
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
    std::atomic<int> clicks{0};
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
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        VQ::runLocalRenderQueue();
    });

    std::atomic<bool> tickDone{false};
    std::thread tick([&] {
        for (int i = 0; i < 150 && !stop.load(); ++i) {
            const std::string name = "screen" + std::to_string(i % 3);
            auto screen = std::make_shared<VQ::UIController>(name, path);
            auto root = screen->getRoot();
            root->findDescendantByTag<VQ::Button>("ok")->setCallback([&](VQ::Button&) { clicks.fetch_add(1); });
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
            std::this_thread::sleep_for(std::chrono::microseconds(300));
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
    for (int i = 0; i < 300 || !tickDone.load(); ++i) {
        auto input = VQTest::mouseAt(200, 100);
        stack->handleInput(*input);
        input->notifyBegan();
        input->setPosition(201, 101);
        input->notifyMoved();
        input->notifyEnded();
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
    stop.store(true);
    draw.join();
    VQ::runLocalRenderQueue();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(frames.load(), 0);
    RecordProperty("clicks", clicks.load());
    std::printf("clicks: %d, frames: %d\n", clicks.load(), frames.load());
}

} // namespace
