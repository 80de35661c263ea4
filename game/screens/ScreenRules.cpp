/*
 * Turns game state into the numbers, strings and choices that the HUD and the screens show,
 * without touching any widget. Counter read-outs clamp their input and log it when negative.
 * Geometry helpers place tabs, edge arrows and tooltips from sizes the caller passes in. Result
 * helpers build rows from the side-route stats and the stored story results, and pick a results
 * case and a "Keep going" target. Collection helpers filter ids against the pieces library,
 * logging the unknown ones, and plan how the collections list is refreshed.
 */
#include "game/screens/ScreenRules.h"

#include "engine/core/Log.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteRecords.h"
#include "game/data/SomeNames.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace Game {

namespace {
constexpr float warmestHue = 0.15686275f;
// Gaps kept between an arrow and the parent's edges, added to half the arrow's size when the inset
// rectangle is built.
constexpr float arrowMarginX = 5.0f;
constexpr float arrowMarginY = 45.0f;
// Cross products at or below this size mark a direction as parallel to an edge, so no crossing is
// solved for it and dividing by a near-zero value is avoided.
constexpr float parallelThreshold = 0.00001f;
constexpr double twoPi = 6.283185307179586;
} // namespace

// The rules keep energy and steps at 0 or more. Should a negative count ever
// reach the HUD, a read-out is not worth ending the route the player is in:
// it shows 0 and the log names the value.

std::array<int, 2> energyDigits(std::int32_t energy) {
    if (energy < 0) {
        VQ::logMessage(3, "HUD: energy %d below 0 shown as 0", static_cast<int>(energy));
        energy = 0;
    }
    // Values above 99 show 99: 7 gives {0, 7} and 120 gives {9, 9}.
    const int v = std::min<std::int32_t>(energy, 99);
    return {v / 10, v % 10};
}

std::array<int, 4> stepsTakenDigits(std::int32_t steps) {
    if (steps < 0) {
        VQ::logMessage(3, "HUD: steps taken %d below 0 shown as 0", static_cast<int>(steps));
        steps = 0;
    }
    const int v = std::min<std::int32_t>(steps, 9999);
    // Peels off the digits from the left: 42 gives {0, 0, 4, 2} and 1234 gives {1, 2, 3, 4}.
    return {v / 1000, (v / 100) % 10, (v / 10) % 10, v % 10};
}

std::string stepsRemainingText(std::int32_t steps) {
    if (steps < 0) {
        VQ::logMessage(3, "HUD: steps remaining %d below 0 shown as 0", static_cast<int>(steps));
        steps = 0;
    }
    return std::to_string(steps);
}

float jerkScoreHue(std::int32_t total) {
    // The hue shrinks as 1/total: a total of 4 gives a quarter of warmestHue. The guard keeps 0
    // and negative totals from dividing by zero or flipping the sign.
    return warmestHue / static_cast<float>(total <= 0 ? 1 : total);
}

std::string jerkFloaterText(std::int32_t kind) {
    // The int is cast to JerkKind as it comes, so a value outside the enum simply misses the
    // table.
    auto it = jerkKindPoints.find(static_cast<JerkKind>(kind));
    if (it == jerkKindPoints.end()) {
        VQ::logMessage(3, "HUD: jerk kind %d has no points; counted as 1", static_cast<int>(kind));
        return "-1";
    }
    return "-" + std::to_string(it->second);
}

float tabPageOffset(std::int32_t state, float pageHeight, float tabHeight) {
    switch (state) {
    case tabHidden:
        // Hidden lifts the page by its height plus half the handle, so the handle's lower half
        // goes off with it.
        return -(pageHeight + tabHeight / 2.0f);
    case tabClosedInvisible:
    case tabClosed:
        return -pageHeight;
    case tabOpen:
    default:
        return 0.0f;
    }
}

float tabHandleOffset(std::int32_t state, float pageHeight, float tabHeight) {
    switch (state) {
    case tabHidden:
        return -tabHeight;
    case tabClosedInvisible:
    case tabClosed:
        return -tabHeight / 2.0f;
    case tabOpen:
        return pageHeight - tabHeight / 2.0f;
    default:
        return 0.0f;
    }
}

