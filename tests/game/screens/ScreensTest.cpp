// The map screen and its info tab, the results screen, the item and ability
// pop-ups, story complete, about and screen settings, headless with their
// shipped layouts and the shipped data; and the stop when a screen's layout
// is missing.
#include "ArrestLesson.h"
#include "ReplayHarness.h"
#include "ScreenTestSupport.h"

#include "engine/app/Engine.h"
#include "engine/core/Files.h"
#include "engine/core/Input.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UITable.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/data/GameEvents.h"
#include "game/screens/InfoScreens.h"
#include "game/screens/LevelCompleteScreen.h"
#include "game/screens/MapScreen.h"
#include "game/screens/PopupScreens.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreensShellFactory.h"
#include "game/shell/ControllerScreen.h"
#include "game/shell/GameShellFactory.h"
#include "game/world/RouteEvents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Game;

// Hands back the text the label tagged `tag` under `from` shows, through the shared screen-test
// helper; the expectations in this file read a label that shows a localisation key as that key in
// square brackets, and a number or version as itself.
std::string text(const std::shared_ptr<VQ::UIElement>& from, const std::string& tag) {
    return ScreenTest::labelText(from, tag);
}

// Records every event of type E triggered while the object lives, as a copy, in order. Build it
// before the action whose events a test counts, since events triggered earlier are not seen.
template <class E>
struct Heard {
    // The listener is keyed by the owner's id and holds `this`, so a Heard must stay where it was
    // built for as long as it is registered.
    Heard() { VQ::ThreadEventListeners<E>::addDrawListener(owner.id, [this](E& e) { events.push_back(e); }); }
    // Removes the listener when the Heard goes out of scope; without this a later trigger would
    // push into a vector that no longer exists.
    ~Heard() { VQ::ThreadEventListeners<E>::drawListeners.removeListener(owner.id); }
    // Only its id is used, as the key that ties the listener to this Heard for removal.
    VQ::EventListener owner;
    std::vector<E> events;
};

// Base for every screen test here: each test gets a fresh fixture with the shipped libraries
// loaded, and `complete` writes a route result into the player's progress before a screen reads
// it.
class Screens : public testing::Test {
protected:
    // Loads the shipped data before each test, so route, piece and text lookups below run against
    // what the game ships.
    void SetUp() override { fixture.loadShippedLibraries(); }
    // Records a finished run of `routeId` with the given turns, steps and per-kind counts as the
    // player's result; with no `kinds` the run has no counts of any kind. Screens built afterwards
    // read this as the best or previous result.
    void complete(const std::string& routeId, std::int32_t turns, std::int32_t steps,
                  std::map<JerkKind, std::int32_t> kinds = {}) {
        RouteRunStats stats;
        stats.turnsTaken = turns;
        stats.stepsTaken = steps;
        stats.jerkCounts = std::move(kinds);
        fixture.services().player().recordRouteResult(routeId, stats);
    }
    // Owns the services the screens talk to; tests read what the screens asked of it through its
    // counters and lists.
    ScreenTest::ScreenFixture fixture;
};

// ---- Map screen ----

class Map : public Screens {
protected:
    // The base SetUp runs first so the libraries are loaded before the map screen is built at 800
    // by 600 and its root kept for tag lookups.
    void SetUp() override {
        Screens::SetUp();
        screen = std::make_shared<MapScreen>();
        screen->build({800, 600});
        root = screen->getRoot();
        // Pumped after the build, as after each trigger below, so every test starts from the
        // screen as it stands once pending work has run.
        ScreenTest::pump();
    }
    // Acts as a tap on a city tile: triggers the selection for the story and route, then pumps so
    // the screen's listeners have run before any check.
    void select(const std::string& story, const std::string& route) {
        VQ::ThreadEventListeners<CityTileSelected>::trigger({story, route});
        ScreenTest::pump();
    }
    // Finds a tab pane by tag anywhere under the screen's root.
    std::shared_ptr<HUDTabPane> tab(const char* tag) { return root->findDescendantByTag<HUDTabPane>(tag); }
    // Reads the label `label` of the pane `pane` inside the info tab, as one row of the route's
    // results.
    std::string row(const char* pane, const char* label) {
        return text(root->findDescendantByTag("InfoTab", true)->findDescendantByTag(pane, true), label);
    }
    std::shared_ptr<MapScreen> screen;
    std::shared_ptr<VQ::UIElement> root;
};

// A fresh map has no route chosen, so the info tab is hidden outright while the settings and
// collections tabs sit closed, ready to open.
TEST_F(Map, BuildsWithTheInfoTabHiddenAndTheOthersClosed) {
    EXPECT_EQ(tab("InfoTab")->getState(), tabHidden);
    EXPECT_EQ(tab("SettingsTab")->getState(), tabClosed);
    EXPECT_EQ(tab("CollectionsTab")->getState(), tabClosed);
}

// A route with no recorded result shows its par values from the route library under the par
// caption, and the four kind rows show the not-applicable key, as par holds no value per kind.
TEST_F(Map, ANeverCompletedRouteShowsItsParAndNoKindValues) {
    select("intro", "intro_1");
    EXPECT_EQ(screen->getRouteId(), "intro_1");
    EXPECT_EQ(tab("InfoTab")->getState(), tabClosed);
    EXPECT_EQ(text(root->findDescendantByTag("InfoTab", true), "Name"), "[ROUTE_INTRO_1_NAME]");
    const StoryRoute& r = fixture.services().routes().getStoryRoute("intro_1");
    // The expected values come from the shipped route, so the test follows the data rather than
    // fixed numbers.
    EXPECT_EQ(row("TurnsPane", "Best"), std::to_string(r.parTurns));
    EXPECT_EQ(row("StepsPane", "Best"), std::to_string(r.parSteps));
    EXPECT_EQ(row("TotalPane", "Best"), std::to_string(r.parPoints));
    EXPECT_EQ(text(root->findDescendantByTag("InfoTab", true), "BestCaption"), "[INFO_PAR]") << "par, not a best";
    for (const char* pane : {"GrassPane", "JayWalkPane", "ObstructPane", "ShovePane"})
        EXPECT_EQ(row(pane, "Best"), "[ROUTE_RESULTS_NA]") << pane;
    // The route lists no items, so the line saying nothing was collected shows and the icon table
    // stays hidden.
    EXPECT_TRUE(root->findDescendantByTag("NothingCollected", true)->isVisible()) << "intro_1 lists no items";
    EXPECT_FALSE(root->findDescendantByTag("CollectedView", true)->isVisible());
}

