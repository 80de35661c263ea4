// The HUD over a route, headless with its shipped layout: read-outs for the
// rules' events (clamped, never fatal), Run and End turn through a turn,
// Restart's question that outlives the HUD, the score's pane and colour,
// floaters that land and deliver their values (and nothing without a view),
// tooltips, off-screen arrows, tabs at the start and end of play, and the
// collections list with stale saved items.
#include "ScreenTestSupport.h"

#include "engine/app/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIStack.h"
#include "engine/ui/UITable.h"
#include "engine/ui/WidgetSupport.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Label.h"
#include "game/data/GameEvents.h"
#include "game/screens/HUD.h"
#include "game/screens/HUDTabPanes.h"
#include "game/screens/RouteOverlays.h"
#include "game/screens/ScreenRules.h"
#include "game/world/PlayerController.h"
#include "game/world/RouteEvents.h"
#include "RecordingSpace.h"
#include "RouteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace Game;

// Shorthand for every read-out check below: returns the text ScreenTest::labelText finds for the
// element tagged `tag` under `root`, so each check compares plain strings.
std::string text(const std::shared_ptr<VQ::UIElement>& root, const std::string& tag) {
    return ScreenTest::labelText(root, tag);
}

// Records each E delivered to the draw listeners while the object lives, in arrival order. The
// tests pump before reading `events`. The lambda captures `this`, so an instance must stay where
// it was built while it is registered.
template <class E>
struct Heard {
    // Registers under the owner's id, so the destructor can remove exactly this listener and no
    // other.
    Heard() {
        VQ::ThreadEventListeners<E>::addDrawListener(owner.id, [this](E& e) { events.push_back(e); });
    }
    // Unregistering here keeps a trigger in a later test from calling into a destroyed Heard; each
    // test hears only the events of its own scope.
    ~Heard() { VQ::ThreadEventListeners<E>::drawListeners.removeListener(owner.id); }
    // Used only for its id, the key the listener is stored and removed under.
    VQ::EventListener owner;
    // Each heard event is copied in, so tests can later call the std::function members it carries,
    // such as onConfirm.
    std::vector<E> events;
};

// The fixture loads the shipped libraries before the HUD is built at 800 x 600, the size every
// position check assumes. `root` is the tree all lookups start from, and the pump after the build
// delivers any events queued so far.
class HUDScreen : public testing::Test {
protected:
    // Runs before each test, so every test starts with a freshly built HUD and fixture.
    void SetUp() override {
        fixture.loadShippedLibraries();
        hud = std::make_shared<HUD>();
        hud->build({800, 600});
        root = hud->getRoot();
        ScreenTest::pump();
    }
    // Steps the whole tree in 0.05 s frames. The 1e-9 margin stops float rounding from adding a
    // frame: run(0.5) is ten frames even when ten sums of 0.05 land just below 0.5.
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            root->updateTree(0.05);
    }
    // Returns the tab pane with this tag, cast to HUDTabPane, for state checks and toggling.
    std::shared_ptr<HUDTabPane> tab(const char* tag) { return root->findDescendantByTag<HUDTabPane>(tag); }
    // Dereferences the lookup at once, so the tag must exist in the built layout.
    bool visible(const char* tag) { return root->findDescendantByTag(tag, true)->isVisible(); }

    // A member, so it is built before SetUp runs; HUDOnRoute fills its services before the HUD is
    // built.
    ScreenTest::ScreenFixture fixture;
    // Rebuilt in each SetUp. HUDOverASpace swaps in a HUD pushed on a UI stack.
    std::shared_ptr<HUD> hud;
    std::shared_ptr<VQ::UIElement> root;
};

// Before any rules event, every digit read-out shows "0", Run, End turn (WaitBtn) and the score
// pane are hidden, and all four tabs are hidden.
TEST_F(HUDScreen, StartsQuietWithZeroedReadouts) {
    EXPECT_EQ(text(root, "StepsLeft"), "0");
    for (const char* t : {"Steps1000", "Steps100", "Steps10", "Steps1", "Energy10", "Energy1"})
        EXPECT_EQ(text(root, t), "0") << t;
    EXPECT_FALSE(visible("Run"));
    EXPECT_FALSE(visible("WaitBtn"));
    EXPECT_FALSE(visible("JerkPane"));
    for (const char* t : {"ControlsTab", "SettingsTab", "MapTab", "CollectionsTab"})
        EXPECT_EQ(tab(t)->getState(), tabHidden) << t;
    EXPECT_FALSE(hud->isJerkPaneShown());
}

// Energy is shown as two digits (Energy10, Energy1) and steps taken as four. Each event is
// triggered and then pumped, so the labels are read after delivery.
TEST_F(HUDScreen, ReadoutsFollowTheRulesEvents) {
    VQ::ThreadEventListeners<EnergyChanged>::trigger({5});
    VQ::ThreadEventListeners<StepsTakenChanged>::trigger({1234});
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({14});
    ScreenTest::pump();
    EXPECT_EQ(text(root, "Energy10") + text(root, "Energy1"), "05");
    EXPECT_EQ(text(root, "Steps1000") + text(root, "Steps100") + text(root, "Steps10") + text(root, "Steps1"), "1234");
    EXPECT_EQ(text(root, "StepsLeft"), "14");
    // Values too large to show clamp to the largest the digits hold: 250 energy shows "99".
    VQ::ThreadEventListeners<EnergyChanged>::trigger({250});
    VQ::ThreadEventListeners<StepsTakenChanged>::trigger({10000});
    ScreenTest::pump();
    EXPECT_EQ(text(root, "Energy10") + text(root, "Energy1"), "99");
    // 10000 steps clamps to 9999. Only the outer digits are read, and both must be 9.
    EXPECT_EQ(text(root, "Steps1000") + text(root, "Steps1"), "99");
    // Negative counts are survived and show 0.
    VQ::ThreadEventListeners<EnergyChanged>::trigger({-1});
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({-3});
    VQ::ThreadEventListeners<StepsTakenChanged>::trigger({-7});
    ScreenTest::pump();
    // -1 energy shows "00", not a wrapped or signed value.
    EXPECT_EQ(text(root, "Energy10") + text(root, "Energy1"), "00");
    EXPECT_EQ(text(root, "StepsLeft"), "0");
    EXPECT_EQ(text(root, "Steps1"), "0");
}