// Used by the waypoint arrow to pin an off-screen target to the inset rectangle around the
// parent's centre.
VQ::Vec2 clampToScreenEdge(VQ::Vec2 p, VQ::Vec2 parentSize, VQ::Vec2 arrowSize) {
    const float hw = arrowSize.x / 2.0f;
    const float hh = arrowSize.y / 2.0f;
    const float left = hw + arrowMarginX;
    const float right = parentSize.x - hw - arrowMarginX;
    const float bottom = hh + arrowMarginY;
    const float top = parentSize.y - hh - arrowMarginY;
    const VQ::Vec2 m{parentSize.x / 2.0f, parentSize.y / 2.0f};
    const VQ::Vec2 d{p.x - m.x, p.y - m.y};
    // The rectangle's four sides, each as a start and an end point, walked around the rectangle.
    const VQ::Vec2 edges[4][2] = {
        {{left, bottom}, {right, bottom}},
        {{right, bottom}, {right, top}},
        {{right, top}, {left, top}},
        {{left, top}, {left, bottom}},
    };
    for (const auto& edge : edges) {
        const VQ::Vec2 s = edge[0];
        const VQ::Vec2 e{edge[1].x - s.x, edge[1].y - s.y};
        // den is the cross product of the direction d and the edge e. For edge point s+t·e meeting
        // p+u·d, w = u·d + (1−t)·e, so a = (1−t)·den and b = −u·den.
        const float den = d.x * e.y - d.y * e.x;
        if (std::fabs(den) <= parallelThreshold)
            continue;
        const VQ::Vec2 w{edge[1].x - p.x, edge[1].y - p.y};
        const float a = d.x * w.y - d.y * w.x;
        const float b = e.x * w.y - e.y * w.x;
        // The hit test needs a/den and b/den both in [0, 1]. That puts the crossing within the
        // edge and between the centre (u = −1) and p (u = 0), so a point inside the rectangle
        // matches no edge and comes back unchanged.
        const bool hit = den > 0 ? (a >= 0 && a <= den && b >= 0 && b <= den)
                                 : (a <= 0 && a >= den && b <= 0 && b >= den);
        if (hit) {
            // Example: parent 800×600 and arrow 20×20 give right = 785 and top = 545. For p =
            // (1200, 300) the bottom edge is parallel and skipped. The right edge gives den =
            // 392000 and a = 196000, so t = 0.5 and the result is (785, 300).
            const float t = 1.0f - a / den;
            return {s.x + t * e.x, s.y + t * e.y};
        }
    }
    return p;
}

float waypointArrowAngle(VQ::Vec2 position, VQ::Vec2 parentSize) {
    double a = std::atan2(static_cast<double>(position.y - parentSize.y / 2.0f),
                          static_cast<double>(position.x - parentSize.x / 2.0f));
    // atan2 gives (−π, π]; adding 2π to negative values, e.g. a point straight below the centre,
    // moves them into [0, 2π).
    if (a < 0)
        a += twoPi;
    return static_cast<float>(a);
}

VQ::Vec2 tooltipSize(VQ::Vec2 message) {
    // Width is capped at the wrap width plus 24 of padding; height is at least 15 plus 10. A
    // 250×40 message gives 204×50, a 60×8 one gives 84×25.
    return {std::min(message.x, tooltipWrapWidth) + 24.0f, std::max(message.y, 15.0f) + 10.0f};
}

VQ::Vec2 tooltipPosition(VQ::Vec2 screenPoint, VQ::Vec2 size, VQ::Vec2 screen) {
    float x = screenPoint.x - size.x / 2.0f;
    float y = screenPoint.y;
    // Clamped on the right first and on the left last, so a box wider than the screen ends at x =
    // 0. Point (790, 100) with a box 84 wide on an 800-wide screen gives x = 716.
    if (x + size.x > screen.x)
        x = screen.x - size.x;
    x = std::max(x, 0.0f);
    if (y + size.y > screen.y)
        y = screen.y - size.y;
    y = std::max(y, 0.0f);
    return {x, y};
}

std::int32_t kindPoints(const std::map<JerkKind, std::int32_t>& counts, const std::vector<JerkKind>& kinds) {
    std::int32_t total = 0;
    for (JerkKind kind : kinds) {
        auto it = counts.find(kind);
        if (it != counts.end())
            total += it->second * jerkKindPoints.at(kind);
    }
    return total;
}