// An info tab whose layout has no BestCaption label still fills its rows: a layout with only the
// seven panes, each holding a Name and a Best label, must not stop showResults.
TEST_F(Map, AnInfoTabWithoutACaptionShowsItsRows) {
    std::string rows;
    // Builds one pane per row, in the order the info tab shows them, each with empty texts for
    // showResults to fill.
    for (const char* row : {"TurnsPane", "StepsPane", "GrassPane", "JayWalkPane", "ObstructPane", "ShovePane",
                            "TotalPane"})
        rows += std::string("<Pane TAG=\"") + row +
                "\"><Label TAG=\"Name\" FONT=\"LibraSans\" FONTSIZE=\"14\" TEXT=\"\"/>"
                "<Label TAG=\"Best\" FONT=\"LibraSans\" FONTSIZE=\"14\" TEXT=\"\"/></Pane>";
    // A unique file name, since layouts read once stay cached and an earlier layout of the same
    // name would be used instead.
    const std::string path =
        fixture.writeLayout(ScreenTest::uniqueName("info"), "<UI><InfoHUDTabPane TAG=\"InfoTab\">" + rows +
                                                              "</InfoHUDTabPane></UI>");
    // The element name InfoHUDTabPane is mapped to its create function so the loader builds the
    // real pane rather than a plain one.
    auto info = std::dynamic_pointer_cast<InfoHUDTabPane>(
        VQ::loadUIFromXML(path, nullptr, {{"InfoHUDTabPane", InfoHUDTabPane::create}}));
    // The cast gives null when the loaded root is not an InfoHUDTabPane, and the test cannot go on
    // without it.
    ASSERT_TRUE(info);
    info->showResults("intro_1");
    EXPECT_EQ(text(info->findDescendantByTag("TurnsPane", true), "Best"),
              std::to_string(fixture.services().routes().getStoryRoute("intro_1").parTurns));
}

// With an empty piece library, park_1's items are unknown, and listing them ends the program with
// a message naming the bad item; EXPECT_DEATH runs the call in a child process so the test itself
// goes on.
TEST_F(Map, ARouteItemThePiecesLackStopsTheProgram) {
    fixture.services().pieceLibrary = std::make_shared<PieceLibrary>();
    auto info = root->findDescendantByTag<InfoHUDTabPane>("InfoTab");
    EXPECT_DEATH(info->showCollected("park_1"), "PieceLibrary: invalid item '");
}

// A recorded result replaces par in every row: one turn, two steps, and kind counts that read 3 in
// the obstruct row (two Blocked and one ReRouted) and 5 in the shove row (one Shoved); grass, with
// no count, reads 0.
TEST_F(Map, ACompletedRouteShowsEveryRowAndItsSouvenirs) {
    complete("park_1", 1, 2, {{JerkKind::Blocked, 2}, {JerkKind::ReRouted, 1}, {JerkKind::Shoved, 1}});
    fixture.services().player().addItem("city_pass");
    // intro_1 is shown first so its kind rows hold the not-applicable key; park_1 must then
    // overwrite every one of them, not only those it has counts for.
    select("intro", "intro_1"); // its kind rows show "[ROUTE_RESULTS_NA]" first
    select("park", "park_1");
    EXPECT_EQ(row("TurnsPane", "Best"), "1");
    EXPECT_EQ(row("StepsPane", "Best"), "2");
    EXPECT_EQ(row("ObstructPane", "Best"), "3");
    EXPECT_EQ(row("ShovePane", "Best"), "5");
    EXPECT_EQ(row("GrassPane", "Best"), "0");
    // The grass row shows a number and no longer carries intro_1's key alongside it.
    EXPECT_EQ(root->findDescendantByTag("GrassPane", true)->findDescendantByTag<VQ::Label>("Best")->getTextId(), "")
        << "a number stands for no key";
    EXPECT_EQ(text(root->findDescendantByTag("InfoTab", true), "BestCaption"), "[INFO_BEST]");
    // park_1 lists the city pass and the step stool; only the pass counts as a souvenir, so one
    // cell shows.
    auto view = root->findDescendantByTag<VQ::UITable>("CollectedView");
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(root->findDescendantByTag("NothingCollected", true)->isVisible());
    ASSERT_EQ(view->getCellCount(), 1u) << "the step stool is no souvenir";
    // The icon is the first child of the table's first cell; the player holds the city pass, so
    // the icon carries a check mark as its one child.
    auto icon = view->getChildren().front()->getChildren().front();
    EXPECT_EQ(icon->getChildren().size(), 1u) << "collected: a check mark on the icon";
}

// Under the souvenirs heading stand the route's souvenirs, or the line that
// it has none: intro_2's only item, the energy bar, is eaten for its energy,
// so that route has no souvenir to show, as a route without items has none.
TEST_F(Map, TheSouvenirsHeadingStandsOverIconsOrTheLineThatThereAreNone) {
    // The last case comes back to intro_2 after park_1 so that park_1's icon must be cleared from
    // the table, not left beside the line.
    const struct {
        const char* what;
        const char* story;
        const char* route;
        size_t icons;
    } cases[] = {{"intro_1, no items", "intro", "intro_1", 0},
                 {"intro_2, the energy bar", "intro", "intro_2", 0},
                 {"park_1, the city pass", "park", "park_1", 1},
                 {"intro_2 again, after park_1's icon", "intro", "intro_2", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.story, c.route);
        auto view = root->findDescendantByTag<VQ::UITable>("CollectedView");
        auto nothing = root->findDescendantByTag<VQ::Label>("NothingCollected");
        EXPECT_EQ(view->getCellCount(), c.icons);
        EXPECT_EQ(view->isVisible(), c.icons > 0);
        EXPECT_EQ(nothing->isVisible(), c.icons == 0);
        // The line keeps the same key in every case; only its visibility changes.
        EXPECT_EQ(nothing->getTextId(), "INFO_NOTHING_COLLECTED");
    }
}

