// The loading, message and confirmation screens over small layouts of this
// folder (read from the preferences folder, which is looked in first), with
// the shipped fonts and a game that localises a few keys.
#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Game.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/core/Input.h"
#include "engine/ui/UIStack.h"
#include "MeshTestSupport.h"

#include "game/shell/GameShellFactory.h"
#include "game/shell/ShellScreens.h"
#include "game/shell/ControllerScreen.h"
#include "game/shell/UIScreenStack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace Game {
namespace {

std::vector<uint32_t> codePoints(const std::string& ascii)
{
    return std::vector<uint32_t>(ascii.begin(), ascii.end());
}

class StackOnly : public VQ::ViewManager {
public:
    void update(double dt) override { uiStack->update(dt); }
    void draw() override { uiStack->draw(); }
    void handleInput(VQ::Input& input) override { uiStack->handleInput(input); }
};

class LocalisingGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
    VQ::ViewManager* getViewManager() override { return &views; }
    std::string localise(const std::string& id) override
    {
        auto found = texts.find(id);
        return found == texts.end() ? std::string() : found->second;
    }
    StackOnly views;
    std::map<std::string, std::string> texts{{"LOADING_LOADING", "Loading"},
                                             {"UI_CONFIRM_EXIT", "Leave the game?"},
                                             {"UI_OK", "OK"},
                                             {"UI_CANCEL", "Cancel"},
                                             {"HELLO", "Hello"},
                                             {"KEPT", "Kept as %0% (%1%)."}};
};

class ShellScreensTest : public ::testing::Test {
protected:
    ShellScreensTest()
    {
        VQ::Engine& engine = VQ::Engine::instance();
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
        VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
        VQ::preferencesFolder = VQ_TEST_SOURCE_DIR "/tests/game/shell/data";
        static bool fontsLoaded = false;
        if (!fontsLoaded) {
            fontsLoaded = true;
            engine.fontLibrary.initialiseFreeType();
            engine.fontLibrary.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
            engine.fontLibrary.load("Slapa", "fonts/Slapa/Slapa.otf");
            for (const auto& [name, font] : engine.fontLibrary.getFonts())
                font->getLineHeight(VQ::TextSettings{}, false); // waits for the load
        }
        // This thread plays the draw thread: stack changes happen at once.
        engine.graphicsEngine->recordRenderThread();
        engine.game = std::make_unique<LocalisingGame>();
        game = static_cast<LocalisingGame*>(engine.game.get());
    }
    ~ShellScreensTest() override
    {
        VQ::Engine::instance().game.reset();
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPreferences;
    }
    std::vector<std::string> stackNames()
    {
        std::vector<std::string> names;
        for (const auto& screen : game->views.getUIStack()->getScreens())
            names.push_back(screen->getName());
        return names;
    }

    std::string savedAssets, savedPreferences;
    LocalisingGame* game = nullptr;
};

TEST_F(ShellScreensTest, TheLoadingScreenShowsTheLoadingTextWhateverTheLayoutSays)
{
    auto loading = std::make_shared<LoadingScreen>();
    EXPECT_EQ(loading->getName(), "LoadingScreen");
    EXPECT_TRUE(std::dynamic_pointer_cast<LoadingScreenPane>(loading->getRoot()));
    game->views.getUIStack()->push(loading);
    auto label = loading->getRoot()->findDescendantByTag<VQ::Label>("Generating");
    EXPECT_EQ(label->getText(), codePoints("Not this"));
    const int32_t state = loading->getState();
    for (int frame = 0; frame < 3; ++frame)
        game->views.update(0.5);
    EXPECT_EQ(label->getText(), codePoints("Loading"));
    EXPECT_EQ(label->getTextId(), "LOADING_LOADING");
    // It never leaves by itself.
    EXPECT_EQ(loading->getState(), state);
    EXPECT_EQ(stackNames(), std::vector<std::string>{"LoadingScreen"});
}

// A message's text takes its arguments in place of "%0%", "%1%", ...: the
// name a damaged file was kept under, for one.
TEST_F(ShellScreensTest, AMessageShowsItsArgumentsInItsText)
{
    auto message = std::make_shared<MessageScreen>("KEPT", std::vector<std::string>{"player.fb.bad-2", "%0%"}, 3.0);
    game->views.getUIStack()->push(message);
    auto label = message->getRoot()->findDescendantByTag<VQ::Label>("Message");
    EXPECT_EQ(label->getText(), codePoints("Kept as player.fb.bad-2 (%0%)."));
    EXPECT_EQ(label->getTextId(), "KEPT");
    auto box = message->getRoot()->findDescendantByTag("MessageBox", true);
    EXPECT_FLOAT_EQ(box->getSize().x, label->getSize().x + 12.0f);
}