// A human turn shows End turn, but Run needs a route and the unlock, and this fixture has neither.
// A skip request hides End turn.
TEST_F(HUDScreen, TurnShowsEndTurnAndHidesBothAtItsEnd) {
    VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
    ScreenTest::pump();
    EXPECT_TRUE(visible("WaitBtn"));
    EXPECT_FALSE(visible("Run")) << "no route and run not unlocked";
    VQ::ThreadEventListeners<SkipRequested>::trigger({});
    ScreenTest::pump();
    EXPECT_FALSE(visible("WaitBtn"));
    // Run is forced on here, so the turn's end is seen hiding a Run that was showing, not one that
    // was hidden all along.
    hud->showRunButton();
    VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
    VQ::ThreadEventListeners<HumanPlayerTurnEnded>::trigger({});
    ScreenTest::pump();
    EXPECT_FALSE(visible("Run"));
    EXPECT_FALSE(visible("WaitBtn"));
}

// The route and the player's progress are placed in the services before HUDScreen::SetUp builds
// the HUD. The order matters: the HUD is built with a route being played.
class HUDOnRoute : public HUDScreen {
protected:
    void SetUp() override {
        world.loadShipped();
        // makeRoute hands over a unique_ptr. Releasing it into a shared_ptr lets the test and the
        // services hold the same Route.
        route = std::shared_ptr<Route>(world.makeRoute("intro", "intro_2").release());
        fixture.services().route = route;
        fixture.services().playerProgress = world.player;
        HUDScreen::SetUp();
    }
    RouteTest::World world;
    std::shared_ptr<Route> route;
};

// A click on Run sets the route's runRequested flag and hides Run. A click on End turn sets
// waitRequested and hides End turn. The sound list expects one "page_turn" and then one "button2"
// per click.
TEST_F(HUDOnRoute, RunAndEndTurnSetTheRoutesRequestFlags) {
    hud->showRunButton();
    VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
    ScreenTest::pump();
    // Opening the tab with 0 and laying it out gives both buttons placed positions, which the
    // clicks need to land on them.
    tab("ControlsTab")->setState(tabOpen, 0);
    tab("ControlsTab")->layout();
    ScreenTest::click(root, root->findDescendantByTag("Run", true));
    EXPECT_TRUE(route->runRequested.load());
    EXPECT_FALSE(visible("Run"));
    ScreenTest::click(root, root->findDescendantByTag("WaitBtn", true));
    EXPECT_TRUE(route->waitRequested.load());
    EXPECT_FALSE(visible("WaitBtn"));
    EXPECT_EQ(fixture.services().soundsPlayed(), (std::vector<std::string>{"page_turn", "button2", "button2"}));
}

// Run is offered when the player has unlocked it and the side may run now
// (its turn, a run not yet taken this turn, at least 1 energy), whichever of
// the three events asks.
TEST_F(HUDOnRoute, RunShowsOnlyWhenUnlockedAndAllowed) {
    // The checks below change this side directly, so it must be the current side and human.
    auto side = route->side(route->currentSide());
    ASSERT_TRUE(side && side->isHuman());
    // Each case sets the unlock, the energy and ranThisTurn, and says whether Run should show.
    // Only the first two cases show it; one energy is enough.
    const struct {
        const char* what;
        bool unlocked;
        std::int32_t energy;
        bool ranThisTurn;
        bool shown;
    } cases[] = {
        {"unlocked, 1 energy", true, 1, false, true},
        {"unlocked, 5 energy", true, 5, false, true},
        {"still locked", false, 5, false, false},
        {"no energy", true, 0, false, false},
        {"already ran", true, 5, true, false},
    };
    // Each of the three events that may show Run is tried with every case: 5 cases times 3 events,
    // 15 checks.
    const std::pair<const char*, std::function<void()>> asks[] = {
        {"RunUnlocked", [] { VQ::ThreadEventListeners<RunUnlocked>::trigger({}); }},
        {"EnergyChanged", [&] { VQ::ThreadEventListeners<EnergyChanged>::trigger({side->energy}); }},
        {"HumanPlayerTurnStarted", [] { VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({}); }},
    };
    for (const auto& c : cases) {
        for (const auto& [event, ask] : asks) {
            SCOPED_TRACE(std::string(c.what) + " on " + event);
            // Hidden first, so a Run shown by the previous pair cannot pass a case that expects it
            // hidden.
            hud->hideRunButton();
            world.player->runUnlocked.store(c.unlocked);
            {
                // The side's fields are changed under the route's mutex, the lock the route holds
                // while it reads them.
                std::lock_guard lock(route->mutex());
                side->energy = c.energy;
                side->ranThisTurn = c.ranThisTurn;
            }
            // For EnergyChanged the lambda reads side->energy when it runs, so the event carries
            // the value just set.
            ask();
            ScreenTest::pump();
            EXPECT_EQ(visible("Run"), c.shown);
        }
    }
    // Off a route (the city map) nothing shows it.
    fixture.services().route.reset();
    world.player->runUnlocked.store(true);
    VQ::ThreadEventListeners<RunUnlocked>::trigger({});
    ScreenTest::pump();
    EXPECT_FALSE(visible("Run"));
}

// A locked Run stays hidden on a route whose piece could run: each event
// that may show it comes while the route allows running.
TEST_F(HUDOnRoute, ALockedRunStaysHiddenWhileThePieceCouldRun) {
    {
        // Two energy on the current side makes canRun true, so a hidden Run below is due to the
        // lock alone.
        std::lock_guard lock(route->mutex());
        auto side = route->side(route->currentSide());
        ASSERT_TRUE(side);
        side->energy = 2;
    }
    // Guards the premise: if the route could not run, the hidden checks would prove nothing about
    // the lock.
    ASSERT_TRUE(route->canRun());
    world.player->runUnlocked.store(false);
    // Each event that may show Run is sent in turn, all while the route allows running and the
    // player lacks the unlock.
    const std::pair<const char*, std::function<void()>> events[] = {
        {"energy changed", [] { VQ::ThreadEventListeners<EnergyChanged>::trigger({2}); }},
        {"turn started", [] { VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({}); }},
        {"run unlocked", [] { VQ::ThreadEventListeners<RunUnlocked>::trigger({}); }},
    };
    for (const auto& [name, trigger] : events) {
        SCOPED_TRACE(name);
        trigger();
        ScreenTest::pump();
        EXPECT_FALSE(visible("Run"));
    }
    // Unlocked, the same route shows it.
    world.player->runUnlocked.store(true);
    VQ::ThreadEventListeners<RunUnlocked>::trigger({});
    ScreenTest::pump();
    EXPECT_TRUE(visible("Run"));
}

