// Input records, owners and the input manager: claims and cancellations,
// notification order, key bindings (only Escape and Space reach the game),
// pointer mapping and coordinates measured from the bottom of the view.
#include "engine/app/Engine.h"
#include "engine/core/Game.h"
#include "engine/core/Input.h"
#include "engine/core/InputManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using VQ::Input;
using VQ::InputManager;
using VQ::InputOwner;
using VQ::MouseInput;
using Calls = std::vector<std::string>;

// Every notification of every owner and every offer to the game goes here.
Calls journal;

// Builds the journal text for an offered record as type and id joined by a slash; a mouse record
// adds its position, cut to whole units, after an at sign, so a left press at (100, 400) in a
// 600-high view reads "5/0@100,200".
std::string describe(Input& input)
{
    std::string s = std::to_string(input.getType()) + "/" + std::to_string(input.getId());
    if (input.getType() == Input::typeMouse) {
        auto& mouse = static_cast<MouseInput&>(input);
        const VQ::Vec2 p = mouse.getPosition();
        s += "@" + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    return s;
}

// An owner that journals each notification as its name and the event, then calls its hook, so a
// hook already sees its own entry listed and can act on the record in the middle of a
// notification.
class RecordingOwner : public InputOwner {
public:
    explicit RecordingOwner(std::string nameIn) : name(std::move(nameIn)) {}
    void onInputBegan(Input& input) override { record("began", input); }
    void onInputMoved(Input& input) override { record("moved", input); }
    void onInputEnded(Input& input) override { record("ended", input); }
    void onInputCancelled(Input& input) override { record("cancelled", input); }
    void record(const char* what, Input& input)
    {
        journal.push_back(name + " " + what);
        if (hook)
            hook(what, input);
    }
    std::string name;
    std::function<void(const std::string&, Input&)> hook;
};

class RecordingGame : public VQ::Game {
public:
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
    // Journals the offer before running the claim, so every offer in an expected list comes before
    // the owner notifications it leads to.
    void handleInput(Input& input) override
    {
        journal.push_back("game " + describe(input));
        if (claim)
            claim(input);
    }
    std::function<void(Input&)> claim;
};

class InputTest : public ::testing::Test {
protected:
    // The journal is global, so it is emptied per test; the 800 by 600 view gives the height that
    // pointer positions are flipped against, and scale 1 keeps logical and pixel units equal.
    void SetUp() override
    {
        journal.clear();
        auto owned = std::make_unique<RecordingGame>();
        game = owned.get();
        VQ::Engine::instance().game = std::move(owned);
        VQ::Engine::instance().graphicsEngine->setViewportAndPixelSize({0, 0, 800, 600}, 800, 600);
        VQ::Engine::instance().graphicsEngine->setDisplayScale(1.0f);
    }
    // Drops the game owned by the shared engine, so `game` does not point at a freed object in a
    // later test.
    void TearDown() override { VQ::Engine::instance().game.reset(); }

    RecordingGame* game = nullptr;
    // A fresh manager per test, so no live record carries over from one test to the next.
    InputManager manager;
};

// Escape is bound to action 0 and Space to action 1; each key is pressed and released, and a bound
// one is offered twice with its action as the record id.
TEST_F(InputTest, OnlyBoundKeysReachTheGameWithTheirActions)
{
    manager.bindKey(VQ::keyEscape, 0);
    manager.bindKey(VQ::keySpace, 1);
    struct Case {
        int key;
        const char* expected; // empty: nothing reaches the game
    };
    const Case cases[] = {
        {256, "game 6/0"}, // Escape
        {32, "game 6/1"},  // Space
        {257, ""},         // Enter
        {65, ""},          // A
        {-1, ""},          // unknown key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        journal.clear();
        manager.onKeyEvent(c.key, InputManager::keyPress);
        manager.onKeyEvent(c.key, InputManager::keyRelease);
        // An empty expectation means the key reached nothing, and the live count shows it left no
        // record behind either.
        if (*c.expected)
            EXPECT_EQ(journal, (Calls{c.expected, c.expected}));
        else
            EXPECT_TRUE(journal.empty());
        EXPECT_EQ(manager.liveInputCount(), 0u);
    }
}

TEST_F(InputTest, AKeyHeldAndReleasedOffersAndNotifiesItsOwner)
{
    manager.bindKey(VQ::keyEscape, 0);
    auto owner = std::make_shared<RecordingOwner>("owner");
    // Claims only while nobody owns the record, so the repeats and the release that are offered
    // again add no second listing.
    game->claim = [&](Input& input) {
        if (!input.hasActiveOwners())
            input.addOwner(owner, true);
    };
    manager.onKeyEvent(VQ::keyEscape, InputManager::keyPress);
    ASSERT_TRUE(manager.findInput(Input::typeKey, 0));
    manager.onKeyEvent(VQ::keyEscape, InputManager::keyRepeat);
    manager.onKeyEvent(VQ::keyEscape, InputManager::keyRepeat);
    manager.onKeyEvent(VQ::keyEscape, InputManager::keyRelease);
    // Every event is offered to the game first; the press is told to the owner as began, each
    // repeat as moved and the release as ended.
    EXPECT_EQ(journal, (Calls{"game 6/0", "owner began", "game 6/0", "owner moved", "game 6/0", "owner moved",
                           "game 6/0", "owner ended"}));
    // The release removes the record, which is why a second release finds nothing to offer.
    EXPECT_FALSE(manager.findInput(Input::typeKey, 0));
    // A release whose press was not seen finds nothing and offers nothing.
    journal.clear();
    manager.onKeyEvent(VQ::keyEscape, InputManager::keyRelease);
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputTest, TheGameTellsAKeyPressFromItsRepeatsAndRelease)
{
    // A held key reaches the game again on every repeat and on the release;
    // only the press comes with a record that has not begun, with or without
    // an owner.
    manager.bindKey(VQ::keyEscape, 0);
    for (bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        auto owner = std::make_shared<RecordingOwner>("owner");
        std::vector<bool> begun;
        game->claim = [&](Input& input) {
            begun.push_back(input.hasBegun());
            if (owned && !input.hasActiveOwners())
                input.addOwner(owner, true);
        };
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyPress);
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyRepeat);
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyRepeat);
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyRelease);
        // Only the first offer of a press sees a record that has not begun; the repeats and the
        // release all see it begun, whether or not an owner claimed it.
        EXPECT_EQ(begun, (std::vector<bool>{false, true, true, true}));
        // A second press is a new record and a new press.
        begun.clear();
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyPress);
        manager.onKeyEvent(VQ::keyEscape, InputManager::keyRelease);
        EXPECT_EQ(begun, (std::vector<bool>{false, true}));
        EXPECT_EQ(manager.liveInputCount(), 0u);
    }
}