std::vector<ResultRow> levelCompleteRows(const SideRouteStats& side, const StoryRouteResult& previous,
                                         const StoryRouteResult& best) {
    std::vector<ResultRow> rows;
    rows.push_back({"TurnsPane", side.turns, previous.turns, best.turns});
    rows.push_back({"StepsPane", side.stepsTaken, previous.steps, best.steps});
    const std::pair<const char*, std::vector<JerkKind>> kindRows[] = {
        {"GrassPane", {JerkKind::WalkOnGrass}},
        {"JayWalkPane", {JerkKind::WalkOnRoad}},
        {"ObstructPane", {JerkKind::Blocked, JerkKind::ReRouted}},
        {"ShovePane", {JerkKind::Shoved}},
    };
    // Only the four kind rows feed this walk's total. The Total row's previous and best come from
    // the stored jerk totals, not from sums.
    std::int32_t total = 0;
    for (const auto& [tag, kinds] : kindRows) {
        ResultRow row{tag, kindPoints(side.jerkCounts, kinds), kindPoints(previous.jerkPoints, kinds),
                      kindPoints(best.jerkPoints, kinds)};
        total += row.current;
        rows.push_back(row);
    }
    rows.push_back({"TotalPane", total, previous.jerk, best.jerk});
    return rows;
}

RowMark rowMark(std::int32_t current, std::int32_t previous) {
    if (current < previous)
        return RowMark::Better;
    if (current > previous)
        return RowMark::Worse;
    return RowMark::None;
}

std::vector<InfoRow> infoTabRows(const StoryRouteResult& result) {
    // The kind rows carry a value only for a route completed at least once; turns, steps and total
    // always do.
    const bool completed = result.completion >= 1;
    const auto& jp = result.jerkPoints;
    return {
        {"TurnsPane", result.turns, true},
        {"StepsPane", result.steps, true},
        {"GrassPane", kindPoints(jp, {JerkKind::WalkOnGrass}), completed},
        {"JayWalkPane", kindPoints(jp, {JerkKind::WalkOnRoad}), completed},
        {"ObstructPane", kindPoints(jp, {JerkKind::Blocked, JerkKind::ReRouted}), completed},
        {"ShovePane", kindPoints(jp, {JerkKind::Shoved}), completed},
        {"TotalPane", result.jerk, true},
    };
}

// Tested in a fixed order, so time-up outranks dying and dying outranks arrest, even when several
// lists are non-empty.
ResultsCase chooseResultsCase(bool timedOut, const SideRouteStats& side, bool completedBefore, bool storyComplete) {
    if (timedOut)
        return ResultsCase::TimeUp;
    if (!side.taken.empty())
        return ResultsCase::Died;
    if (!side.arrested.empty())
        return ResultsCase::Arrested;
    if (completedBefore)
        return ResultsCase::Replayed;
    if (!storyComplete)
        return ResultsCase::StoryGoesOn;
    return ResultsCase::StoryComplete;
}

bool isFailureCase(ResultsCase c) {
    return c == ResultsCase::TimeUp || c == ResultsCase::Died || c == ResultsCase::Arrested;
}

std::string resultsTitleKey(ResultsCase c) {
    switch (c) {
    case ResultsCase::TimeUp:
        return "ROUTE_TIME_UP";
    case ResultsCase::Died:
        return "ROUTE_DIED";
    case ResultsCase::Arrested:
        return "ROUTE_ARRESTED";
    default:
        return {};
    }
}

std::vector<std::string> openRoutesOfStory(const Story& story, const Player& player) {
    std::vector<std::string> open;
    // A route opens only when each of its groups has at least one route completed at least once. A
    // group with no members can never be met, while a route with no groups is met at once.
    for (const auto& [routeId, groups] : story.routes) {
        if (player.hasCompletedRoute(routeId))
            continue;
        bool met = true;
        for (const auto& group : groups) {
            bool groupMet = false;
            for (const auto& other : group) {
                // The player's mutex is taken for each single lookup and released between them.
                std::lock_guard lock(player.mutex);
                auto it = player.routeResults.find(other);
                if (it != player.routeResults.end() && it->second.completion >= 1) {
                    groupMet = true;
                    break;
                }
            }
            if (!groupMet) {
                met = false;
                break;
            }
        }
        if (met)
            open.push_back(routeId);
    }
    return open;
}

ProceedTarget proceedTarget(const Story& story, const Player& player) {
    const auto open = openRoutesOfStory(story, player);
    if (open.size() == 1)
        return {ProceedTarget::Route, open.front()};
    if (open.size() > 1)
        return {ProceedTarget::StoryOnMap, {}};
    return {ProceedTarget::WholeMap, {}};
}

SouvenirsShown souvenirsShown(std::size_t icons, bool routeHasSouvenirs) {
    if (icons > 0)
        return SouvenirsShown::Icons;
    return routeHasSouvenirs ? SouvenirsShown::NoneFound : SouvenirsShown::NoneOnRoute;
}

