// Every button of every shipped screen takes a press anywhere on the face it
// draws (its edge and face pictures, which the layouts let reach beyond a
// button sized to its caption), at the smallest window, a common one and a
// wide full screen: what looks like a button is the button to its edge.
#include "ScreenTestSupport.h"

#include "engine/app/WindowSettings.h"
#include "engine/core/Input.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UIController.h"
#include "game/data/GameEvents.h"
#include "game/screens/HUD.h"
#include "game/screens/InfoScreens.h"
#include "game/screens/LevelCompleteScreen.h"
#include "game/screens/MapScreen.h"
#include "game/screens/PopupScreens.h"
#include "game/shell/ShellScreens.h"
#include "game/world/RouteEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Game;

// The two kinds are tested one by one, so an element of either kind counts as a button.
bool isButton(VQ::UIElement& e) {
    return dynamic_cast<VQ::Button*>(&e) || dynamic_cast<VQ::ToggleButton*>(&e);
}

// A picture (an image, a sliced image, a shape ...), by what it says of its
// own middle.
bool isPicture(VQ::UIElement& e) {
    // Elements with no area are left out. An element counts as a picture only when it says it
    // shows a picture at its own middle.
    const VQ::Vec2 size = e.getSize();
    return size.x > 0 && size.y > 0 && e.showsPictureAt(e.getAbsolutePosition() + size * 0.5f);
}

// Shown when it and every element up to `top` are.
bool shownUpTo(const std::shared_ptr<VQ::UIElement>& e, const VQ::UIElement* top) {
    // Walks from e up through its parents. With top null it goes to the root, so the whole chain
    // up must be visible.
    for (auto at = e; at; at = at->getParent()) {
        if (!at->isVisible())
            return false;
        if (at.get() == top)
            return true;
    }
    return true;
}

// Whether a clipping element above `e` hides the point.
bool clippedAway(const std::shared_ptr<VQ::UIElement>& e, VQ::Vec2 p) {
    // Starts at the parent, so the element's own clipping is not counted.
    for (auto up = e->getParent(); up; up = up->getParent()) {
        if (up->clipsChildren() && !up->containsPoint(p.x, p.y))
            return true;
    }
    return false;
}

// Depth-first, and it tests e itself before its children.
void collect(const std::shared_ptr<VQ::UIElement>& e, bool (*test)(VQ::UIElement&),
             std::vector<std::shared_ptr<VQ::UIElement>>& out) {
    if (test(*e))
        out.push_back(e);
    for (const auto& child : e->getChildren())
        collect(child, test, out);
}

// The pictures a button shows: its edge, its face in the present state.
std::vector<std::shared_ptr<VQ::UIElement>> facePictures(const std::shared_ptr<VQ::UIElement>& button) {
    std::vector<std::shared_ptr<VQ::UIElement>> all, shown;
    // Collects every picture under the button, the button itself included.
    collect(button, isPicture, all);
    for (const auto& picture : all) {
        // The button is left out, and so is any picture hidden between it and the button, such as
        // the face of a state not shown now.
        if (picture != button && shownUpTo(picture, button.get()))
            shown.push_back(picture);
    }
    return shown;
}

struct ScreenCase {
    const char* name;
    std::function<std::shared_ptr<VQ::UIController>(ScreenTest::ScreenFixture&)> make;
    // Opens the tab or brings up what the case shows, after the build.
    std::function<void(VQ::UIController&)> show;
};

// A win is park_1 and a loss is intro_2 with taken set to {4}. Only sides[0] is filled; both carry
// turns, steps and one collected item.
ShowLevelCompleteScreen routeEnd(bool won) {
    ShowLevelCompleteScreen e;
    e.storyId = won ? "park" : "intro";
    e.routeId = won ? "park_1" : "intro_2";
    SideRouteStats human;
    human.turns = 7;
    human.stepsTaken = 21;
    if (!won)
        human.taken = {4};
    human.collected = {"city_pass"};
    e.sides[0] = human;
    return e;
}