TEST(InputMappingTest, MouseButtonsMapToPointers)
{
    struct Case {
        int button;
        int pointer;
    };
    // Button 0 maps to pointer 0, button 1 to pointer 2 and button 2 to pointer 1; any other
    // button, negative ones included, gives -1.
    const Case cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, -1}, {4, -1}, {7, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(VQ::pointerOfMouseButton(c.button), c.pointer) << c.button;
}

TEST_F(InputTest, PointerPositionsAreMeasuredFromTheBottomOfTheView)
{
    struct Case {
        float x, y;
        int height;
        int expectedY;
    };
    // The offered y is the view height minus the window y: 600 - 100 = 500, and with height 0 it
    // becomes 0 - 100 = -100.
    const Case cases[] = {
        {0, 0, 600, 600},   // top-left corner
        {0, 600, 600, 0},   // bottom-left corner
        {10, 100, 600, 500},
        {10, 100, 0, -100}, // before the first resize the height is 0
    };
    for (const Case& c : cases) {
        VQ::Engine::instance().graphicsEngine->setViewportAndPixelSize({0, 0, 800, float(c.height)}, 800, c.height);
        journal.clear();
        manager.onPointerEvent(InputManager::pointerLeft, InputManager::pointerPress, c.x, c.y);
        manager.onPointerEvent(InputManager::pointerLeft, InputManager::pointerRelease, c.x, c.y);
        const std::string expected = "game 5/0@" + std::to_string(int(c.x)) + "," + std::to_string(c.expectedY);
        EXPECT_EQ(journal, (Calls{expected, expected}));
    }
}