// Reset does not restart at once. It raises one confirmation whose confirm leads to a
// TransitionToRoute for the same story and route with skipCutscene set.
TEST_F(HUDOnRoute, RestartAsksAndRestartsTheSameRouteWithoutItsIntro) {
    Heard<ShowConfirmation> questions;
    Heard<TransitionToRoute> transitions;
    ScreenTest::click(root, root->findDescendantByTag("Reset", true));
    ScreenTest::pump();
    ASSERT_EQ(questions.events.size(), 1u);
    EXPECT_EQ(questions.events[0].messageId, "UI_CONFIRM_RESET");
    EXPECT_EQ(questions.events[0].confirmLabelId, "UI_OK");
    EXPECT_EQ(questions.events[0].cancelLabelId, "UI_CANCEL");
    // No cancel handler is given, so cancelling leaves play as it was.
    EXPECT_FALSE(questions.events[0].onCancel);
    // The HUD's own handler is called directly from the copied event, as the question screen would
    // call it.
    questions.events[0].onConfirm();
    ScreenTest::pump();
    ASSERT_EQ(transitions.events.size(), 1u);
    EXPECT_EQ(transitions.events[0].storyId, "intro");
    EXPECT_EQ(transitions.events[0].routeId, "intro_2");
    EXPECT_TRUE(transitions.events[0].skipCutscene);
    // After the confirm, the controls tab is no longer visible.
    EXPECT_FALSE(visible("ControlsTab"));
}

// The question stays up through a hide and can be answered after the stack
// was cleared: the HUD is gone, or another space is current.
TEST_F(HUDOnRoute, RestartAnsweredAfterTheHUDOrTheRouteIsGoneDoesNothing) {
    // Two questions are raised and both stay open. They are answered only after the test drops its
    // HUD and root.
    Heard<ShowConfirmation> questions;
    Heard<TransitionToRoute> transitions;
    hud->onResetPressed();
    hud->onResetPressed();
    ScreenTest::pump();
    ASSERT_EQ(questions.events.size(), 2u);
    // Dropping the test's pointers: the confirm handlers must not depend on the HUD still
    // existing.
    hud.reset();
    root.reset();
    // The handler checks the services when it is answered, not when it was asked. With the route
    // still current, this confirm restarts it.
    questions.events[0].onConfirm(); // the HUD is gone, the route still current
    ScreenTest::pump();
    EXPECT_EQ(transitions.events.size(), 1u) << "the route is still played: it restarts";
    // The services lose their route, which the first comment below treats as the city map being
    // current.
    fixture.services().route.reset(); // now the city map is current
    questions.events[1].onConfirm();
    ScreenTest::pump();
    EXPECT_EQ(transitions.events.size(), 1u) << "no restart once the route is no longer played";
}

// StartPlay shows the score pane and opens the controls tab, leaving the other three tabs closed.
// A finished route hides the pane and all tabs.
TEST_F(HUDScreen, StartPlayOpensTheControlsAndDropsInTheScore) {
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    ScreenTest::pump();
    EXPECT_TRUE(hud->isJerkPaneShown());
    EXPECT_EQ(tab("ControlsTab")->getState(), tabOpen);
    for (const char* t : {"SettingsTab", "MapTab", "CollectionsTab"})
        EXPECT_EQ(tab(t)->getState(), tabClosed) << t;
    // Half a second lets the pane finish sliding in before its place is checked.
    run(0.5);
    auto pane = root->findDescendantByTag("JerkPane", true);
    EXPECT_TRUE(pane->isVisible());
    // The pane rests 4 pixels above the bottom edge. A pane 40 high would sit at y 600 - 44 = 556.
    EXPECT_FLOAT_EQ(pane->getPosition().y, 600 - (pane->getSize().y + 4));
    // A window resize keeps the shown score on the screen.
    VQ::ScreenSizeChangedEvent bigger{1280, 1024};
    // The pane is checked without running any frames, so the resize moves a pane already in place
    // at once.
    hud->onScreenSizeChanged(bigger);
    EXPECT_FLOAT_EQ(pane->getPosition().y, 1024 - (pane->getSize().y + 4));
    VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger({});
    ScreenTest::pump();
    // The level-complete screen slides the pane out over the next half second.
    run(0.5);
    EXPECT_FALSE(pane->isVisible());
    for (const char* t : {"ControlsTab", "SettingsTab", "MapTab", "CollectionsTab"})
        EXPECT_EQ(tab(t)->getState(), tabHidden) << t;
}

// A size change while the score slides in or out ends the slide at once, at
// the new size: the slide aimed at a place of the old one.
TEST_F(HUDScreen, ASizeChangeDuringTheScoresSlideEndsItAtTheNewSize) {
    // The loop first tests a resize during the slide in (0.1 s after StartPlay), then during the
    // slide out (0.1 s after the level-complete event, once fully in).
    auto pane = root->findDescendantByTag("JerkPane", true);
    for (const bool showing : {true, false}) {
        SCOPED_TRACE(showing ? "sliding in" : "sliding out");
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        ScreenTest::pump();
        run(showing ? 0.1 : 0.5);
        if (!showing) {
            VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger({});
            ScreenTest::pump();
            run(0.1);
        }
        // The resize comes mid-slide, then 0.5 s lets any slide still running end.
        VQ::ScreenSizeChangedEvent bigger{1024, 768};
        hud->onScreenSizeChanged(bigger);
        run(0.5);
        EXPECT_EQ(pane->isVisible(), showing);
        // Centred across the new width: a pane 200 wide sits at x (1024 - 200) / 2 = 412.
        EXPECT_FLOAT_EQ(pane->getPosition().x, (1024 - pane->getSize().x) / 2);
        if (showing) {
            EXPECT_FLOAT_EQ(pane->getPosition().y, 768 - (pane->getSize().y + 4));
        }
        // Back to the start for the next case.
        VQ::ScreenSizeChangedEvent start{800, 600};
        // The size is reset without running frames, and a pane still shown is slid out, so the
        // next case starts hidden at 800 x 600.
        hud->onScreenSizeChanged(start);
        if (showing) {
            VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger({});
            ScreenTest::pump();
            run(0.5);
        }
    }
}

