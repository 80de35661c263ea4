// Screens and the UI stack without a display: the test thread plays the
// draw thread (work posted from other threads waits in the local queue until
// the test runs it, as the draw thread would at the start of a frame).
#include "UITestSupport.h"

#include "engine/core/Log.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Shader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIActions.h"
#include "engine/ui/UIController.h"
#include "engine/ui/UIStack.h"
#include "engine/ui/UITable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using VQ::Vec2;

// Counts what the stack does to it.
struct CountingElement : VQ::UIElement {
    int draws = 0;
    int offered = 0;
    std::vector<std::string>* drawLog = nullptr;
    void draw(const VQ::Mat4&, const VQ::Mat4&, float) override
    {
        ++draws;
        if (drawLog)
            drawLog->push_back(getTag());
    }
    void handleInput(VQ::Input& input) override
    {
        ++offered;
        VQ::UIElement::handleInput(input);
    }
};

class Screen : public VQ::UIController {
public:
    Screen(const std::string& screenName, bool blocks = false, std::vector<std::string>* log = nullptr)
        : VQ::UIController(screenName, "")
    {
        counting = std::make_shared<CountingElement>();
        counting->drawLog = log;
        counting->configure(*VQTest::node("Pane", {{"TAG", screenName.c_str()}}));
        counting->setShader(std::make_shared<VQ::Shader>("unused.vs", "unused.fs"));
        root = counting;
        blocking.store(blocks);
    }
    std::shared_ptr<CountingElement> counting;
};

class UIStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VQ::setLocalRenderThread();
        VQ::registerUINodeTypes();
        services.game = &game;
        stack = game.views.getUIStack();
    }
    void TearDown() override { VQ::runLocalRenderQueue(); }
    void frame(double dt = 0.016)
    {
        VQ::runLocalRenderQueue();
        services.dispatcher.runDrawQueue();
        stack->update(dt);
        stack->draw();
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (auto& s : stack->getScreens())
            out.push_back(s->getName());
        return out;
    }
    VQTest::TestServices services;
    VQTest::TestGame game;
    std::shared_ptr<VQ::UIStack> stack;
};

TEST_F(UIStackTest, PushOnTheDrawThreadIsImmediate)
{
    auto a = std::make_shared<Screen>("a");
    stack->push(a);
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(a->getState(), VQ::UIController::stateEntering);
    stack->update(0.016);
    EXPECT_EQ(a->getState(), VQ::UIController::stateShown);
}

// Each screen's update knows whether another screen stands above it; the
// top one, and one left alone by a pop, is not covered.
TEST_F(UIStackTest, EachScreenUpdatesKnowingWhetherAnotherStandsAboveIt)
{
    struct Watching : Screen {
        using Screen::Screen;
        void update(double dt) override
        {
            seen.push_back(isCovered());
            Screen::update(dt);
        }
        std::vector<bool> seen;
    };
    auto hud = std::make_shared<Watching>("hud");
    auto popUp = std::make_shared<Watching>("pop-up");
    stack->push(hud);
    frame();
    stack->push(popUp);
    frame();
    stack->pop("pop-up");
    frame();
    EXPECT_EQ(hud->seen, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(popUp->seen, (std::vector<bool>{false}));
}

TEST_F(UIStackTest, PopByNameAndTop)
{
    for (const char* n : {"x", "y", "x", "z"})
        stack->push(std::make_shared<Screen>(n));
    stack->pop("");
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "y", "x"}));
    stack->pop("x");
    EXPECT_EQ(names(), (std::vector<std::string>{"y"}));
    stack->clear();
    EXPECT_TRUE(names().empty());
    stack->pop("");
    EXPECT_TRUE(names().empty()) << "popping an empty stack does nothing";
}