TEST_F(InputTest, ACursorMoveMovesTheHoverPointerThenEveryPressedButton)
{
    manager.onPointerEvent(InputManager::pointerRight, InputManager::pointerPress, 5, 590);
    manager.onPointerEvent(InputManager::pointerLeft, InputManager::pointerPress, 5, 590);
    journal.clear();
    manager.onPointerEvent(InputManager::pointerHover, InputManager::pointerMove, 20, 560);
    // The hover record (id -1) is offered first, then the pressed buttons by id, 0 before 2,
    // though the right button was pressed first; y 560 becomes 600 - 560 = 40.
    EXPECT_EQ(journal, (Calls{"game 5/-1@20,40", "game 5/0@20,40", "game 5/2@20,40"}));
    // The release removes the record even without owners; later moves miss it.
    manager.onPointerEvent(InputManager::pointerLeft, InputManager::pointerRelease, 20, 560);
    journal.clear();
    manager.onPointerEvent(InputManager::pointerHover, InputManager::pointerMove, 30, 560);
    EXPECT_EQ(journal, (Calls{"game 5/-1@30,40", "game 5/2@30,40"}));
    EXPECT_EQ(manager.liveInputCount(), 2u); // hover and right button
}

TEST_F(InputTest, ScrollCarriesTheCursorPositionAndOffsetsAndIsNotKept)
{
    auto owner = std::make_shared<RecordingOwner>("wheel");
    VQ::Vec2 position, offset;
    game->claim = [&](Input& input) {
        ASSERT_EQ(input.getType(), Input::typeScroll);
        auto& scroll = static_cast<VQ::ScrollInput&>(input);
        position = scroll.position;
        offset = scroll.offset;
        input.addOwner(owner, true);
    };
    // The window y 150 is flipped to 600 - 150 = 450, while the offsets pass through unchanged.
    manager.onScrollEvent(100, 150, 0.0f, -2.0f);
    EXPECT_EQ(position, (VQ::Vec2{100, 450}));
    EXPECT_EQ(offset, (VQ::Vec2{0, -2}));
    // The owner hears only a move, with no began or ended, and no record is kept after the event.
    EXPECT_EQ(journal, (Calls{"game 7/0", "wheel moved"}));
    EXPECT_EQ(manager.liveInputCount(), 0u);
}

TEST_F(InputTest, ClaimsAndCancellations)
{
    auto button = std::make_shared<RecordingOwner>("button");
    auto list = std::make_shared<RecordingOwner>("list");
    auto late = std::make_shared<RecordingOwner>("late");
    // The button captures the input when it ends: the list is cancelled and
    // never hears the end.
    button->hook = [&](const std::string& what, Input& input) {
        if (what == "ended")
            input.cancelOtherOwners(button.get());
    };
    // Claims only at the first offer of pointer 0, so the offers of the hover pointer and the
    // later offers of pointer 0 add no owners.
    game->claim = [&](Input& input) {
        if (input.getId() != 0 || input.hasBegun())
            return;
        input.addOwner(button, true);
        // Once a claim closes the input, the later claim by `late` is refused, which is why `late`
        // never appears in the journal.
        input.addOwner(list, false); // closes the input to later claims
        input.addOwner(late, true);
    };
    manager.onPointerEvent(0, InputManager::pointerPress, 100, 400);
    manager.onPointerEvent(-1, InputManager::pointerMove, 130, 450);
    manager.onPointerEvent(0, InputManager::pointerRelease, 130, 450);
    // The presses at y 400 and 450 arrive as 200 and 150. At the release the button's hook cancels
    // the list, so the list hears cancelled instead of ended.
    EXPECT_EQ(journal, (Calls{"game 5/0@100,200", "button began", "list began",
                           "game 5/-1@130,150", "game 5/0@130,150", "button moved", "list moved",
                           "game 5/0@130,150", "button ended", "list cancelled"}));
}