// A zero total shows as "-0" and must still give a colour with finite components. A total of 10
// turns it strongly red, with less green than at zero.
TEST_F(HUDScreen, ScoreColourSurvivesAZeroTotal) {
    VQ::ThreadEventListeners<JerkPointsTotalChanged>::trigger({0});
    ScreenTest::pump();
    EXPECT_EQ(text(root, "JerkPoints"), "-0");
    const VQ::Colour warm = root->findDescendantByTag<VQ::Label>("JerkPoints")->getTextSettings().colour;
    EXPECT_TRUE(std::isfinite(warm.r) && std::isfinite(warm.g));
    VQ::ThreadEventListeners<JerkPointsTotalChanged>::trigger({10});
    ScreenTest::pump();
    EXPECT_EQ(text(root, "JerkPoints"), "-10");
    const VQ::Colour red = root->findDescendantByTag<VQ::Label>("JerkPoints")->getTextSettings().colour;
    EXPECT_GT(red.r, 0.9f);
    // The zero-total colour serves as the baseline that a larger total must have less green than.
    EXPECT_LT(red.g, warm.g) << "redder as the total grows";
}

// Earning points makes one floater labelled with the new total. The score read-out keeps its old
// value until the floater lands, after more than 0.5 s and by 0.9 s, and the floater leaves on the
// next update.
TEST_F(HUDScreen, JerkFloaterLandsAndOnlyThenChangesTheScore) {
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    ScreenTest::pump();
    // Play is started and the score pane slid in first, as during a real route.
    run(0.5);
    // The third field is the total the read-out shows once the floater lands: "-5".
    VQ::ThreadEventListeners<JerkPointsEarned>::trigger({2, {300, 200, 0}, 5});
    ScreenTest::pump();
    auto floaters = root->findChildByTag("Floaters");
    ASSERT_EQ(floaters->getChildren().size(), 1u);
    auto floater = std::dynamic_pointer_cast<VQ::Label>(floaters->getChildren().front());
    ASSERT_TRUE(floater);
    // The label's text is copied element by element into std::string, which suffices for the ASCII
    // minus and digits checked.
    const auto cp = floater->getText();
    EXPECT_EQ(std::string(cp.begin(), cp.end()), "-5");
    EXPECT_EQ(text(root, "JerkPoints"), "0");
    run(0.5);
    ScreenTest::pump();
    EXPECT_EQ(text(root, "JerkPoints"), "0") << "still flying";
    run(0.4);
    ScreenTest::pump();
    EXPECT_EQ(text(root, "JerkPoints"), "-5");
    // One more small update is all it takes for the landed floater to remove itself.
    root->updateTree(0.01);
    EXPECT_TRUE(floaters->getChildren().empty()) << "a landed floater leaves";
}

// Buying gravy makes a floater that carries 7 energy. The energy read-out changes only once it
// lands within 0.9 s, and no StartPlay is needed for this.
TEST_F(HUDScreen, GravyFloaterDeliversTheEnergyWhenItLands) {
    VQ::ThreadEventListeners<GravyBought>::trigger({{100, 100, 0}, 7});
    ScreenTest::pump();
    ASSERT_EQ(root->findChildByTag("Floaters")->getChildren().size(), 1u);
    EXPECT_EQ(text(root, "Energy1"), "0");
    run(0.9);
    ScreenTest::pump();
    EXPECT_EQ(text(root, "Energy1"), "7");
}

// With no view, none of the four events may make a floater or a tooltip. Any arrow that exists
// stays at x 0 through a second of updates.
TEST_F(HUDScreen, WithoutAViewFloatersTooltipsAndArrowsDoNothing) {
    fixture.services().hasView = false;
    VQ::ThreadEventListeners<JerkPointsEarned>::trigger({2, {300, 200, 0}, 5});
    VQ::ThreadEventListeners<GravyBought>::trigger({{100, 100, 0}, 7});
    VQ::ThreadEventListeners<TileTooltip>::trigger({{100, 100, 0}, "TIP_BENCH"});
    VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger({{1200, 300, 0}, 4});
    ScreenTest::pump();
    EXPECT_TRUE(root->findChildByTag("Floaters")->getChildren().empty());
    EXPECT_TRUE(root->findChildByTag("Tooltips")->getChildren().empty()) << "no cell to stand over";
    run(1.0); // an arrow that exists must not move or fail
    for (const auto& arrow : root->findChildByTag("PlayerOverlays")->getChildren())
        EXPECT_FLOAT_EQ(arrow->getPosition().x, 0);
}

// A long message wraps, so the box is wider than 150 but no wider than 204, and tall enough for
// every line. The box is centred over its cell with its top at the cell, and the second tip is
// pushed left so its right edge meets the screen's 800.
TEST_F(HUDScreen, TooltipsStandOverTheirCellAndGoWhenClickedOrLate) {
    fixture.services().texts["TIP_LONG"] = "Tap a sidewalk tile to walk there, then tap again to keep walking.";
    VQ::ThreadEventListeners<TileTooltip>::trigger({{400, 300, 0}, "TIP_LONG"});
    VQ::ThreadEventListeners<TileTooltip>::trigger({{790, 100, 0}, "TIP_BENCH"});
    ScreenTest::pump();
    auto holder = root->findChildByTag("Tooltips");
    ASSERT_EQ(holder->getChildren().size(), 2u);
    auto first = std::dynamic_pointer_cast<RouteTooltip>(holder->getChildren()[0]);
    auto second = std::dynamic_pointer_cast<RouteTooltip>(holder->getChildren()[1]);
    ASSERT_TRUE(first && second);
    // The upper bound shows the message wrapped rather than laid out on one line.
    EXPECT_LE(first->getSize().x, 204) << "a long message wraps at 180";
    EXPECT_GT(first->getSize().x, 150);
    auto message = first->findDescendantByTag<VQ::Label>("Message");
    EXPECT_GT(message->getLines().size(), 1u);
    // Box height at least the message height plus 10, with half a pixel of rounding allowed.
    EXPECT_GE(first->getSize().y, message->getSize().y + 10 - 0.5f) << "every wrapped line inside the box";
    // Centred on the cell's x: a box 180 wide over x 400 starts at 310.
    EXPECT_FLOAT_EQ(first->getPosition().x, 400 - first->getSize().x / 2);
    EXPECT_FLOAT_EQ(first->getPosition().y, 300);
    EXPECT_FLOAT_EQ(second->getPosition().x + second->getSize().x, 800) << "kept on the screen";
    // The camera moves: the tooltip follows.
    fixture.services().projectionOffset = {0, 50};
    VQ::ThreadEventListeners<CameraMoved>::trigger({});
    ScreenTest::pump();
    EXPECT_FLOAT_EQ(first->getPosition().y, 350);
    // A click removes only the clicked tip. The second one lasts until its 8 s run out.
    ScreenTest::click(root, first);
    EXPECT_EQ(holder->getChildren().size(), 1u);
    run(8.1);
    EXPECT_TRUE(holder->getChildren().empty()) << "gone after 8 s";
}