// The listener is set up before the selection so the one play request is counted; the info tab is
// opened and laid out before its Play button is clicked.
TEST_F(Map, PlayAsksTheCityToStartTheSelectedRoute) {
    Heard<PlaySelectedCityTile> plays;
    select("intro", "intro_1");
    screen->toggleInfoTab();
    tab("InfoTab")->layout();
    ScreenTest::click(root, root->findDescendantByTag("PlayButton", true));
    ScreenTest::pump();
    EXPECT_EQ(plays.events.size(), 1u);
}

// Opening the info tab hides the settings tab; a new selection keeps the info tab open and shows
// the new route's name, and a deselection hides it again, brings settings back as closed and
// clears the chosen route.
TEST_F(Map, AnOpenTabStaysOpenForANewSelectionAndDeselectionHidesIt) {
    select("intro", "intro_1");
    screen->toggleInfoTab();
    EXPECT_EQ(tab("InfoTab")->getState(), tabOpen);
    EXPECT_EQ(tab("SettingsTab")->getState(), tabHidden);
    select("intro", "intro_2");
    EXPECT_EQ(tab("InfoTab")->getState(), tabOpen);
    EXPECT_EQ(text(root->findDescendantByTag("InfoTab", true), "Name"), "[ROUTE_INTRO_2_NAME]");
    VQ::ThreadEventListeners<CityTileDeselected>::trigger({});
    ScreenTest::pump();
    EXPECT_EQ(tab("InfoTab")->getState(), tabHidden);
    EXPECT_EQ(tab("SettingsTab")->getState(), tabClosed);
    EXPECT_EQ(screen->getRouteId(), "");
}

// With no route chosen, opening settings hides collections, and closing it brings collections back
// as closed while the info tab stays hidden, since there is nothing for it to show.
TEST_F(Map, WithoutASelectionTheSettingsLeaveTheInfoTabAlone) {
    screen->toggleSettingsTab();
    EXPECT_EQ(tab("SettingsTab")->getState(), tabOpen);
    EXPECT_EQ(tab("CollectionsTab")->getState(), tabHidden);
    EXPECT_EQ(tab("InfoTab")->getState(), tabHidden);
    screen->toggleSettingsTab();
    EXPECT_EQ(tab("InfoTab")->getState(), tabHidden) << "not brought back as closed";
    EXPECT_EQ(tab("CollectionsTab")->getState(), tabClosed);
}

// Each map screen shows the next waiting screen on its first update only: two updates of the
// fixture's screen count once, and a second map screen counts once more, for two in all.
TEST_F(Map, ShowsTheNextWaitingScreenOnItsFirstFrameOnly) {
    screen->update(0.016);
    screen->update(0.016);
    EXPECT_EQ(fixture.services().waitingScreensShown, 1);
    auto second = std::make_shared<MapScreen>();
    second->build({800, 600});
    second->update(0.016);
    EXPECT_EQ(fixture.services().waitingScreensShown, 2);
}

// Leaving the map hides all three tabs, including the info tab a selection had brought up.
TEST_F(Map, LeavingHidesEveryTab) {
    select("intro", "intro_1");
    VQ::ThreadEventListeners<TransitionOutUI>::trigger({});
    ScreenTest::pump();
    for (const char* t : {"InfoTab", "SettingsTab", "CollectionsTab"})
        EXPECT_EQ(tab(t)->getState(), tabHidden) << t;
}

// ---- Results ----

ShowLevelCompleteScreen endOf(const std::string& story, const std::string& route) {
    // A route's end with only side 0 filled in, 10 turns and 25 steps; every other field keeps its
    // default, and the tests set the ones they need before showing it.
    ShowLevelCompleteScreen e;
    e.storyId = story;
    e.routeId = route;
    SideRouteStats human;
    human.turns = 10;
    human.stepsTaken = 25;
    e.sides[0] = human;
    return e;
}

// `show` builds the results at 800 by 600; constructing the screen alone is enough for the
// unknown-story check below, which never builds it.
class Results : public Screens {
protected:
    std::shared_ptr<LevelCompleteScreen> show(const ShowLevelCompleteScreen& e) {
        auto screen = std::make_shared<LevelCompleteScreen>(e);
        screen->build({800, 600});
        return screen;
    }
};