// A message goes by itself, and alone: another "Message" under it, with
// more time, stays for its own.
TEST_F(ShellScreensTest, AMessageGoesAloneOnTheFirstFrameItsTimeIsBelowZero)
{
    auto longer = std::make_shared<MessageScreen>("KEPT", std::vector<std::string>{"player.fb.bad"}, 5.0);
    auto message = std::make_shared<MessageScreen>("HELLO", std::vector<std::string>{}, 3.0);
    game->views.getUIStack()->push(longer);
    game->views.getUIStack()->push(message);
    auto label = message->getRoot()->findDescendantByTag<VQ::Label>("Message");
    EXPECT_EQ(label->getText(), codePoints("Hello"));
    EXPECT_EQ(label->getTextId(), "HELLO");
    auto box = message->getRoot()->findDescendantByTag("MessageBox", true);
    EXPECT_FLOAT_EQ(box->getSize().x, label->getSize().x + 12.0f);
    EXPECT_FLOAT_EQ(box->getSize().y, label->getSize().y + 12.0f);
    for (int frame = 1; frame <= 3; ++frame) {
        game->views.update(1.0);
        EXPECT_EQ(stackNames(), (std::vector<std::string>{"Message", "Message"})) << frame; // 0 left is not below 0
    }
    game->views.update(1.0);
    EXPECT_EQ(game->views.getUIStack()->getScreens(), std::vector<std::shared_ptr<VQ::UIController>>{longer});
    game->views.update(1.0);
    EXPECT_EQ(stackNames(), std::vector<std::string>{"Message"});
    game->views.update(1.0);
    EXPECT_TRUE(stackNames().empty());
}

TEST_F(ShellScreensTest, TheConfirmationRunsItsActionAndRemovesEveryConfirmation)
{
    struct Case {
        const char* name;
        bool confirm;
        bool withCancelAction;
        int confirms;
        int cancels;
    };
    const Case cases[] = {
        {"OK", true, false, 1, 0},
        {"Cancel without an action", false, false, 0, 0},
        {"Cancel with an action", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int confirms = 0, cancels = 0;
        ShowConfirmation event{"UI_CONFIRM_EXIT", "UI_OK", "UI_CANCEL", [&] { ++confirms; }, {}};
        if (c.withCancelAction)
            event.onCancel = [&] { ++cancels; };
        auto first = std::make_shared<ConfirmationScreen>(event);
        auto second = std::make_shared<ConfirmationScreen>(event);
        EXPECT_TRUE(first->blocksInput());
        game->views.getUIStack()->push(first);
        game->views.getUIStack()->push(second);
        ASSERT_EQ(stackNames(), (std::vector<std::string>{"Confirmation", "Confirmation"}));

        auto root = first->getRoot();
        auto message = root->findDescendantByTag<VQ::Label>("Message");
        EXPECT_EQ(message->getText(), codePoints("Leave the game?"));
        auto right = root->findDescendantByTag<VQ::Button>("RightButton");
        auto left = root->findDescendantByTag<VQ::Button>("LeftButton");
        auto rightLabel = right->findDescendantByTag<VQ::Label>("Label");
        auto leftLabel = left->findDescendantByTag<VQ::Label>("Label");
        EXPECT_EQ(rightLabel->getText(), codePoints("OK"));
        EXPECT_EQ(leftLabel->getText(), codePoints("Cancel"));
        EXPECT_EQ(message->getTextId(), "UI_CONFIRM_EXIT");
        EXPECT_EQ(rightLabel->getTextId(), "UI_OK");
        EXPECT_EQ(leftLabel->getTextId(), "UI_CANCEL");
        // Each button fits its label; the box fits the question, a gap of
        // 10 and the taller button.
        EXPECT_FLOAT_EQ(right->getSize().x, rightLabel->getSize().x + 8.0f);
        EXPECT_FLOAT_EQ(left->getSize().y, leftLabel->getSize().y + 8.0f);
        auto box = root->findDescendantByTag("MessageBox", true);
        EXPECT_FLOAT_EQ(box->getSize().x, message->getSize().x + 8.0f);
        EXPECT_FLOAT_EQ(box->getSize().y, message->getSize().y + 8.0f + 10.0f + right->getSize().y);

        if (c.confirm)
            first->confirm();
        else
            first->cancel();
        EXPECT_EQ(confirms, c.confirms);
        EXPECT_EQ(cancels, c.cancels);
        // One click removes both: the pop goes by name.
        EXPECT_TRUE(stackNames().empty());
    }
}

// A left click at the middle of the element, as the main thread delivers it.
void clickOn(const std::shared_ptr<VQ::UIElement>& element)
{
    const VQ::Vec2 middle = element->getAbsolutePosition() + element->getSize() * 0.5f;
    auto input = std::make_shared<VQ::MouseInput>(0, middle);
    input->setPosition(middle.x, middle.y);
    element->handleInput(*input);
    input->notifyBegan();
    input->notifyEnded();
}

// A click reaches a button on the main thread while the draw thread may
// have dropped its screen: a button that outlives its question does nothing.
TEST_F(ShellScreensTest, AButtonThatOutlivesItsQuestionDoesNothing)
{
    for (const char* tag : {"RightButton", "LeftButton"}) {
        SCOPED_TRACE(tag);
        int answers = 0;
        ShowConfirmation event{"UI_CONFIRM_EXIT", "UI_OK", "UI_CANCEL", [&] { ++answers; }, [&] { ++answers; }};
        std::shared_ptr<VQ::Button> button;
        std::weak_ptr<ConfirmationScreen> gone;
        {
            auto question = std::make_shared<ConfirmationScreen>(event);
            game->views.getUIStack()->push(question);
            button = question->getRoot()->findDescendantByTag<VQ::Button>(tag);
            gone = question;
            // While the question lives, its button answers it.
            clickOn(button);
            EXPECT_EQ(answers, 1);
            EXPECT_TRUE(stackNames().empty());
        }
        ASSERT_TRUE(gone.expired());
        clickOn(button);
        EXPECT_EQ(answers, 1);
    }
}

// The screen flow's stack in the program shows the screens of the UI
// toolkit, and takes them off by name or one alone; a screen that is only a
// name has nothing to show and is turned away, saying so.
TEST_F(ShellScreensTest, TheFlowsStackShowsUIScreensAndTurnsAwayOthers)
{
    class NameOnly : public ShellScreen {
    public:
        std::string screenName() const override { return "HUD"; }
    };
    GameShellFactory factory;
    UIScreenStack stack(game->views.getUIStack());
    MeshTest::LoggedProblems problems;
    stack.push(factory.makeLoadingScreen());
    stack.push(std::make_shared<NameOnly>());
    auto first = factory.makeMessage("HELLO", {}, 3.0);
    auto second = factory.makeMessage("HELLO", {}, 3.0);
    stack.push(first);
    stack.push(second);
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"LoadingScreen", "Message", "Message"}));
    EXPECT_EQ(problems.count("UIScreenStack: HUD is not a screen of the UI toolkit; not shown."), 1);
    stack.pop("LoadingScreen");
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"Message", "Message"}));
    stack.remove(first);
    const auto left = game->views.getUIStack()->getScreens();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], std::dynamic_pointer_cast<ControllerScreen>(second)->getController());
    stack.remove(std::make_shared<NameOnly>()); // not a screen of the toolkit: nothing to take down
    EXPECT_EQ(stackNames(), std::vector<std::string>{"Message"});
    stack.clear();
    EXPECT_TRUE(stackNames().empty());
}