TEST_F(InputTest, OwnerRulesOfOneRecord)
{
    auto a = std::make_shared<RecordingOwner>("a");
    auto b = std::make_shared<RecordingOwner>("b");
    // A bare record with no manager; its construction position (100, 200) is where the drag offset
    // is measured from.
    auto record = std::make_shared<MouseInput>(0, VQ::Vec2{100, 200});

    // Before the input began the same owner claiming twice is listed twice.
    record->addOwner(a, true);
    record->addOwner(a, true);
    // Both listings are notified, which is why the journal shows began twice.
    EXPECT_EQ(record->getActiveOwners().size(), 2u);
    record->notifyBegan();
    EXPECT_EQ(journal, (Calls{"a began", "a began"}));
    // After it began, a second claim by a listed owner changes nothing.
    record->addOwner(a, true);
    EXPECT_EQ(record->getActiveOwners().size(), 2u);
    // Removing the owner clears both of its listings and the owner's own list of inputs.
    record->removeOwner(a.get());
    EXPECT_FALSE(record->hasActiveOwners());
    EXPECT_TRUE(a->getOwnedInputs().empty());

    // An owner claiming while the input moves hears the beginning first.
    journal.clear();
    record->addOwner(b, true);
    EXPECT_EQ(b->getOwnedInputs(), (std::vector<Input*>{record.get()}));
    record->setPosition(130, 150);
    record->notifyMoved();
    // The begun record that `b` claims tells `b` began ahead of its first move.
    EXPECT_EQ(journal, (Calls{"b began", "b moved"}));
    // Drag offset is position minus start: 130 - 100 = 30 and 150 - 200 = -50.
    EXPECT_EQ(record->getDragOffset(), (VQ::Vec2{30, -50}));
    // The record had no earlier setPosition, so the last move is counted from the origin.
    EXPECT_EQ(record->getLastMove(), (VQ::Vec2{130 - 0, 150 - 0}));

    // A dead owner receives nothing and does not count.
    b.reset();
    journal.clear();
    record->notifyEnded();
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(record->hasActiveOwners());
}

TEST_F(InputTest, TheDragOffsetIsInLogicalUnits)
{
    VQ::Engine::instance().graphicsEngine->setDisplayScale(2.0f);
    MouseInput record(0, VQ::Vec2{100, 200});
    // This first setPosition gives the next one a previous position to measure the last move from.
    record.setPosition(100, 200);
    record.setPosition(140, 180);
    // The move from (100, 200) to (140, 180) is (40, -20) in pixels; divided by scale 2 that gives
    // the drag offset (20, -10), while the last move stays in pixels.
    EXPECT_EQ(record.getDragOffset(), (VQ::Vec2{20, -10}));
    EXPECT_EQ(record.getLastMove(), (VQ::Vec2{40, -20}));
    // Puts the scale back, because the engine is shared with the tests that follow.
    VQ::Engine::instance().graphicsEngine->setDisplayScale(1.0f);
}

TEST(SharedFromThisTest, WorksThroughSeveralBases)
{
    struct Other : VQ::InheritableSharedFromThis<Other> {};
    struct Both : InputOwner, Other {};
    auto both = std::make_shared<Both>();
    std::shared_ptr<InputOwner> asOwner = static_cast<InputOwner*>(both.get())->shared_from_this();
    std::shared_ptr<Other> asOther = static_cast<Other*>(both.get())->shared_from_this();
    EXPECT_EQ(asOwner.get(), static_cast<InputOwner*>(both.get()));
    EXPECT_EQ(asOther.get(), static_cast<Other*>(both.get()));
    // Three handles, the original and the two taken through each base, share one count, so both
    // bases hand out the same ownership.
    EXPECT_EQ(both.use_count(), 3);
    Both unshared;
    // An object not held by any shared pointer has no owner to share, so asking for one throws.
    EXPECT_THROW(static_cast<InputOwner&>(unshared).shared_from_this(), std::bad_weak_ptr);
}

} // namespace