bool anySouvenir(const PieceLibrary& pieces, const std::vector<std::string>& itemIds) {
    return std::any_of(itemIds.begin(), itemIds.end(), [&](const std::string& itemId) {
        return pieces.getItem(itemId).type == ItemType::Collectable;
    });
}

AbilityLook abilityLook(const std::string& ability) {
    if (ability == "energy")
        return {"images/icon_gravy.png", {1, 1, 1, 1}, "ENERGY_UNLOCK_TITLE", "ENERGY_UNLOCK"};
    if (ability == "shove")
        return {"textures/tile_overlay_can_shove.png", {1, 0.75f, 0, 1}, "SHOVE_UNLOCK_TITLE", "SHOVE_UNLOCK"};
    if (ability == "shove_police")
        return {"textures/tile_overlay_can_shove.png", {1, 0.75f, 0, 1}, "SHOVE_POLICE_TITLE", "SHOVE_POLICE"};
    if (ability == "slip")
        return {"textures/tile_overlay_slide_over.png", {0, 0.75f, 1, 1}, "SLIP_UNLOCK_TITLE", "SLIP_UNLOCK"};
    if (ability == "run")
        return {"images/icon_run.png", {1, 1, 1, 1}, "RUN_UNLOCK_TITLE", "RUN_UNLOCK_DESC"};
    return {};
}

CollectionRefresh planCollectionRefresh(const std::vector<std::string>& shown, const std::vector<std::string>& items) {
    CollectionRefresh plan;
    // With either list empty nothing can be matched, so the list is built again from `items`.
    plan.rebuild = shown.empty() || items.empty();
    if (plan.rebuild) {
        plan.toAdd = items;
        return plan;
    }
    // Each shown id takes the first of its copies in `items` not taken yet;
    // counted in one pass over each list, however long they are.
    std::unordered_map<std::string_view, std::size_t> unshown;
    for (const auto& id : items)
        ++unshown[id];
    std::unordered_map<std::string_view, std::size_t> taken;
    for (const auto& id : shown) {
        auto left = unshown.find(id);
        // A shown id with no unmatched copy left in `items` means the list no longer matches, so
        // it is rebuilt. With shown {a, a, a} and items {a, a}, the third a finds 0.
        if (left == unshown.end() || left->second == 0) {
            plan.rebuild = true;
            plan.toAdd = items;
            return plan;
        }
        --left->second;
        ++taken[id];
    }
    // The earliest copies matched by shown ids are skipped and the rest are appended in `items`'
    // order. With shown {a, b} and items {a, b, a, c}, toAdd is {a, c}. The string_view keys point
    // into both const lists, which stay untouched for the whole call.
    for (const auto& id : items) {
        auto skip = taken.find(id);
        if (skip != taken.end() && skip->second > 0)
            --skip->second;
        else
            plan.toAdd.push_back(id);
    }
    return plan;
}

float collectionPageHeight(float listHeight, bool empty) {
    // A list of 500 gives 303, but an empty list of 500 gives 503.
    return (empty ? listHeight : std::min(listHeight, 300.0f)) + 3.0f;
}

const Item* findItem(const PieceLibrary& pieces, const std::string& itemId, const char* where) {
    const auto& items = pieces.getItems();
    auto it = items.find(itemId);
    if (it == items.end()) {
        VQ::logMessage(3, "%s: unknown item '%s' skipped", where, VQ::logExcerpt(itemId).c_str());
        return nullptr;
    }
    // The pointer aims into the library's item map, so it stays usable only while that map keeps
    // the entry.
    return &it->second;
}

std::vector<std::string> knownItems(const PieceLibrary& pieces, std::vector<std::string> items, const char* where) {
    const auto& known = pieces.getItems();
    std::vector<std::string> unknown;
    // remove_if keeps the known ids in their order and gathers the unknown ones for a single log
    // line.
    auto kept = std::remove_if(items.begin(), items.end(), [&](const std::string& itemId) {
        if (known.count(itemId) != 0)
            return false;
        unknown.push_back(itemId);
        return true;
    });
    items.erase(kept, items.end());
    if (!unknown.empty()) {
        // The plural "s" is added for any count other than 1.
        VQ::logMessage(3, "%s: %zu unknown item%s skipped: %s", where, unknown.size(), unknown.size() == 1 ? "" : "s",
                       someNames(unknown).c_str());
    }
    return items;
}

} // namespace Game