std::vector<ScreenCase> screenCases() {
    auto hud = [](ScreenTest::ScreenFixture&) { return std::make_shared<HUD>(); };
    auto map = [](ScreenTest::ScreenFixture&) { return std::make_shared<MapScreen>(); };
    auto onHUD = [](void (HUD::*open)()) {
        // StartPlay is pumped first so the HUD has handled it before the run button is shown. A
        // null open leaves the HUD on its controls.
        return [open](VQ::UIController& screen) {
            VQ::ThreadEventListeners<StartPlay>::trigger({});
            ScreenTest::pump();
            auto& h = dynamic_cast<HUD&>(screen);
            h.showRunButton();
            if (open)
                (h.*open)();
        };
    };
    auto onMap = [](void (MapScreen::*open)()) {
        return [open](VQ::UIController& screen) {
            // Selects park_1 on the map and pumps it through before opening a tab. open must not
            // be null here.
            VQ::ThreadEventListeners<CityTileSelected>::trigger({"park", "park_1"});
            ScreenTest::pump();
            (dynamic_cast<MapScreen&>(screen).*open)();
        };
    };
    auto nothing = [](VQ::UIController&) {};
    return {
        {"HUD, controls", hud, onHUD(nullptr)},
        {"HUD, settings", hud, onHUD(&HUD::toggleSettingsTab)},
        {"HUD, map", hud, onHUD(&HUD::toggleMapTab)},
        {"HUD, collections", hud, onHUD(&HUD::toggleCollectionsTab)},
        {"map, info", map, onMap(&MapScreen::toggleInfoTab)},
        {"map, settings", map, onMap(&MapScreen::toggleSettingsTab)},
        {"map, collections", map, onMap(&MapScreen::toggleCollectionsTab)},
        {"results of a win", [](auto&) { return std::make_shared<LevelCompleteScreen>(routeEnd(true)); }, nothing},
        {"results of a loss", [](auto&) { return std::make_shared<LevelCompleteScreen>(routeEnd(false)); }, nothing},
        {"story complete",
         [](auto&) { return std::make_shared<StoryComplete>("intro", std::set<std::string>{"park"}); }, nothing},
        {"souvenir found", [](auto&) { return std::make_shared<CollectedItemScreen>("city_pass", nullptr); },
         nothing},
        {"ability unlocked", [](auto&) { return std::make_shared<AbilityUnlockedScreen>("run", nullptr); }, nothing},
        {"screen settings", [](auto&) { return std::make_shared<ScreenScreen>(); }, nothing},
        {"a question",
         [](auto&) {
             return std::make_shared<ConfirmationScreen>(
                 ShowConfirmation{"UI_CONFIRM_EXIT", "UI_OK", "UI_CANCEL", {}, {}});
         },
         nothing},
    };
}

const VQ::Vec2 windowSizes[] = {
    {VQ::smallestWindowWidth, VQ::smallestWindowHeight}, {800, 600}, {1920, 1080}};

TEST(ButtonFaces, EveryButtonTakesAPressAnywhereOnTheFaceItDraws) {
    for (const VQ::Vec2 window : windowSizes) {
        for (const ScreenCase& c : screenCases()) {
            std::ostringstream name;
            name << c.name << " at " << window.x << " x " << window.y;
            SCOPED_TRACE(name.str());
            // Each case gets a fresh fixture with the shipped libraries and texts, at this window
            // size.
            ScreenTest::ScreenFixture fixture;
            fixture.loadShippedLibraries();
            fixture.services().screen = window;
            ScreenTest::ShippedTexts texts;
            fixture.services().gameTexts = true;
            auto screen = c.make(fixture);
            // Built before show, so the tabs that show opens already exist.
            screen->build(window);
            c.show(*screen);
            auto root = screen->getRoot();
            // Tabs slide and pop-ups grow into place.
            for (int frame = 0; frame < 60; ++frame)
                root->updateTree(0.05);

            std::vector<std::shared_ptr<VQ::UIElement>> buttons;
            collect(root, isButton, buttons);
            int checked = 0;
            for (const auto& button : buttons) {
                // A button hidden anywhere up to the root is skipped, along with all its faces.
                if (!shownUpTo(button, nullptr))
                    continue;
                const auto pictures = facePictures(button);
                for (const auto& picture : pictures) {
                    const VQ::Vec2 at = picture->getAbsolutePosition();
                    const VQ::Vec2 size = picture->getSize();
                    // The corners, the middles of the sides and the middle,
                    // half a unit in from the face's edge.
                    for (const float fx : {0.0f, 0.5f, 1.0f}) {
                        for (const float fy : {0.0f, 0.5f, 1.0f}) {
                            // Nine points over the face, half a unit inside each edge. For a face
                            // at x = 10 with width 40, fx 0, 0.5 and 1 give x = 10.5, 30 and 49.5.
                            const VQ::Vec2 p{at.x + 0.5f + (size.x - 1.0f) * fx, at.y + 0.5f + (size.y - 1.0f) * fy};
                            // Points outside the window, or hidden by a clipping parent, are ones
                            // a player cannot press, so they are not checked.
                            if (p.x < 0 || p.y < 0 || p.x >= window.x || p.y >= window.y || clippedAway(picture, p))
                                continue;
                            auto press = std::make_shared<VQ::MouseInput>(0, p);
                            press->setPosition(p.x, p.y);
                            // The press is sent to the root, so any element of the tree may take
                            // it.
                            root->handleInput(*press);
                            bool taken = false;
                            std::string others;
                            // Owners that are not UI elements are passed over. Any button other
                            // than this one that also takes the press is listed by its tag.
                            for (const auto& owner : press->getActiveOwners()) {
                                auto* element = dynamic_cast<VQ::UIElement*>(owner.get());
                                if (element == button.get())
                                    taken = true;
                                else if (element && isButton(*element))
                                    others += " " + element->getTag();
                            }
                            EXPECT_TRUE(taken) << button->getTag() << " at (" << p.x << ", " << p.y << "), on its "
                                               << picture->getTag();
                            EXPECT_EQ(others, "") << "also taken at (" << p.x << ", " << p.y << "), on the "
                                                  << picture->getTag() << " of " << button->getTag();
                            ++checked;
                        }
                    }
                }
            }
            // Stops a case from passing with no point checked at all.
            EXPECT_GT(checked, 0) << "no button face was shown";
        }
    }
}

} // namespace