// A tip made as a pop-up opens over the HUD (a lesson as play starts) keeps
// its whole time for after the pop-up: its time runs only while no screen
// stands over the HUD.
TEST_F(HUDScreen, ATipsTimeRunsOnlyWhileNoScreenStandsOverTheHUD) {
    // The tip counts down only in hud->update calls made while uncovered. The countdown runs 8 s
    // in the open: 8 - 4 = 4 left, then a covered stretch, then 4 - 3.9 = 0.1 left, then gone
    // within 0.2 s more.
    VQ::ThreadEventListeners<TileTooltip>::trigger({{400, 300, 0}, "TIP_SLIP"});
    ScreenTest::pump();
    auto holder = root->findChildByTag("Tooltips");
    ASSERT_EQ(holder->getChildren().size(), 1u);
    auto tip = std::dynamic_pointer_cast<RouteTooltip>(holder->getChildren()[0]);
    ASSERT_TRUE(tip);
    // Frames go through hud->update rather than root->updateTree, so the HUD's covered state
    // governs the countdown.
    auto frames = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            hud->update(0.05);
    };
    hud->setCovered(true);
    // Ten covered seconds, more than the tip's whole life, must leave its full 8.0 untouched.
    frames(10.0);
    ASSERT_EQ(holder->getChildren().size(), 1u) << "kept under the pop-up";
    EXPECT_DOUBLE_EQ(tip->getSecondsLeft(), 8.0);
    hud->setCovered(false);
    frames(4.0);
    EXPECT_NEAR(tip->getSecondsLeft(), 4.0, 1e-6);
    // A question over the HUD stops it again, midway.
    hud->setCovered(true);
    frames(6.0);
    ASSERT_EQ(holder->getChildren().size(), 1u);
    hud->setCovered(false);
    frames(3.9);
    EXPECT_EQ(holder->getChildren().size(), 1u);
    frames(0.2);
    EXPECT_TRUE(holder->getChildren().empty()) << "gone once 8 s have run in the open";
}

// The tooltip measures itself from whatever key its Message label holds now. After the label is
// switched from "Hi" to the long text, laying out again widens the box by more than 100.
TEST_F(HUDScreen, ATooltipSizesItselfToTheKeyItsMessageLabelRecords) {
    fixture.services().texts["TIP_LONG"] = "Tap a sidewalk tile to walk there, then tap again to keep walking.";
    fixture.services().texts["TIP_SHORT"] = "Hi";
    VQ::ThreadEventListeners<TileTooltip>::trigger({{400, 300, 0}, "TIP_SHORT"});
    ScreenTest::pump();
    auto holder = root->findChildByTag("Tooltips");
    ASSERT_EQ(holder->getChildren().size(), 1u);
    auto tooltip = std::dynamic_pointer_cast<RouteTooltip>(holder->getChildren()[0]);
    ASSERT_TRUE(tooltip);
    auto message = tooltip->findDescendantByTag<VQ::Label>("Message");
    EXPECT_EQ(message->getTextId(), "TIP_SHORT");
    const float shortWidth = tooltip->getSize().x;
    // The label now stands for another key: the tooltip's box follows it.
    message->setLocalisedText("TIP_LONG", fixture.services().texts["TIP_LONG"]);
    // Only a new layout resizes the box. The label change alone is not enough here.
    tooltip->layout();
    EXPECT_GT(tooltip->getSize().x, shortWidth + 100);
}

// With the tile culled, an arrow for a point right of the screen shows, is 32 wide, and has the
// checked place and turn after one update. Once the tile is shown, the arrow hides.
// RemoveOffscreenOverlays deletes it.
TEST_F(HUDScreen, OffscreenArrowsStandAtTheEdgeWhileTheirTileIsOutOfView) {
    fixture.services().sight = ScreenServices::TileSight::Culled;
    VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger({{1200, 300, 0}, 4});
    ScreenTest::pump();
    auto holder = root->findChildByTag("PlayerOverlays");
    ASSERT_EQ(holder->getChildren().size(), 1u);
    auto arrow = holder->getChildren().front();
    EXPECT_FLOAT_EQ(arrow->getSize().x, 32);
    // Place and visibility are set in the update, not when the overlay is added, so one update
    // comes before the checks.
    root->updateTree(0.02);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_NEAR(arrow->getPosition().x, 763, 1e-3);
    EXPECT_NEAR(arrow->getPosition().y, 284, 1e-3);
    EXPECT_NEAR(arrow->getRotation(), 6.2391, 1e-3);
    fixture.services().sight = ScreenServices::TileSight::Shown;
    root->updateTree(0.02);
    EXPECT_FALSE(arrow->isVisible());
    VQ::ThreadEventListeners<RemoveOffscreenOverlays>::trigger({});
    ScreenTest::pump();
    EXPECT_TRUE(holder->getChildren().empty());
}