// The message of a save's wait has no time of its own, and a plain message
// whose time runs out, above it or under it, leaves it standing; the flow
// takes it down by its name.
TEST_F(ShellScreensTest, TheWaitsMessageOutlastsAPlainMessagesTime)
{
    GameShellFactory factory;
    UIScreenStack stack(game->views.getUIStack());
    for (const bool waitFirst : {true, false}) {
        SCOPED_TRACE(waitFirst ? "wait under" : "wait over");
        if (waitFirst)
            stack.push(factory.makeWaitMessage("HELLO"));
        stack.push(factory.makeMessage("KEPT", {"player.fb.bad"}, 3.0));
        if (!waitFirst)
            stack.push(factory.makeWaitMessage("HELLO"));
        for (int frame = 0; frame < 4; ++frame)
            game->views.update(1.0);
        EXPECT_EQ(stackNames(), std::vector<std::string>{"WaitMessage"});
        // An hour on, it still stands, showing its text.
        game->views.update(3600.0);
        ASSERT_EQ(stackNames(), std::vector<std::string>{"WaitMessage"});
        auto root = game->views.getUIStack()->getScreens().front()->getRoot();
        EXPECT_EQ(root->findDescendantByTag<VQ::Label>("Message")->getText(), codePoints("Hello"));
        stack.pop(waitMessageName);
        EXPECT_TRUE(stackNames().empty());
    }
}

// One question shows at a time: the program's factory makes none while
// another shows (two presses of Escape within a frame, Escape beside
// Restart), and the topmost one is the one Escape answers.
TEST_F(ShellScreensTest, TheProgramAsksOneQuestionAtATime)
{
    GameShellFactory factory;
    auto& stack = *game->views.getUIStack();
    EXPECT_FALSE(ConfirmationScreen::showingOn(stack));
    int cancels = 0;
    ShowConfirmation exit{"UI_CONFIRM_EXIT", "UI_OK", "UI_CANCEL", {}, [&] { ++cancels; }};
    ShowConfirmation reset{"UI_CONFIRM_RESET", "UI_OK", "UI_CANCEL", {}, {}};
    auto asked = std::dynamic_pointer_cast<ControllerScreen>(factory.makeConfirmation(exit));
    ASSERT_TRUE(asked);
    stack.push(asked->getController());
    auto showing = ConfirmationScreen::showingOn(stack);
    ASSERT_TRUE(showing);
    EXPECT_EQ(showing->getMessageId(), "UI_CONFIRM_EXIT");
    EXPECT_FALSE(factory.makeConfirmation(reset));
    EXPECT_FALSE(factory.makeConfirmation(exit));
    EXPECT_EQ(stackNames(), std::vector<std::string>{"Confirmation"});
    // Answered, it leaves; the next question is asked.
    showing->cancel();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(ConfirmationScreen::showingOn(stack));
    EXPECT_TRUE(factory.makeConfirmation(reset));
}

} // namespace
} // namespace Game