// remove takes one given screen down, and leaves the others of its name;
// from another thread it waits for the frame, as pop does; each removal is
// logged as a pop's is.
TEST_F(UIStackTest, RemoveTakesDownThatScreenAlone)
{
    static std::vector<std::string> lines;
    lines.clear();
    VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
    auto first = std::make_shared<Screen>("message");
    auto other = std::make_shared<Screen>("hud");
    auto second = std::make_shared<Screen>("message");
    for (auto& s : {first, other, second})
        stack->push(s);
    stack->remove(second);
    auto screens = stack->getScreens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0], first);
    EXPECT_EQ(screens[1], other);
    stack->remove(second);
    EXPECT_EQ(stack->getScreens().size(), 2u) << "a screen no longer there: nothing changes";

    std::thread tick([&] { stack->remove(first); });
    tick.join();
    EXPECT_EQ(names(), (std::vector<std::string>{"message", "hud"})) << "not before the frame";
    frame();
    EXPECT_EQ(names(), (std::vector<std::string>{"hud"}));
    VQ::setLogObserver(nullptr);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UIStack: message closed."), 2);
}

TEST_F(UIStackTest, BlockingScreenInTheMiddle)
{
    std::vector<std::string> drawn;
    auto bottom = std::make_shared<Screen>("bottom", false, &drawn);
    auto blocker = std::make_shared<Screen>("blocker", true, &drawn);
    auto top = std::make_shared<Screen>("top", false, &drawn);
    for (auto& s : {bottom, blocker, top})
        stack->push(s);
    auto input = VQTest::mouseAt(1, 1);
    stack->handleInput(*input);
    EXPECT_EQ(top->counting->offered, 1);
    EXPECT_EQ(blocker->counting->offered, 1);
    EXPECT_EQ(bottom->counting->offered, 0);
    stack->draw();
    EXPECT_EQ(drawn, (std::vector<std::string>{"bottom", "blocker", "top"})) << "all drawn, bottom first";
}

// What stands over the world where a dragged piece is let go: a picture of
// a shown screen (a button's face, a panel, the picture of a tip), or a
// screen that takes every input. The full-window panes that only hold
// others, and what is hidden or clipped away, leave the world in sight.
TEST_F(UIStackTest, TheScreensCoverThePointsTheirPicturesStandOn)
{
    auto place = [](const std::shared_ptr<VQ::UIElement>& e, Vec2 at, Vec2 size) {
        e->setPosition(at);
        e->setSize(size);
    };
    // The HUD: a full-window holder with a button face at (10, 10) 100 x 40,
    // a hidden page at (200, 0) and a clipped pane at (300, 0) 50 x 50 whose
    // picture reaches out to (400, 50).
    auto hud = std::make_shared<Screen>("hud");
    stack->push(hud);
    place(hud->getRoot(), {0, 0}, {800, 600});
    auto face = std::make_shared<VQ::Image>();
    place(face, {10, 10}, {100, 40});
    auto page = std::make_shared<VQ::Image>();
    place(page, {200, 0}, {80, 80});
    page->setVisible(false);
    auto clip = std::make_shared<VQ::UIClip>();
    place(clip, {300, 0}, {50, 50});
    auto wide = std::make_shared<VQ::Image>();
    place(wide, {0, 0}, {100, 50});
    clip->addChild(wide);
    // A caption standing on nothing at (500, 0) 100 x 40.
    auto caption = std::make_shared<VQ::Label>();
    place(caption, {500, 0}, {100, 40});
    for (const auto& child : {std::shared_ptr<VQ::UIElement>(face), std::shared_ptr<VQ::UIElement>(page),
                              std::shared_ptr<VQ::UIElement>(clip), std::shared_ptr<VQ::UIElement>(caption)})
        hud->getRoot()->addChild(child);
    const struct {
        const char* where;
        Vec2 point;
        bool covered;
    } points[] = {
        {"on the button's face", {50, 30}, true},
        {"beside it, over the holder only", {50, 300}, false},
        {"on the hidden page", {220, 20}, false},
        {"on the clipped picture inside its clip", {320, 20}, true},
        {"on the clipped picture outside its clip", {380, 20}, false},
        {"on a bare caption", {550, 20}, false},
    };
    for (const auto& p : points)
        EXPECT_EQ(stack->coversPoint(p.point), p.covered) << p.where;

    // A screen that blocks input to those below covers only where it draws:
    // the HUD's button under it no longer counts, as no input reaches it.
    auto blocker = std::make_shared<Screen>("blocker", true);
    place(blocker->getRoot(), {0, 0}, {800, 600});
    auto panel = std::make_shared<VQ::Image>();
    place(panel, {600, 300}, {100, 100});
    blocker->getRoot()->addChild(panel);
    stack->push(blocker);
    EXPECT_FALSE(stack->coversPoint({50, 30})) << "the button under a blocking screen that draws nothing there";
    EXPECT_TRUE(stack->coversPoint({650, 350})) << "the blocking screen's own panel";
    stack->pop("blocker");

    // A screen that takes every input covers the whole window.
    auto question = std::make_shared<Screen>("question");
    question->getRoot()->setConsumeAll(true);
    stack->push(question);
    EXPECT_TRUE(stack->coversPoint({50, 300}));
}

