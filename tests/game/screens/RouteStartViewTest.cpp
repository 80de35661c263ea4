// What a new player sees as each shipped story route's play starts, in the
// smallest window (800 x 600): the camera at rest over the route's last
// intro point, the HUD in play, and the tips that play's start shows. The
// walker and its goal stand in the open, clear of the HUD, and each tip
// stands inside the window where it was put (not pulled in from an edge),
// clear of the walker and of the HUD.
#include "ScreenTestSupport.h"

#include "engine/core/LocalisationLibrary.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/XMLFile.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/ui/Image.h"
#include "game/data/GameEvents.h"
#include "game/screens/HUD.h"
#include "game/screens/RouteOverlays.h"
#include "game/shell/GridCamera.h"
#include "game/world/HexGrid.h"
#include "game/world/RouteEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>

namespace {

using namespace Game;

constexpr float Width = 800.0f;
constexpr float Height = 600.0f;
// The walker's figure, in world units around its cell's centre.
constexpr float WalkerHalfWidth = 0.25f;
constexpr float WalkerHeight = 0.8f;
// A goal counts as shown when its cell's middle half is in the open.
constexpr float GoalHalfWidth = 0.2f;

// Screen rectangles in UI units, y up from the bottom.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool inside(const Rect& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
}

Rect rectOf(const std::shared_ptr<VQ::UIElement>& e) {
    const VQ::Vec2 p = e->getAbsolutePosition();
    const VQ::Vec2 s = e->getSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// The pictures the HUD shows: every image drawn (itself and its holders
// visible), below the element.
void collectDrawn(const std::shared_ptr<VQ::UIElement>& element, std::vector<std::pair<std::string, Rect>>& out) {
    if (!element->isVisible())
        return;
    if (std::dynamic_pointer_cast<VQ::Image>(element)) {
        const Rect r = rectOf(element);
        if (r.x1 > r.x0 && r.y1 > r.y0)
            out.emplace_back(element->getTag(), r);
    }
    for (const auto& child : element->getChildren())
        collectDrawn(child, out);
}

class RouteStartView : public testing::Test {
protected:
    void SetUp() override {
        fixture.loadShippedLibraries();
        // The shipped texts, so that tips measure as they show.
        VQ::LocalisationLibrary texts;
        texts.load("xml/strings.xml");
        texts.setLanguage("enCA");
        auto strings = VQ::XMLFile::load("xml/strings.xml");
        ASSERT_TRUE(strings);
        for (const auto& s : strings->getChildren("String")) {
            const std::string id = s->getStringAttribute("Id");
            fixture.services().texts[id] = texts.getString(id);
        }
        fixture.services().screen = {Width, Height};
        VQ::setLocalRenderThread();
        camera = std::make_shared<GridCamera>([] { return ScreenMetrics{800, 600, 1.0f}; });
        play = std::make_shared<PlayCameraController>();
        camera->setController(play);
        fixture.services().projection = [this](const VQ::Vec3& p) { return project(p); };
    }
    void TearDown() override { VQ::runLocalRenderQueue(); }

    // As the route view projects: y up from the window's bottom.
    VQ::Vec2 project(const VQ::Vec3& p) const {
        const VQ::Mat4 m = camera->getProjection() * camera->getView();
        const VQ::Vec4 c = m * VQ::Vec4{p.x, p.y, p.z, 1.0f};
        return {(c.x / c.w + 1.0f) * 0.5f * Width, (c.y / c.w + 1.0f) * 0.5f * Height};
    }
    // The screen rectangle round a box about a cell's centre.
    Rect boxAt(HexCoord cell, float halfWidth, float height) const {
        const VQ::Vec3 c = HexGrid::coordToPoint(cell, false);
        Rect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        for (float dx : {-halfWidth, halfWidth})
            for (float dy : {-halfWidth, halfWidth})
                for (float z : {0.0f, height}) {
                    const VQ::Vec2 s = project({c.x + dx, c.y + dy, z});
                    r = {std::min(r.x0, s.x), std::min(r.y0, s.y), std::max(r.x1, s.x), std::max(r.y1, s.y)};
                }
        return r;
    }

    ScreenTest::ScreenFixture fixture;
    std::shared_ptr<GridCamera> camera;
    std::shared_ptr<PlayCameraController> play;
};

TEST_F(RouteStartView, TheWalkerItsGoalAndTheStartTipsStandInTheOpen) {
    const Rect window{0, 0, Width, Height};
    for (const auto& [routeId, route] : fixture.services().routes().getStoryRoutes()) {
        SCOPED_TRACE(routeId);
        // The camera rests where the intro ends (a route without one has a
        // single point).
        ASSERT_FALSE(route.cameraIntro.empty());
        const CameraIntroPoint& rest = route.cameraIntro.back();
        play->jumpTo(HexGrid::coordToPoint({rest.x, rest.y}, false));

        auto hud = std::make_shared<HUD>();
        hud->build({Width, Height});
        auto root = hud->getRoot();
        VQ::ThreadEventListeners<StartPlay>::trigger({});
        VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
        // The tips of play's start, as the route's start triggers show them.
        std::vector<std::pair<std::string, HexCoord>> tips;
        for (const RouteLayoutTrigger& trigger : route.triggers) {
            if (trigger.type != TriggerType::Start)
                continue;
            for (const TriggerEffect& effect : trigger.effects) {
                if (effect.msgId.empty())
                    continue;
                tips.emplace_back(effect.msgId, HexCoord{effect.x, effect.y});
                VQ::ThreadEventListeners<TileTooltip>::trigger(
                    {HexGrid::coordToPoint({effect.x, effect.y}, false), effect.msgId});
            }
        }
        ScreenTest::pump();
        for (double t = 0; t < 2.0; t += 0.05)
            root->updateTree(0.05);
        std::vector<std::pair<std::string, Rect>> drawn;
        collectDrawn(root->findDescendantByTag("JerkPane", true), drawn);
        collectDrawn(root->findDescendantByTag("Reset", true), drawn);
        for (const char* tab : {"ControlsTab", "MapTab", "SettingsTab", "CollectionsTab"}) {
            if (auto pane = root->findDescendantByTag(tab, false))
                collectDrawn(pane, drawn);
        }
        ASSERT_FALSE(drawn.empty());
        auto clearOfTheHUD = [&](const Rect& r, const std::string& what) {
            EXPECT_TRUE(r.inside(window)) << what << " " << r << " is not inside the window";
            for (const auto& [tag, picture] : drawn)
                EXPECT_FALSE(r.overlaps(picture)) << what << " " << r << " is under the HUD's " << tag << " "
                                                  << picture;
        };

        // The walker, where its spawner puts it, and every cell of its goal.
        const Spawner* walker = nullptr;
        for (const Spawner& s : route.spawners) {
            if (s.playerId == route.humanPlayerIds.front()) {
                walker = &s;
                break;
            }
        }
        ASSERT_TRUE(walker);
        const Rect walkerBox = boxAt({walker->x, walker->y}, WalkerHalfWidth, WalkerHeight);
        clearOfTheHUD(walkerBox, "the walker");
        for (const std::string& waypointId : walker->waypoints) {
            const Waypoint& goal = route.waypoints.at(waypointId);
            clearOfTheHUD(boxAt({goal.x, goal.y}, GoalHalfWidth, 0.0f), "the goal " + waypointId);
        }

        // Each tip where it was put, inside the window, clear of the walker
        // and the HUD.
        auto holder = root->findDescendantByTag("Tooltips", true);
        const auto shown = holder->getChildren();
        ASSERT_EQ(shown.size(), tips.size());
        for (size_t i = 0; i < tips.size(); ++i) {
            const std::string what = "the tip " + tips[i].first;
            auto tip = std::dynamic_pointer_cast<RouteTooltip>(shown[i]);
            ASSERT_TRUE(tip) << what;
            const Rect r = rectOf(tip);
            const VQ::Vec2 anchor = project(HexGrid::coordToPoint(tips[i].second, false));
            EXPECT_NEAR(r.x0, anchor.x - tip->getSize().x / 2.0f, 0.5f) << what << " was pulled in from a side";
            EXPECT_NEAR(r.y0, anchor.y, 0.5f) << what << " was pulled in from the top or bottom";
            clearOfTheHUD(r, what);
            EXPECT_FALSE(r.overlaps(walkerBox)) << what << " " << r << " covers the walker " << walkerBox;
        }
        VQ::ThreadEventListeners<ClearRouteTooltips>::trigger({});
        ScreenTest::pump();
    }
}

} // namespace