// The arrow is drawn on a square whose corners are see-through: a press
// there reaches the cell beneath, one on the arrow stays with it, whichever
// way the arrow turns.
TEST_F(HUDScreen, AnOffscreenArrowCatchesPressesOnlyWhereItIsDrawn) {
    // Every arrow is made for a culled tile, so it shows after one update wherever its point lies.
    fixture.services().sight = ScreenServices::TileSight::Culled;
    // Points of the picture (32 x 32, y up), drawn or not.
    const struct {
        const char* where;
        VQ::Vec2 local;
        bool drawn;
    } points[] = {
        {"the middle", {16, 16}, true},   {"near the tip", {28, 16}, true},  {"the tail", {5, 16}, true},
        {"the lower left corner", {2, 2}, false}, {"the upper right corner", {30, 30}, false},
        {"beside the shaft", {8, 26}, false},     {"beside the head's point", {29, 27}, false},
    };
    // Points beyond the right edge, below the 600 height, beyond the left edge, and past the upper
    // left corner, so the arrow is checked at several turns.
    const VQ::Vec3 exits[] = {{1200, 300, 0}, {400, 900, 0}, {-400, 300, 0}, {-300, -300, 0}};
    for (const VQ::Vec3& exit : exits) {
        VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger({exit, 4});
        ScreenTest::pump();
        auto holder = root->findChildByTag("PlayerOverlays");
        ASSERT_EQ(holder->getChildren().size(), 1u);
        auto arrow = holder->getChildren().front();
        root->updateTree(0.02);
        ASSERT_TRUE(arrow->isVisible());
        const float turn = arrow->getRotation();
        SCOPED_TRACE("turned " + std::to_string(turn));
        const VQ::Vec2 middle = arrow->getAbsolutePosition() + VQ::Vec2{16, 16};
        for (const auto& p : points) {
            // Each picture point is taken relative to the 32 x 32 picture's middle, turned by the
            // arrow's rotation, and placed from the arrow's absolute middle. At turn 0, "near the
            // tip" (28, 16) lands 12 to the right of the middle.
            const VQ::Vec2 d{p.local.x - 16, p.local.y - 16};
            const VQ::Vec2 shown = middle + VQ::Vec2{std::cos(turn) * d.x - std::sin(turn) * d.y,
                                                     std::sin(turn) * d.x + std::cos(turn) * d.y};
            EXPECT_EQ(VQ::pictureShownAt(*arrow, shown), p.drawn) << p.where;
        }
        // The arrow is removed so the next point's arrow is the only child.
        VQ::ThreadEventListeners<RemoveOffscreenOverlays>::trigger({});
        ScreenTest::pump();
    }
}

// An id the game does not know is left out of the shown list while the rest keep their order. A
// later item adds exactly one cell to the list.
TEST_F(HUDScreen, CollectionsSkipAStaleSavedItem) {
    {
        // Items are set under the player's mutex, then InventoryChanged makes the tab read them.
        std::lock_guard lock(fixture.services().player().mutex);
        fixture.services().player().items = {"city_pass", "gone_from_the_game", "step_stool"};
    }
    VQ::ThreadEventListeners<InventoryChanged>::trigger({});
    ScreenTest::pump();
    auto collections = tab("CollectionsTab");
    auto collected = std::dynamic_pointer_cast<CollectionHUDTabPane>(collections);
    EXPECT_EQ(collected->getShownItemIds(), (std::vector<std::string>{"city_pass", "step_stool"}));
    EXPECT_EQ(root->findDescendantByTag<VQ::UITable>("CollectionList")->getCellCount(), 2u);
    {
        std::lock_guard lock(fixture.services().player().mutex);
        fixture.services().player().items.push_back("energy_bar");
    }
    VQ::ThreadEventListeners<InventoryChanged>::trigger({});
    ScreenTest::pump();
    EXPECT_EQ(root->findDescendantByTag<VQ::UITable>("CollectionList")->getCellCount(), 3u) << "one cell appended";
}

// The log lines written while it lives.
class LogLines {
public:
    // Installs the observer for this object's lifetime, and the destructor removes it, so lines
    // logged after the scope ends are not recorded.
    LogLines() { VQ::setLogObserver([](int, const char* line) { lines().emplace_back(line); }); }
    ~LogLines() { VQ::setLogObserver(nullptr); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> written;
        return written;
    }
};

// Saved items the game does not know, however many a file holds, are named
// in one log line: how many, and the first few, each cut short.
TEST_F(HUDScreen, CollectionsNameUnknownSavedItemsInOneLine) {
    // One 100-character id, then u1 to u1999, then city_pass: 2000 unknown ids and one known.
    std::vector<std::string> thousands = {std::string(100, 'x')};
    for (int i = 1; i < 2000; ++i)
        thousands.push_back("u" + std::to_string(i));
    thousands.push_back("city_pass");
    // The thousands case expects a single line: the count, the long id cut to 24 characters plus
    // "...", then u1 and u2, and 2000 - 3 = 1997 more.
    const struct {
        const char* name;
        std::vector<std::string> items;
        std::string line;
    } cases[] = {
        {"one", {"gone_from_the_game", "city_pass"}, "Collections: 1 unknown item skipped: gone_from_the_game"},
        {"thousands", thousands,
         "Collections: 2000 unknown items skipped: " + std::string(24, 'x') + "..., u1, u2 and 1997 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(fixture.services().player().mutex);
            fixture.services().player().items = c.items;
        }
        // Cleared before the observer is installed, so only the lines from this trigger are
        // compared.
        LogLines::lines().clear();
        LogLines log;
        VQ::ThreadEventListeners<InventoryChanged>::trigger({});
        ScreenTest::pump();
        EXPECT_EQ(LogLines::lines(), std::vector<std::string>{c.line});
        auto collected = std::dynamic_pointer_cast<CollectionHUDTabPane>(tab("CollectionsTab"));
        // In both cases only city_pass is shown, however many unknown ids come before it.
        EXPECT_EQ(collected->getShownItemIds(), std::vector<std::string>{"city_pass"});
    }
}