// A press that no element takes, begun where a screen's picture stands, is
// the stack's: nothing under the interface sees it begin. A button's press
// stays the button's, the bare parts of a screen stay open, and neither the
// hovering cursor nor a press that began elsewhere is taken. A pointer's
// position is turned into UI units by the display scale, for the catch and
// for a drop alike.
TEST_F(UIStackTest, APressWhereTheScreensCoverThePointStaysWithTheStack)
{
    // A full-window holder with a paper at (0, 0) 300 x 100 and a button at
    // (200, 20) 80 x 40 on it.
    auto hud = std::make_shared<Screen>("hud");
    stack->push(hud);
    hud->getRoot()->setSize({800, 600});
    auto paper = std::make_shared<VQ::Image>();
    paper->setSize({300, 100});
    auto button = std::make_shared<VQ::Button>();
    button->setPosition({200, 20});
    button->setSize({80, 40});
    hud->getRoot()->addChild(paper);
    hud->getRoot()->addChild(button);
    enum Owner { Nobody, TheStack, TheButton };
    const struct {
        const char* what;
        Vec2 at; // device pixels from the bottom left
        int pointer;
        float scale;
        bool begun;
        bool covered; // by the paper, as a drop there asks
        Owner owner;
    } presses[] = {
        {"a press on the paper", {50, 50}, 0, 1.0f, false, true, TheStack},
        {"a right-button press on the paper", {50, 50}, 2, 1.0f, false, true, TheStack},
        {"a press beside it, over the holder only", {50, 300}, 0, 1.0f, false, false, Nobody},
        {"a press on the button", {240, 40}, 0, 1.0f, false, true, TheButton},
        {"the hovering cursor over the paper", {50, 50}, -1, 1.0f, false, true, Nobody},
        {"a press that began elsewhere, moved over the paper", {50, 50}, 0, 1.0f, true, true, Nobody},
        {"a press at twice the display scale, on the paper in UI units", {500, 150}, 0, 2.0f, false, true, TheStack},
        {"a press at twice the display scale, off the paper in UI units", {700, 150}, 0, 2.0f, false, false, Nobody},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        services.scale = p.scale;
        auto input = VQTest::mouseAt(p.at.x, p.at.y, p.pointer);
        if (p.begun)
            input->notifyBegan();
        EXPECT_EQ(stack->coversPointer(p.at), p.covered);
        stack->handleInput(*input);
        const auto owners = input->getActiveOwners();
        switch (p.owner) {
        case Nobody: EXPECT_TRUE(owners.empty()); break;
        case TheStack:
            ASSERT_EQ(owners.size(), 1u);
            EXPECT_EQ(owners[0].get(), static_cast<VQ::InputOwner*>(stack.get()));
            break;
        case TheButton:
            ASSERT_EQ(owners.size(), 1u);
            EXPECT_EQ(owners[0].get(), static_cast<VQ::InputOwner*>(button.get()));
            break;
        }
    }
}

