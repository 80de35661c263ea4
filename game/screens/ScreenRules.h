// The arithmetic and the choices of the HUD and the screens, apart from the
// widgets that show them: counter digits, the jerk score's colour, where a
// sliding tab stands in each state, where an off-screen arrow and a tooltip
// go, the rows of the results and of the map's info tab, which buttons the
// results screen offers, where "Keep going" leads, what stands under a
// souvenirs heading, the look of an unlocked ability and what a refresh of
// the collections list adds. Pure functions; any thread.
#pragma once

#include "engine/core/Maths.h"
#include "game/data/NameTables.h"
#include "game/data/Player.h"
#include "game/world/RouteEvents.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Game {

class PieceLibrary;
struct Item;
struct Story;

// ---- HUD read-outs ----------------------------------------------------------

// The two energy digits. Energy above 99 shows 99; a negative energy (which
// the rules never send) shows 0 and is logged.
std::array<int, 2> energyDigits(std::int32_t energy);
// The four digits of the steps taken; above 9999 shows 9999, a negative
// count shows 0 and is logged.
std::array<int, 4> stepsTakenDigits(std::int32_t steps);
// The steps left this turn as shown: the full number (a run can give more
// than 10), 0 for a negative count (logged).
std::string stepsRemainingText(std::int32_t steps);
// The score's hue: warm yellow for 1 point falling toward red as the total
// grows. A total of 0 or less counts as 1.
float jerkScoreHue(std::int32_t total);
// The points of one jerk act as its floater shows them ("-5" for a shove).
// A kind without points (never sent by the rules) counts 1 and is logged.
std::string jerkFloaterText(std::int32_t kind);

// ---- Sliding tabs ------------------------------------------------------------

// Tab states: 0 hidden, 1 closed and invisible, 2 closed, 3 open.
constexpr std::int32_t tabHidden = 0;
constexpr std::int32_t tabClosedInvisible = 1;
constexpr std::int32_t tabClosed = 2;
constexpr std::int32_t tabOpen = 3;

// The y of the page and of the tab handle in the pane for a state, with P the
// page's height and T the handle's.
float tabPageOffset(std::int32_t state, float pageHeight, float tabHeight);
float tabHandleOffset(std::int32_t state, float pageHeight, float tabHeight);

// ---- Off-screen arrows and tooltips -----------------------------------------

// Where the line from the parent's centre to `point` leaves the rectangle
// inset by half the arrow plus margins (5 across, 45 up and down); the point
// itself when it lies inside.
VQ::Vec2 clampToScreenEdge(VQ::Vec2 point, VQ::Vec2 parentSize, VQ::Vec2 arrowSize);
// The arrow's turn for its lower-left corner at `position`, seen from the
// parent's centre, in [0, 2π).
float waypointArrowAngle(VQ::Vec2 position, VQ::Vec2 parentSize);

// Widest a tooltip's message wraps, in UI units.
constexpr float tooltipWrapWidth = 180.0f;
// A tooltip's box for a message of that size (the message's wrapped height,
// all its lines).
VQ::Vec2 tooltipSize(VQ::Vec2 message);
// Centred over the screen point with its lower edge on it, kept on a screen
// of the given size.
VQ::Vec2 tooltipPosition(VQ::Vec2 screenPoint, VQ::Vec2 tooltipSize, VQ::Vec2 screenSize);

// ---- Results ---------------------------------------------------------------

// Points of the given kinds in a count map (kinds absent count 0).
std::int32_t kindPoints(const std::map<JerkKind, std::int32_t>& counts, const std::vector<JerkKind>& kinds);

// One row of the results screen: this walk, the best before it and the best
// after it. Lower is better.
struct ResultRow {
    std::string tag;
    std::int32_t current = 0;
    std::int32_t previous = 0;
    std::int32_t best = 0;
};
// Turns, steps, the four kinds of jerk act and the total (the sum of the four
// rows' current values), in the screen's order.
std::vector<ResultRow> levelCompleteRows(const SideRouteStats& side, const StoryRouteResult& previous,
                                         const StoryRouteResult& best);

// How a row is marked: better than before (its best is shown off), worse
// (this walk's value is shown red) or neither.
enum class RowMark { None, Better, Worse };
RowMark rowMark(std::int32_t current, std::int32_t previous);

// One row of the map's info tab: the value, or "not yet" when the route was
// never completed for the four kind rows.
struct InfoRow {
    std::string tag;
    std::int32_t value = 0;
    bool hasValue = true;
};
std::vector<InfoRow> infoTabRows(const StoryRouteResult& result);

// The results screen's cases, first that applies.
enum class ResultsCase { TimeUp, Died, Arrested, Replayed, StoryGoesOn, StoryComplete };
ResultsCase chooseResultsCase(bool timedOut, const SideRouteStats& side, bool completedBefore, bool storyComplete);
// Whether a case shows the failure layout.
bool isFailureCase(ResultsCase c);
// Title key of a failure case; empty for the others (they keep the layout's).
std::string resultsTitleKey(ResultsCase c);

// Where "Keep going" leads: the story's one open route, the map focused on
// the story when several are open, or the whole map when none is.
struct ProceedTarget {
    enum Kind { Route, StoryOnMap, WholeMap } kind = WholeMap;
    std::string routeId;
};
// The story's routes, in id order, that the player has not completed and
// whose dependency groups are each met by a completed route.
std::vector<std::string> openRoutesOfStory(const Story& story, const Player& player);
ProceedTarget proceedTarget(const Story& story, const Player& player);

// ---- Souvenirs ---------------------------------------------------------------

// What stands under a souvenirs heading, on the results and on the map's info
// tab: the souvenirs' icons, or in their place a line saying that the route
// has none or that none was found this walk. The heading never stands over an
// empty area: things kept for their use (a snack, the step stool) show no
// icon, so a walk that found only those found no souvenir.
enum class SouvenirsShown { Icons, NoneOnRoute, NoneFound };
SouvenirsShown souvenirsShown(std::size_t icons, bool routeHasSouvenirs);
// Whether any of the ids names a souvenir (a Collectable item). An id the
// pieces library lacks stops the program there.
bool anySouvenir(const PieceLibrary& pieces, const std::vector<std::string>& itemIds);

// ---- Pop-ups -----------------------------------------------------------------

// The look of an unlocked ability by its name (exact); an unknown name has no
// icon and empty keys.
struct AbilityLook {
    std::string icon;
    VQ::Colour colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::string titleKey;
    std::string textKey;
};
AbilityLook abilityLook(const std::string& ability);

// ---- Collections ----------------------------------------------------------------

// What a refresh of the collections list does: rebuild it from `items`, or
// append only `toAdd` (the ids new since the last refresh).
struct CollectionRefresh {
    bool rebuild = false;
    std::vector<std::string> toAdd;
};
CollectionRefresh planCollectionRefresh(const std::vector<std::string>& shown, const std::vector<std::string>& items);
// The collections page's height for its list's: 3 more, and for a list of
// items at most 303; the empty cell, shown alone, sets it in full.
float collectionPageHeight(float listHeight, bool empty);

// The item of that id, or null (logged, naming `where`) when the pieces
// library does not know it: a stale id in the saved progress must not stop
// the game.
const Item* findItem(const PieceLibrary& pieces, const std::string& itemId, const char* where);
// The ids of `items` that the pieces library knows, in their order. Those it
// does not know (a stale save, or a crafted one with thousands) are left out
// and named in one log line, with `where`, their count and the first few
// cut short.
std::vector<std::string> knownItems(const PieceLibrary& pieces, std::vector<std::string> items, const char* where);

} // namespace Game