// Each way of losing has its own title; when more than one is set, time up comes before dying and
// dying before arrest, as the first two cases show, and every loss offers retry and a return to
// the map.
TEST_F(Results, FailuresShowTheirTitleAndRetryOrMap) {
    const struct {
        const char* what;
        bool timeUp;
        bool died, arrested;
        const char* title;
    } cases[] = {{"time", true, true, false, "[ROUTE_TIME_UP]"},
                 {"died", false, true, true, "[ROUTE_DIED]"},
                 {"caught", false, false, true, "[ROUTE_ARRESTED]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = endOf("intro", "intro_1");
        e.timeUp = c.timeUp;
        if (c.died)
            e.sides[0].taken = {1};
        if (c.arrested)
            e.sides[0].arrested = {2};
        auto screen = show(e);
        EXPECT_TRUE(screen->usesFailureLayout());
        EXPECT_EQ(text(screen->getRoot(), "Title"), c.title);
        EXPECT_EQ(text(screen->getRoot(), "LeftButtonLbl"), "[ROUTE_RETRY]");
        EXPECT_EQ(text(screen->getRoot(), "RightButtonLbl"), "[ROUTE_RETURN_TO_MAP]");
    }
    // One finish sound per results screen shown, three cases giving three.
    EXPECT_EQ(fixture.services().soundsPlayed(), (std::vector<std::string>{"finish", "finish", "finish"}));
}

// Both layouts tell the route view where their panel stands, as built and
// again once the window's size has changed, so that it keeps the walker
// beside it.
TEST_F(Results, ThePanelsPlaceIsToldToTheRouteView) {
    // Both the lost and the won layout are checked; the fixture's list of areas is cleared for
    // each so the counts start at zero.
    auto lost = endOf("intro", "intro_1");
    lost.timeUp = true;
    for (const auto& e : {lost, endOf("intro", "intro_1")}) {
        SCOPED_TRACE(e.timeUp ? "out of time" : "won");
        fixture.services().clearAreas.clear();
        auto screen = show(e);
        auto panel = screen->getRoot()->findDescendantByTag("Panel", true);
        // The panel's place on screen as a rectangle of its corners: a panel at (100, 50) sized
        // 600 by 400 gives {100, 50, 700, 450}.
        auto placeOf = [&panel] {
            const VQ::Vec2 at = panel->getAbsolutePosition();
            const VQ::Vec2 size = panel->getSize();
            return VQ::Rect2d{at.x, at.y, at.x + size.x, at.y + size.y};
        };
        ASSERT_EQ(fixture.services().clearAreas.size(), 1u);
        EXPECT_EQ(fixture.services().clearAreas.back(), placeOf());
        // A resize to 1920 by 1080 must send the area again, and the new area must differ from the
        // first, showing the panel was placed anew.
        VQ::ScreenSizeChangedEvent resized;
        resized.width = 1920;
        resized.height = 1080;
        screen->onScreenSizeChanged(resized);
        ASSERT_EQ(fixture.services().clearAreas.size(), 2u);
        EXPECT_EQ(fixture.services().clearAreas.back(), placeOf());
        EXPECT_NE(fixture.services().clearAreas.front(), fixture.services().clearAreas.back()) << "laid out anew";
    }
}

// A first completion compares this run with par: the shove row reads 5 and shows red as worse, the
// total of the four kind rows reads 5, and one turn beats par so the best turns row shows green
// and pulses.
TEST_F(Results, AFirstCompletionComparesWithParAndMarksTheRows) {
    auto e = endOf("intro", "intro_1");
    e.sides[0].turns = 1;
    e.sides[0].jerkCounts = {{JerkKind::Shoved, 1}};
    // Read before the run is recorded, so the result holds par; read after, it would hold this
    // run's own values.
    e.result = fixture.services().player().getRouteResult("intro_1"); // par values before the run
    complete("intro_1", 1, 25, {{JerkKind::Shoved, 1}});
    auto screen = show(e);
    auto root = screen->getRoot();
    EXPECT_FALSE(screen->usesFailureLayout());
    auto shove = root->findDescendantByTag("ShovePane", true);
    EXPECT_EQ(text(shove, "Current"), "5");
    EXPECT_EQ(shove->findDescendantByTag<VQ::Label>("Current")->getTextSettings().colour.g, 0.0f) << "red: worse";
    auto total = root->findDescendantByTag("TotalPane", true);
    EXPECT_EQ(text(total, "Current"), "5") << "the sum of the four kind rows";
    auto turns = root->findDescendantByTag("TurnsPane", true);
    EXPECT_EQ(text(turns, "Current"), "1");
    EXPECT_EQ(text(turns, "Best"), "1");
    // Green and pulsing mean a beaten par only if par is above one turn, so the test stops here
    // when the data would make that check meaningless.
    ASSERT_GT(e.result.turns, 1) << "the par is above one turn";
    {
        EXPECT_EQ(turns->findDescendantByTag<VQ::Label>("Best")->getTextSettings().colour.r, 0.0f) << "green";
        EXPECT_GT(turns->findDescendantByTag("Best", true)->getRunningActionCount(), 0u) << "pulsing";
    }
    EXPECT_EQ(text(root, "NothingCollected"), "[ROUTE_NOTHING_COLLECABLE]") << "intro_1 lists no items";
    EXPECT_EQ(text(root, "LeftButtonLbl"), "[ROUTE_REPLAY]");
    EXPECT_EQ(text(root, "RightButtonLbl"), "[ROUTE_CONTINUE_STORY]");
}

// Under the souvenirs heading stand the souvenirs found this walk, or a line
// saying why there are none: the route has none, or none was found this time.
// Things kept for their use (park_1's step stool, intro_2's energy bar) show
// no icon, so a walk that found only those shows the line as well.
TEST_F(Results, TheSouvenirsHeadingStandsOverIconsOrALineSayingWhyThereAreNone) {
    // Each case gives the route, what the walk collected, the icons expected and the key of the
    // line shown instead of icons, empty when icons show.
    const struct {
        const char* what;
        const char* story;
        const char* route;
        std::vector<std::string> collected;
        size_t icons;
        std::string line; // the key of the line shown in the icons' place; "" for none
    } cases[] = {
        {"park_1, the stool and the pass", "park", "park_1", {"step_stool", "city_pass"}, 1, ""},
        {"park_1, the stool alone", "park", "park_1", {"step_stool"}, 0, "RESULTS_NO_SOUVENIRS"},
        {"park_1, nothing", "park", "park_1", {}, 0, "RESULTS_NO_SOUVENIRS"},
        {"intro_2, the energy bar", "intro", "intro_2", {"energy_bar"}, 0, "ROUTE_NOTHING_COLLECABLE"},
        {"intro_2, nothing", "intro", "intro_2", {}, 0, "ROUTE_NOTHING_COLLECABLE"},
        {"intro_1, nothing", "intro", "intro_1", {}, 0, "ROUTE_NOTHING_COLLECABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = endOf(c.story, c.route);
        // Marked as replayed so the right button leads back to the map rather than on through the
        // story.
        e.completedBefore = true;
        e.sides[0].collected = c.collected;
        auto screen = show(e);
        auto root = screen->getRoot();
        auto view = root->findDescendantByTag<VQ::UITable>("CollectedView");
        EXPECT_EQ(view->getCellCount(), c.icons);
        EXPECT_EQ(view->isVisible(), c.icons > 0);
        EXPECT_EQ(root->findDescendantByTag("NothingCollected", true)->isVisible(), !c.line.empty());
        if (!c.line.empty()) {
            EXPECT_EQ(text(root, "NothingCollected"), "[" + c.line + "]");
        }
        EXPECT_EQ(text(root, "RightButtonLbl"), "[ROUTE_RETURN_TO_MAP]") << "replayed";
    }
}

// An unknown story stops the program as the screen is constructed, before any build; an unknown
// item among the collected ones stops it while the screen is built, naming that item.
TEST_F(Results, AnUnknownStoryOrCollectedItemStopsTheProgram) {
    EXPECT_DEATH(std::make_shared<LevelCompleteScreen>(endOf("no_such_story", "intro_1")),
                 "RouteLibrary: invalid story 'no_such_story'");
    auto e = endOf("park", "park_1");
    e.sides[0].collected = {"city_pass", "no_such_item"};
    EXPECT_DEATH(show(e), "PieceLibrary: invalid item 'no_such_item'");
}

// Retry after a loss restarts the same route without its intro cutscene and pops the results
// screen under the name LevelCompete.
TEST_F(Results, RetryRestartsWithoutTheIntroAndLeaves) {
    Heard<TransitionToRoute> routes;
    auto e = endOf("intro", "intro_1");
    e.timeUp = true;
    auto screen = show(e);
    ScreenTest::click(screen->getRoot(), screen->getRoot()->findDescendantByTag("LeftButton", true));
    ScreenTest::pump();
    ASSERT_EQ(routes.events.size(), 1u);
    EXPECT_EQ(routes.events[0].routeId, "intro_1");
    EXPECT_TRUE(routes.events[0].skipCutscene);
    EXPECT_EQ(fixture.services().popped(), std::vector<std::string>{"LevelCompete"});
}

TEST_F(Results, KeepGoingLeadsToTheStorysNextRouteWithItsIntro) {
    Heard<TransitionToRoute> routes;
    // The win is recorded first, as the player's progress would hold it, so the story's next route
    // is chosen as the one to go on to.
    complete("intro_1", 10, 25);
    auto screen = show(endOf("intro", "intro_1"));
    ScreenTest::click(screen->getRoot(), screen->getRoot()->findDescendantByTag("RightButton", true));
    ScreenTest::pump();
    ASSERT_EQ(routes.events.size(), 1u);
    EXPECT_EQ(routes.events[0].routeId, "intro_2");
    EXPECT_FALSE(routes.events[0].skipCutscene);
}

// With both routes of the story done, going on returns to the map without focusing a tile and
// queues the story's completion with the stories it unlocked; the vector of new ids arrives as a
// set.
TEST_F(Results, FinishingTheStoryQueuesItsCompletion) {
    Heard<ShowStoryComplete> stories;
    Heard<TransitionToMap> maps;
    complete("intro_1", 10, 25);
    complete("intro_2", 10, 25);
    auto e = endOf("intro", "intro_2");
    e.storyComplete = true;
    e.newStoryIds = {"park"};
    auto screen = show(e);
    ScreenTest::click(screen->getRoot(), screen->getRoot()->findDescendantByTag("RightButton", true));
    ScreenTest::pump();
    ASSERT_EQ(maps.events.size(), 1u);
    EXPECT_TRUE(maps.events[0].skipTileFocus) << "no open route left in the story";
    ASSERT_EQ(stories.events.size(), 1u);
    EXPECT_EQ(stories.events[0].storyId, "intro");
    EXPECT_EQ(stories.events[0].unlockedStoryIds, std::set<std::string>{"park"});
}

// Back to the map from the results, after a loss or a replay: the map
// opens focused on the route's story.
TEST_F(Results, ReturnToTheMapFocusesTheStory) {
    // Both a loss and a replay label the right button as a return to the map; the number popped
    // before is kept so exactly one more pop, of the results, can be checked.
    const struct {
        const char* what;
        bool timeUp, completedBefore;
    } cases[] = {{"lost", true, false}, {"replayed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heard<TransitionToMap> maps;
        Heard<TransitionToRoute> routes;
        auto e = endOf("intro", "intro_1");
        e.timeUp = c.timeUp;
        e.completedBefore = c.completedBefore;
        auto screen = show(e);
        ASSERT_EQ(text(screen->getRoot(), "RightButtonLbl"), "[ROUTE_RETURN_TO_MAP]");
        const std::size_t popped = fixture.services().popped().size();
        ScreenTest::click(screen->getRoot(), screen->getRoot()->findDescendantByTag("RightButton", true));
        ScreenTest::pump();
        ASSERT_EQ(maps.events.size(), 1u);
        EXPECT_FALSE(maps.events[0].skipTileFocus);
        EXPECT_EQ(maps.events[0].storyId, "intro");
        EXPECT_EQ(maps.events[0].routeId, "");
        EXPECT_TRUE(routes.events.empty());
        ASSERT_EQ(fixture.services().popped().size(), popped + 1);
        EXPECT_EQ(fixture.services().popped().back(), "LevelCompete");
    }
}

// With two routes of the story open after this one, going on returns to the
// map focused on the story instead of choosing one of them.
TEST_F(Results, KeepGoingWithTwoOpenRoutesReturnsToTheStoryOnTheMap) {
    // The shipped stories, but intro_2 waits for nothing and park_1 joins
    // the introduction: finishing intro_1 leaves both open.
    std::ofstream(std::filesystem::path(VQ::preferencesFolder) / "xml" / "stories.xml")
        << "<Stories>"
           "<StoryRoute Id=\"intro_1\" HexMesh=\"city_tile_street\" HexCoord=\"(1,0)\"/>"
           "<StoryRoute Id=\"intro_2\" HexMesh=\"city_tile_crossing\" HexCoord=\"(1,1)\"/>"
           "<StoryRoute Id=\"park_1\" HexMesh=\"city_tile_park\" HexCoord=\"(-1,0)\"/>"
           "<Story Id=\"intro\" HexCoord=\"(2,2)\" HexMesh=\"city_story_home\" Name=\"STORY_INTRO_NAME\" "
           "Description=\"STORY_INTRO_DESC\"><Route ID=\"intro_1\"/><Route ID=\"intro_2\"/>"
           "<Route ID=\"park_1\"/></Story>"
           "</Stories>";
    // Loaded again after the altered stories file is written, so the route library reads three
    // routes for the introduction.
    fixture.loadShippedLibraries();
    // Guards that the altered file was the one read; with the shipped data the checks below would
    // test something else.
    ASSERT_EQ(fixture.services().routes().getStory("intro").routes.size(), 3u);
    Heard<TransitionToMap> maps;
    Heard<TransitionToRoute> routes;
    complete("intro_1", 10, 25);
    auto screen = show(endOf("intro", "intro_1"));
    ASSERT_EQ(text(screen->getRoot(), "RightButtonLbl"), "[ROUTE_CONTINUE_STORY]");
    ScreenTest::click(screen->getRoot(), screen->getRoot()->findDescendantByTag("RightButton", true));
    ScreenTest::pump();
    EXPECT_TRUE(routes.events.empty()) << "no route is chosen for the player";
    ASSERT_EQ(maps.events.size(), 1u);
    EXPECT_FALSE(maps.events[0].skipTileFocus);
    EXPECT_EQ(maps.events[0].storyId, "intro");
    // The map focuses the story on the route just finished, leaving the choice of the next one to
    // the player.
    EXPECT_EQ(maps.events[0].routeId, "intro_1");
    EXPECT_EQ(fixture.services().popped(), std::vector<std::string>{"LevelCompete"});
}

// A route played to its end by the rules: the turn it was won in counts,
// on the results and in the best result kept.
TEST_F(Results, AWonRouteCountsTheTurnItWasWonIn) {
    // Each case plays a route by script through the rules to its end and gives the turn count its
    // win must show.
    const struct {
        const char* routeId;
        const char* storyId;
        const char* script;
        std::int32_t turns;
    } cases[] = {
        {"park_2", "park", R"(
            run                      # six steps in the first turn
            swipe 7 0 west
            swipe 6 0 west
            swipe 5 0 west
            swipe 4 0 southwest
            swipe 3 1 southwest
            swipe 3 2 west           # the goal
            expect event level-complete park_2
         )", 1},
        {"intro_1", "intro", R"(
            tap 3 0                  # three steps round the kiosk
            until-turn human
            tap 5 1                  # the goal, in the second turn
            expect event level-complete intro_1
         )", 2},
    };
    // The fixture's own progress, put back after each case since the screen reads whichever
    // progress the services hold.
    const std::shared_ptr<Player> ownProgress = fixture.services().playerProgress;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routeId);
        RouteTest::ReplayHarness replay;
        replay.startRoute(c.routeId);
        // The script must run to the end, and the route must end in exactly one level-complete
        // event.
        ASSERT_TRUE(replay.runScript(c.script));
        ASSERT_EQ(replay.levelComplete().size(), 1u);
        const ShowLevelCompleteScreen& e = replay.levelComplete()[0];
        EXPECT_EQ(e.sides.at(0).turns, c.turns);
        // The best result kept, in the progress and in its file.
        EXPECT_EQ(replay.player().getRouteResult(c.routeId).turns, c.turns);
        // A fresh Player loaded from file shows the best result was saved, not only kept in
        // memory.
        Player reloaded;
        reloaded.setRouteLibrary(replay.world().routes);
        reloaded.load();
        EXPECT_EQ(reloaded.getRouteResult(c.routeId).turns, c.turns);
        // The results, read against the progress the play recorded in.
        fixture.services().playerProgress = replay.world().player;
        auto screen = show(e);
        ASSERT_FALSE(screen->usesFailureLayout());
        auto turns = screen->getRoot()->findDescendantByTag("TurnsPane", true);
        EXPECT_EQ(text(turns, "Current"), std::to_string(c.turns));
        EXPECT_EQ(text(turns, "Best"), std::to_string(c.turns));
        fixture.services().playerProgress = ownProgress;
    }
}

// ---- Pop-ups ----

TEST_F(Screens, CollectedItemNamesTheItemAndClosesWithItsButton) {
    // The pop-up holds the pause lock: once the test drops its own handle, the weak pointer stays
    // alive only through the screen, and expires once the closed screen is released.
    auto lock = std::make_shared<PlayerPauseLock>();
    std::weak_ptr<PlayerPauseLock> held = lock;
    auto screen = std::make_shared<CollectedItemScreen>("city_pass", lock);
    lock.reset();
    screen->build({800, 600});
    auto root = screen->getRoot();
    EXPECT_EQ(text(root, "Name"), "[ITEM_CITY_PASS_NAME]");
    EXPECT_TRUE(root->findDescendantByTag<VQ::Image>("Icon")->getTexture());
    // The message box is sized to the item's name plus 10.
    EXPECT_FLOAT_EQ(root->findDescendantByTag("MessageBox", true)->getSize().x,
                    root->findDescendantByTag("Name", true)->getSize().x + 10);
    EXPECT_FALSE(held.expired()) << "the route waits while the pop-up is up";
    ScreenTest::click(root, root->findDescendantByTag("CentreButton", true));
    EXPECT_EQ(fixture.services().popped(), std::vector<std::string>{"CollectedItem"});
    screen.reset();
    EXPECT_TRUE(held.expired()) << "closing releases the route";
}

// Each ability gives its title and a tint of the icon's green; the capitalised "Run" matches no
// ability, so it shows an empty title and an untinted icon.
TEST_F(Screens, AbilitiesShowTheirIconTintAndTexts) {
    const struct {
        const char* data;
        const char* title;
        float green;
    } cases[] = {{"shove_police", "[SHOVE_POLICE_TITLE]", 0.75f}, {"slip", "[SLIP_UNLOCK_TITLE]", 0.75f},
                 {"run", "[RUN_UNLOCK_TITLE]", 1.0f}, {"Run", "", 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        auto screen = std::make_shared<AbilityUnlockedScreen>(c.data, nullptr);
        screen->build({800, 600});
        auto root = screen->getRoot();
        EXPECT_EQ(text(root, "Name"), c.title);
        EXPECT_FLOAT_EQ(root->findDescendantByTag<VQ::Image>("Icon")->getColour().g, c.green);
        EXPECT_EQ(text(root, "CentreButtonLbl"), "[UI_OK]");
        auto box = root->findDescendantByTag("MessageBox", true);
        auto button = box->findDescendantByTag("CentreButton", true);
        auto description = box->findDescendantByTag("Description", true);
        // The box's height is built from the button, the description and fixed spacing of 8 and
        // 79.
        EXPECT_FLOAT_EQ(box->getSize().y, button->getSize().y + 8 + 79 + description->getSize().y);
    }
}

// Running, shoving and slipping each take one energy, and none is offered
// without it: the pop-up that teaches one says so.
TEST_F(Screens, APopUpOfAnAbilityThatSpendsEnergySaysSo) {
    // Reads the shipped strings in enCA and checks that the pop-up text of each ability spending
    // energy mentions energy, printing the key and text when it does not.
    VQ::LocalisationLibrary texts;
    texts.load("xml/strings.xml");
    texts.setLanguage("enCA");
    for (const char* ability : {"run", "shove", "shove_police", "slip"}) {
        const std::string key = abilityLook(ability).textKey;
        const std::string said = texts.getString(key);
        EXPECT_TRUE(said.find("energy") != std::string::npos) << ability << " (" << key << "): \"" << said << "\"";
    }
}

// A route whose start brings up a pop-up beside the tip about a piece that
// arrests the walker: the pop-up tells the whole rule too, in a player's
// words (it is the longer read, shown once).
TEST_F(Screens, APopUpAtTheStartOfARouteWithAnArrestingPieceSaysHowItArrests) {
    // Over every shipped route that has a piece which arrests the walker, each pop-up raised at
    // the start must state every part of each arrest rule; the count guards against a pass in
    // which no such pop-up was found.
    VQ::LocalisationLibrary texts;
    texts.load("xml/strings.xml");
    texts.setLanguage("enCA");
    int popUps = 0;
    for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
        const auto rules = RouteTest::arrestRulesOf(route, fixture.services().pieces());
        if (rules.empty())
            continue;
        SCOPED_TRACE(routeId);
        for (const RouteLayoutTrigger& trigger : route.triggers) {
            if (trigger.type != TriggerType::Start)
                continue;
            for (const TriggerEffect& effect : trigger.effects) {
                if (effect.screenId != "AbilityUnlocked")
                    continue;
                const std::string key = abilityLook(effect.screenData).textKey;
                // A pop-up of an ability with no text key could not teach the rule, so the route
                // is stopped here.
                ASSERT_FALSE(key.empty()) << effect.screenData;
                for (const auto& rule : rules)
                    for (const std::string& missing : RouteTest::whatTheLessonMisses(texts.getString(key), rule))
                        ADD_FAILURE() << key << " lacks " << missing;
                ++popUps;
            }
        }
    }
    EXPECT_GT(popUps, 0) << "a shipped route opens with a pop-up about its officer";
}

// ---- Story complete, about, screen ----

TEST_F(Screens, StoryCompleteSaysWhetherStoriesWereUnlocked) {
    // With no stories unlocked the screen replaces the text with the no-stories key; with some
    // unlocked the layout's own text stays; its centre button pops it.
    auto none = std::make_shared<StoryComplete>("intro", std::set<std::string>{});
    none->build({800, 600});
    EXPECT_EQ(text(none->getRoot(), "Unlocked"), "[STORY_NOSTORIES_UNLOCKED]");
    auto some = std::make_shared<StoryComplete>("intro", std::set<std::string>{"park"});
    some->build({800, 600});
    EXPECT_NE(text(some->getRoot(), "Unlocked"), "[STORY_NOSTORIES_UNLOCKED]") << "the layout's own text";
    ScreenTest::click(some->getRoot(), some->getRoot()->findDescendantByTag("CentreButton", true));
    EXPECT_EQ(fixture.services().popped(), std::vector<std::string>{"StoryComplete"});
}

// The about page blocks input below it; a click inside its box keeps it, a click at (5, 5),
// outside, asks the screen flow to close the page named About.
TEST_F(Screens, AboutShowsTheVersionAndClosesOnAClickOutsideItsBox) {
    Heard<TransitionOutScreen> outs;
    auto about = std::make_shared<AboutScreen>();
    about->build({800, 600});
    auto root = about->getRoot();
    EXPECT_TRUE(about->blocksInput());
    EXPECT_EQ(text(root, "Version"), "0.1.0");
    ScreenTest::click(root, root->findDescendantByTag("MessageBox", true));
    ScreenTest::pump();
    EXPECT_TRUE(outs.events.empty()) << "a click inside keeps it";
    ScreenTest::clickAt(root, {5, 5});
    ScreenTest::pump();
    ASSERT_EQ(outs.events.size(), 1u);
    EXPECT_EQ(outs.events[0].screenName, "About");
}

// Escape closes each box as its own button or a click outside it does: the
// pop-ups leave the stack, the about page and the screen settings ask the
// screen flow to close them.
TEST_F(Screens, EscapeClosesEachBoxAsItsOwnCloseDoes) {
    // Each case names the screen, how to make it, and where Escape must lead: a pop from the
    // services, or a request to the screen flow to close the named screen.
    const struct {
        const char* name;
        std::function<std::shared_ptr<VQ::UIController>()> make;
        const char* popped;    // asked of the services, or
        const char* askedOut;  // asked of the screen flow
    } cases[] = {
        {"CollectedItem", [] { return std::make_shared<CollectedItemScreen>("city_pass", nullptr); },
         "CollectedItem", nullptr},
        {"AbilityUnlocked", [] { return std::make_shared<AbilityUnlockedScreen>("run", nullptr); }, "AbilityUnlocked",
         nullptr},
        {"StoryComplete", [] { return std::make_shared<StoryComplete>("intro", std::set<std::string>{}); },
         "StoryComplete", nullptr},
        {"About", [] { return std::make_shared<AboutScreen>(); }, nullptr, "About"},
        {"Screen", [] { return std::make_shared<ScreenScreen>(); }, nullptr, "Screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Heard<TransitionOutScreen> outs;
        const auto poppedBefore = fixture.services().popped().size();
        auto screen = c.make();
        screen->build({800, 600});
        // Gives null if the screen does not close on Escape, which would fail the case.
        auto* box = dynamic_cast<ClosesOnEscape*>(screen.get());
        ASSERT_NE(box, nullptr) << "Escape closes it";
        box->closeOnEscape();
        ScreenTest::pump();
        const auto popped = fixture.services().popped();
        if (c.popped) {
            ASSERT_EQ(popped.size(), poppedBefore + 1);
            EXPECT_EQ(popped.back(), c.popped);
            EXPECT_TRUE(outs.events.empty());
        } else {
            EXPECT_EQ(popped.size(), poppedBefore);
            ASSERT_EQ(outs.events.size(), 1u);
            EXPECT_EQ(outs.events[0].screenName, c.askedOut);
        }
    }
}

// The full-screen state and its request are process-wide, so both are set to false first and the
// request cleared at the end for the tests that follow.
TEST_F(Screens, TheScreenToggleFlipsFullScreenAndRelabels) {
    VQ::fullScreen.store(false);
    VQ::fullScreenChangeRequested.store(false);
    auto screen = std::make_shared<ScreenScreen>();
    screen->build({800, 600});
    auto root = screen->getRoot();
    auto toggle = root->findDescendantByTag("FullScreen", true);
    EXPECT_EQ(text(toggle, "Label"), "[SCREEN_FULLSCREEN_OFF]");
    ScreenTest::click(root, toggle);
    EXPECT_TRUE(VQ::fullScreen.load());
    // Reads the request and clears it in one step, so the second click is checked from a clean
    // request.
    EXPECT_TRUE(VQ::fullScreenChangeRequested.exchange(false));
    EXPECT_EQ(text(toggle, "Label"), "[SCREEN_FULLSCREEN_ON]");
    ScreenTest::click(root, toggle);
    EXPECT_FALSE(VQ::fullScreen.load());
    EXPECT_EQ(text(toggle, "Label"), "[SCREEN_FULLSCREEN_OFF]");
    VQ::fullScreenChangeRequested.store(false);
}

// The about and screen-settings pages close on a release of the left button
// outside their box; a release of any other button there changes nothing.
TEST_F(Screens, AboutAndScreenPagesHeedOnlyTheLeftButton) {
    // Both pages are built and released on in turn, each with its own listener so their events are
    // counted apart.
    std::vector<std::pair<std::string, std::shared_ptr<VQ::UIController>>> pages{
        {"About", std::make_shared<AboutScreen>()}, {"Screen", std::make_shared<ScreenScreen>()}};
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        Heard<TransitionOutScreen> outs;
        page->build({800, 600});
        auto root = page->getRoot();
        // Guards that (5, 5) lies outside the box, so every release below falls outside it.
        ASSERT_FALSE(root->findDescendantByTag("MessageBox", true)->containsPoint(5, 5));
        // A mouse press and release at (5, 5) with the given button, handled by the root before it
        // begins and ends, then pumped.
        auto release = [&](int button) {
            auto input = std::make_shared<VQ::MouseInput>(button, VQ::Vec2{5, 5});
            input->setPosition(5, 5);
            root->handleInput(*input);
            input->notifyBegan();
            input->notifyEnded();
            ScreenTest::pump();
        };
        // Buttons 1 and 2 change nothing; button 0, the left button, closes the page under its own
        // name.
        for (int button : {1, 2}) {
            release(button);
            EXPECT_TRUE(outs.events.empty()) << "button " << button;
        }
        release(0);
        ASSERT_EQ(outs.events.size(), 1u);
        EXPECT_EQ(outs.events[0].screenName, name);
    }
}

// ---- Missing layouts ----

TEST(ScreensDeathTest, AScreenWhoseLayoutIsMissingStopsTheProgramNamingTheFile) {
    // A fresh process for each case: the layouts read so far stay cached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The assets folder is an empty directory, so every layout read finds no file; each case runs
    // in a fresh process so a layout cached by an earlier case cannot hide the missing file.
    ScreenTest::ScreenFixture fixture;
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "vq_screens_no_assets";
    std::filesystem::create_directories(empty);
    VQ::assetsFolder = empty.string();
    // The screens are made through the factory, as the game makes them, so each maker's layout
    // path is the one checked.
    ScreensShellFactory factory(std::make_shared<GameShellFactory>());
    ShowLevelCompleteScreen end = endOf("intro", "intro_1");
    const struct {
        const char* layout;
        std::function<void()> make;
    } cases[] = {
        {"xml/ui/loading.xml", [&] { factory.makeLoadingScreen(); }},
        {"xml/ui/confirm.xml", [&] { factory.makeConfirmation(ShowConfirmation{}); }},
        {"xml/ui/message.xml", [&] { factory.makeMessage("HELLO", {}, 3.0); }},
        {"xml/ui/hud.xml", [&] { factory.makeHUD(); }},
        {"xml/ui/map.xml", [&] { factory.makeMapScreen(); }},
        {"xml/ui/level_complete.xml", [&] { factory.makeLevelComplete(end); }},
        {"xml/ui/story_complete.xml", [&] { factory.makeStoryComplete(ShowStoryComplete{"intro", {}}); }},
        {"xml/ui/collected.xml", [&] { factory.makeCollectedItem("city_pass", nullptr); }},
        {"xml/ui/ability_unlocked.xml", [&] { factory.makeAbilityUnlocked("run", nullptr); }},
        {"xml/ui/about.xml", [&] { factory.makeAbout(); }},
        {"xml/ui/screen.xml", [&] { factory.makeScreenSettings(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // The message is matched as a regular expression, so its final dot is escaped.
        EXPECT_DEATH(c.make(), std::string("XML file ") + c.layout + " has no root\\.");
    }
}

} // namespace