// The settings tab is opened and laid out so Audio can be clicked. Each click writes the new
// volume, 0 then 1, and swaps the label key between the sound-on and sound-off ids.
TEST_F(HUDScreen, SettingsSoundToggleWritesTheVolumeAndRelabels) {
    auto settings = tab("SettingsTab");
    HUDTabPane::toggle(settings, {});
    settings->layout();
    auto audio = root->findDescendantByTag("Audio", true);
    EXPECT_EQ(text(audio, "Label"), "[SETTINGS_SOUNDON]");
    ScreenTest::click(root, audio);
    EXPECT_EQ(fixture.services().volumesSet, std::vector<float>{0.0f});
    EXPECT_EQ(text(audio, "Label"), "[SETTINGS_SOUNDOFF]");
    ScreenTest::click(root, audio);
    EXPECT_EQ(fixture.services().volumesSet, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(text(audio, "Label"), "[SETTINGS_SOUNDON]");
    // No element tagged Cheat is in the built tree.
    EXPECT_FALSE(root->findDescendantByTag("Cheat", false)) << "removed at build";
}

// With no route being played, the Exit button on the map tab asks for the city map with
// skipTileFocus set.
TEST_F(HUDScreen, MapTabLeavesForTheCityMap) {
    Heard<TransitionToMap> maps;
    auto mapTab = tab("MapTab");
    HUDTabPane::toggle(mapTab, {});
    mapTab->layout();
    ScreenTest::click(root, mapTab->findDescendantByTag("Exit", true));
    ScreenTest::pump();
    ASSERT_EQ(maps.events.size(), 1u);
    EXPECT_TRUE(maps.events[0].skipTileFocus) << "no route is played";
}

// Pressed, Run stays hidden through the energy change its run causes: the
// side has run this turn.
TEST_F(HUDOnRoute, RunIsNotShownAgainAfterItWasPressed) {
    // The route is started and the side given 3 energy, so the EnergyChanged event shows Run.
    world.player->runUnlocked.store(true);
    route->start(true);
    ScreenTest::pump();
    auto side = route->side(route->currentSide());
    {
        std::lock_guard lock(route->mutex());
        side->energy = 3;
    }
    VQ::ThreadEventListeners<EnergyChanged>::trigger({3});
    ScreenTest::pump();
    ASSERT_TRUE(visible("Run"));
    // Laid out so Run has a position for the click.
    tab("ControlsTab")->layout();
    ScreenTest::click(root, root->findDescendantByTag("Run", true));
    EXPECT_FALSE(visible("Run"));
    // One route tick takes the requested run. The energy read-out then drops from 3 to 2, and that
    // EnergyChanged must not show Run again.
    RouteTest::tickRoute(*route, 1);
    ScreenTest::pump();
    EXPECT_EQ(text(root, "Energy1"), "2") << "the run was taken and its energy change arrived";
    EXPECT_FALSE(visible("Run"));
}

// The energy icon flies to the controls tab's handle while the tab is
// closed, and to its page while it is open.
TEST_F(HUDScreen, GravyFloaterFliesToTheHandleOrToTheOpenPage) {
    // After StartPlay, the open case leaves the controls tab open. The closed case toggles it
    // shut, and half a second lets the tab settle.
    const struct {
        const char* what;
        bool open;
        const char* target;
    } cases[] = {{"closed", false, "Tab"}, {"open", true, "Page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        ScreenTest::pump();
        if (!c.open)
            hud->toggleControlsTab();
        run(0.5);
        ASSERT_EQ(tab("ControlsTab")->getState(), c.open ? tabOpen : tabClosed);
        auto controls = tab("ControlsTab");
        // The target is an element's position plus half its size, the point the floater's own
        // position is compared with.
        auto aimedAt = [&](const char* tag) {
            auto e = controls->findDescendantByTag(tag, true);
            return e->getPosition() + e->getSize() * 0.5f;
        };
        // If the two points were equal, the case could not tell which target the floater chose.
        ASSERT_NE(aimedAt("Tab"), aimedAt("Page")) << "the two targets must differ";
        VQ::ThreadEventListeners<GravyBought>::trigger({{100, 100, 0}, 7});
        ScreenTest::pump();
        auto floaters = root->findChildByTag("Floaters");
        ASSERT_EQ(floaters->getChildren().size(), 1u);
        auto floater = floaters->getChildren().front();
        // 0.6 s rising, then 0.2 s flying: it stands on its target, not yet landed.
        root->updateTree(0.6);
        root->updateTree(0.2);
        EXPECT_EQ(floater->getPosition(), aimedAt(c.target));
        root->updateTree(0.05);
        ScreenTest::pump();
        EXPECT_TRUE(floaters->getChildren().empty());
        // TransitionOutUI and half a second reset the tabs for the next case's StartPlay.
        VQ::ThreadEventListeners<TransitionOutUI>::trigger({});
        ScreenTest::pump();
        run(0.5);
    }
}

// When the route ends while a floater flies, the floater is dropped and its
// value never reaches the counter: the next floater's value is the first
// the counter shows.
TEST_F(HUDScreen, HidingEverythingDropsAFloaterInFlight) {
    // Each case awards 5, lets the floater fly 0.5 s, short of landing, then ends the route. Two
    // cases leave the route and one finishes it. A second award of 8 must then be the first value
    // to arrive.
    const struct {
        const char* what;
        std::function<void(std::int32_t)> award;
        std::function<void()> end;
        const char* counter;
        const char* later; // what the counter shows once the later floater landed
    } cases[] = {
        {"score, route left",
         [](std::int32_t total) { VQ::ThreadEventListeners<JerkPointsEarned>::trigger({2, {300, 200, 0}, total}); },
         [] { VQ::ThreadEventListeners<TransitionOutUI>::trigger({}); }, "JerkPoints", "-8"},
        {"score, route over",
         [](std::int32_t total) { VQ::ThreadEventListeners<JerkPointsEarned>::trigger({2, {300, 200, 0}, total}); },
         [] { VQ::ThreadEventListeners<ShowLevelCompleteScreen>::trigger({}); }, "JerkPoints", "-8"},
        {"energy, route left",
         [](std::int32_t energy) { VQ::ThreadEventListeners<GravyBought>::trigger({{100, 100, 0}, energy}); },
         [] { VQ::ThreadEventListeners<TransitionOutUI>::trigger({}); }, "Energy1", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Landing is what triggers JerkPointsTotalChanged or EnergyChanged, so counting both shows
        // which floaters delivered.
        Heard<JerkPointsTotalChanged> totals;
        Heard<EnergyChanged> energies;
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        ScreenTest::pump();
        run(0.5);
        auto floaters = root->findChildByTag("Floaters");
        c.award(5);
        ScreenTest::pump();
        ASSERT_EQ(floaters->getChildren().size(), 1u);
        run(0.5);
        // The end event must remove the floater still in flight.
        c.end();
        ScreenTest::pump();
        EXPECT_TRUE(floaters->getChildren().empty());
        // A later floater lands and delivers its value.
        c.award(8);
        ScreenTest::pump();
        run(1.0);
        ScreenTest::pump();
        // Exactly one change event means the dropped floater sent nothing and the later one
        // landed.
        EXPECT_EQ(totals.events.size() + energies.events.size(), 1u) << "only the later floater landed";
        EXPECT_EQ(text(root, c.counter), c.later);
        // Back to the start for the next case.
        VQ::ThreadEventListeners<EnergyChanged>::trigger({0});
        VQ::ThreadEventListeners<JerkPointsTotalChanged>::trigger({0});
        ScreenTest::pump();
    }
}

// Leaving a route from the map tab goes to the city map focused on the
// route's story.
TEST_F(HUDOnRoute, MapTabExitDuringARouteFocusesItsStoryOnTheMap) {
    Heard<TransitionToMap> maps;
    auto mapTab = tab("MapTab");
    HUDTabPane::toggle(mapTab, {});
    mapTab->layout();
    ScreenTest::click(root, mapTab->findDescendantByTag("Exit", true));
    ScreenTest::pump();
    ASSERT_EQ(maps.events.size(), 1u);
    EXPECT_FALSE(maps.events[0].skipTileFocus);
    EXPECT_EQ(maps.events[0].storyId, "intro");
    EXPECT_EQ(maps.events[0].routeId, "intro_2");
}

} // namespace

namespace {

// The HUD on a UI stack of an 800 x 600 window over a game space that
// records the gestures it gets. Input is offered as the game offers it: to
// the screens, then to the space when no owner took it; each press as the
// input manager makes it (placed, offered, begun).
class HUDOverASpace : public HUDOnRoute {
protected:
    // The base SetUp builds a fixture HUD, but a second HUD is pushed onto a UIStack and `root`
    // replaced, so input goes through the stack. The controls tab is opened and a turn started, so
    // End turn shows before the space is made.
    void SetUp() override {
        HUDOnRoute::SetUp();
        VQ::Engine& engine = VQ::Engine::instance();
        // The viewport and pixel size match the 800 x 600 of the presses' coordinates.
        engine.graphicsEngine->setViewportAndPixelSize({0, 0, 800, 600}, 800, 600);
        // This thread plays the draw thread: the stack's changes happen at once.
        engine.graphicsEngine->recordRenderThread();
        // A HUD of its own, which the push builds at the window's size.
        stack = std::make_shared<VQ::UIStack>();
        hud = std::make_shared<HUD>();
        stack->push(hud);
        root = hud->getRoot();
        tab("ControlsTab")->setState(tabOpen, 0);
        tab("ControlsTab")->layout();
        VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
        ScreenTest::pump();
        space = std::make_shared<RecordingSpace>();
        // The space is initialised before any gesture is offered to it.
        space->initialise();
    }
    // Runs after each test; the existing comment gives the reason.
    void TearDown() override {
        // A thread that has ended takes the draw thread's part back.
        std::thread([] { VQ::Engine::instance().graphicsEngine->recordRenderThread(); }).join();
    }
    // The stack is offered the input first. The space gets it only when no screen element took
    // ownership.
    void offer(VQ::MouseInput& input) {
        stack->handleInput(input);
        if (!input.hasActiveOwners())
            space->handleInput(input);
    }
    // Presses are made as described above: position set, offered, then begun, with cancellations
    // processed last. Id 0 is used for each.
    std::shared_ptr<VQ::MouseInput> press(VQ::Vec2 at) {
        auto input = std::make_shared<VQ::MouseInput>(0, at);
        input->setPosition(at.x, at.y);
        offer(*input);
        input->notifyBegan();
        input->processCancellations();
        return input;
    }
    // Each move sets the new position, offers the input again, and then reports the move.
    void moveTo(VQ::MouseInput& input, VQ::Vec2 to) {
        input.setPosition(to.x, to.y);
        offer(input);
        input.notifyMoved();
        input.processCancellations();
    }
    // Release offers the input again before reporting the end, so the owner of the press sees the
    // release.
    void release(VQ::MouseInput& input) {
        offer(input);
        input.notifyEnded();
        input.processCancellations();
    }
    // Advances only the space in 0.02 s steps. The expected taps and the hold are read after these
    // ticks.
    void ticks(double seconds) {
        for (double t = 0; t < seconds; t += 0.02)
            space->tick(0.02);
    }

    std::shared_ptr<VQ::UIStack> stack;
    std::shared_ptr<RecordingSpace> space;
};

// Each gesture begun on the controls page's paper (above "Steps taken")
// stays with the interface; the same gesture in the open reaches the space.
TEST_F(HUDOverASpace, AGestureBegunOnTheControlsPageNeverReachesTheSpace) {
    // The expected call strings use the recording space's own formatting of a point, so they match
    // whatever it writes.
    const auto at = [](VQ::Vec2 p) { return RecordingSpace::at(p); };
    const struct {
        const char* name;
        std::function<void(VQ::Vec2)> play;
        std::function<std::vector<std::string>(VQ::Vec2)> calls;
    } gestures[] = {
        {"a tap",
         [this](VQ::Vec2 p) {
             release(*press(p));
             ticks(0.5);
         },
         [&](VQ::Vec2 p) { return std::vector<std::string>{"tap 1 " + at(p)}; }},
        {"a double tap",
         [this](VQ::Vec2 p) {
             release(*press(p));
             release(*press(p));
             ticks(0.5);
         },
         [&](VQ::Vec2 p) { return std::vector<std::string>{"tap 2 " + at(p)}; }},
        {"a hold, a drag and a drop",
         [this](VQ::Vec2 p) {
             auto held = press(p);
             ticks(0.3);
             moveTo(*held, {p.x + 30, p.y - 20});
             release(*held);
         },
         [&](VQ::Vec2 p) {
             const VQ::Vec2 to{p.x + 30, p.y - 20};
             return std::vector<std::string>{"hold " + at(p), "drag " + at(to), "drop " + at(to)};
         }},
        {"a swipe",
         [this](VQ::Vec2 p) {
             auto flick = press(p);
             moveTo(*flick, {p.x + 200, p.y});
             release(*flick);
         },
         [&](VQ::Vec2 p) { return std::vector<std::string>{"swipe " + at(p) + " 0.0000"}; }},
    };
    // One point is on the open controls page's paper. The other is clear of the HUD, in the
    // window's middle.
    const VQ::Vec2 paper{200, 95};
    const VQ::Vec2 open{400, 300};
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.name);
        space->calls.clear();
        g.play(paper);
        // The message reads front() only when the check fails, that is, when the list is not
        // empty.
        EXPECT_TRUE(space->calls.empty()) << space->calls.front();
        space->calls.clear();
        // The same gesture in the open must reach the space with exactly the expected calls.
        g.play(open);
        EXPECT_EQ(space->calls, g.calls(open));
    }
}

// A click on End turn does what the button does, and nothing else.
TEST_F(HUDOverASpace, AClickOnEndTurnEndsTheTurnAndNothingElse) {
    // End turn must be showing, since SetUp started a human turn.
    ASSERT_TRUE(visible("WaitBtn"));
    // The flag is cleared first, so the check below can only pass through this click.
    route->waitRequested.store(false);
    // The press lands at (414, 29), on End turn with the controls tab open.
    const VQ::Vec2 endTurn{8 + 354 + 52, 12 + 17};
    release(*press(endTurn));
    // Ticks give the space time to report a tap if it got one. It must report nothing.
    ticks(0.5);
    EXPECT_TRUE(route->waitRequested.load());
    EXPECT_TRUE(space->calls.empty());
}

} // namespace