TEST_F(UIStackTest, PushThenPopFromAnotherThreadInOneFrame)
{
    auto s = std::make_shared<Screen>("transient");
    std::thread tick([&] {
        stack->push(s);
        stack->pop("transient");
    });
    tick.join();
    EXPECT_TRUE(names().empty()) << "nothing changes before the frame runs the posted work";
    auto input = VQTest::mouseAt(1, 1);
    stack->handleInput(*input);
    EXPECT_EQ(s->counting->offered, 0) << "not offered input before the frame";
    frame();
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(s->counting->draws, 0);
}

TEST_F(UIStackTest, ScreenThatCallsOnPopIsRemovedAtItsNextUpdate)
{
    auto a = std::make_shared<Screen>("a");
    auto a2 = std::make_shared<Screen>("a");
    auto b = std::make_shared<Screen>("b");
    for (auto& s : {a, b, a2})
        stack->push(s);
    stack->update(0.016);
    a->onPop();
    EXPECT_EQ(a->getState(), VQ::UIController::stateLeaving);
    stack->update(0.016);
    EXPECT_EQ(names(), (std::vector<std::string>{"b"})) << "every screen of that name";
    EXPECT_EQ(a->getState(), VQ::UIController::stateIdle);
}

TEST_F(UIStackTest, PopFromAnActionCallbackWaitsForTheEndOfTheUpdate)
{
    auto a = std::make_shared<Screen>("a");
    stack->push(a);
    std::vector<std::string> seenInCallback;
    a->getRoot()->runAction(VQ::CallbackAction::create([&] {
        stack->pop("a");
        seenInCallback = names();
    }));
    stack->update(0.016);
    EXPECT_EQ(seenInCallback, (std::vector<std::string>{"a"})) << "not changed under the element's lock";
    EXPECT_TRUE(names().empty()) << "changed before the frame is drawn";
}

TEST_F(UIStackTest, SizeChangesLayOutPushedAndWaitingScreens)
{
    const std::string path = VQTest::writeLayout(
        "sized.xml", "<l><Pane TAG=\"r\"><Pane TAG=\"half\"><UILayout XSIZE=\"0.5\" YSIZE=\"1\"/></Pane></Pane></l>");
    auto pushed = std::make_shared<VQ::UIController>("pushed", path);
    auto waiting = std::make_shared<VQ::UIController>("waiting", path);
    stack->push(pushed);
    frame(); // the listeners join their sets at the next delivery
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger({640, 480});
    frame();
    for (auto& s : {pushed, waiting}) {
        EXPECT_EQ(s->getRoot()->getSize(), (Vec2{640, 480})) << s->getName();
        EXPECT_EQ(s->getRoot()->findChildByTag("half")->getSize(), (Vec2{320, 480})) << s->getName();
    }
}

TEST_F(UIStackTest, PushedBeforeTheFirstFrameIsLaidOutByTheFirstSizeEvent)
{
    // A rule with a minimum would find no fit in the camera's 0 x 0.
    const std::string path = VQTest::writeLayout("early.xml",
        "<l><Pane><Pane TAG=\"wide\"><UILayout MINX=\"300\" XSIZE=\"0.5\" YSIZE=\"10\"/></Pane></Pane></l>");
    auto early = std::make_shared<VQ::UIController>("early", path);
    ASSERT_EQ(stack->getCamera()->getLogicalSize(), (Vec2{0, 0}));
    stack->push(early);
    frame();
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger({800, 600});
    frame();
    EXPECT_EQ(early->getRoot()->findChildByTag("wide")->getSize(), (Vec2{400, 10}));
}

TEST(UIControllerDeath, LayoutWithoutRootStops)
{
    VQTest::useUITestData();
    EXPECT_DEATH(VQ::UIController("dialog", "empty.xml"),
        "UIController: screen dialog: layout empty.xml yields no root element.");
}

TEST(UIController, WithoutPathHasAPlainRoot)
{
    VQ::UIController c("plain", "");
    ASSERT_TRUE(c.getRoot());
    EXPECT_EQ(c.getState(), VQ::UIController::stateIdle);
    EXPECT_FALSE(c.blocksInput());
}

} // namespace
