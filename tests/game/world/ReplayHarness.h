// Replays of whole story routes: the shipped content, the player's progress
// in a scratch preferences folder and one route over recording views seen by
// a top-down camera, played on this thread tick by tick with gestures sent
// through the route's own input controller and addressed by cell.
#pragma once

#include "RouteTestSupport.h"

#include "game/data/HexCoord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Game {
class GamePiece;
}

namespace RouteTest {

// Whether the progress has the ability of that name unlocked ("slips",
// "shoves" or "run"); nullopt for any other name.
std::optional<bool> abilityUnlocked(const Game::Player& player, const std::string& ability);

// One play of a story route. The script language, one command a line
// ('#' starts a comment; cells are "x y" as the layout file numbers them,
// row 0 at the top):
//   tap X Y                     press and release over the cell, then tick
//                               until the tap window has closed
//                               (every gesture then ticks on until the human
//                               piece has played the steps it queued)
//   drag X Y to X2 Y2           press over the first cell, tick past the hold
//                               delay, move in steps to the second, release
//   swipe X Y DIRECTION         a fast flick from the cell; DIRECTION is east,
//                               southeast, southwest, west, northwest or
//                               northeast as the layout file is drawn, or an
//                               angle in degrees counter-clockwise from east
//                               on the ground (where rows grow along +y)
//   wait                        the wait key (Space) released, then one tick
//   run                         the Run button (only while the route offers
//                               it), then one tick
//   ticks N                     N ticks of 1/50 s
//   until-turn human            tick until a human turn has started since
//                               the last gesture, wait or run
//   until-end                   tick until the route has ended
//   intro-ends                  the camera introduction finishes (when the
//                               route was started with it), then one tick
//   expect event NAME [WORDS]   a later event line (after the last one an
//                               expect matched) starts with NAME's line and
//                               the words (see events()); NAME is
//                               level-complete, screen,
//                               tooltip, sound, energy, steps-taken,
//                               steps-remaining, jerk-points,
//                               human-turn-started, human-turn-ended,
//                               inventory-changed, run-unlocked, start-play,
//                               skip-requested
//   expect no-event NAME [WORDS]  no such line since the last match
//                               (once play has stopped, an expect line first
//                               ticks until the results have been asked for:
//                               they wait for the pieces to rest)
//   expect progress ROUTE completed|not-completed
//   expect outcome completed|time-up|arrested|hit   of the route's end
//   expect piece-at X Y         the human piece (its last cell once it left)
//   expect energy N             the human side's energy
//   expect unlocked slips|shoves|run   in the player's progress
//   print [moves]               the board (and the reachable cells, which
//                               may draw from the route's generator), to
//                               standard output, while writing a script
// A line that cannot be read or whose expectation fails fails the test with
// its line number; the script stops there.
class ReplayHarness {
public:
    // Screen pixels per world unit of the top-down camera.
    static constexpr float PixelsPerUnit = 40.0f;
    // A script line that ticks until something happens gives up after this.
    static constexpr int TickLimit = 20000;

    // A fresh progress, or, when `prepare` is given, the progress it fills,
    // saved as "player.fb" in the scratch folder before the player loads it.
    explicit ReplayHarness(const std::function<void(Game::Player&)>& prepare = {});
    ~ReplayHarness();
    ReplayHarness(const ReplayHarness&) = delete;
    ReplayHarness& operator=(const ReplayHarness&) = delete;

    // Sets up the story route of the shipped stories and starts it, without
    // its camera introduction (as a retry does) unless `playIntro`; a played
    // introduction lasts until endIntro.
    void startRoute(const std::string& routeId, bool playIntro = false);
    // The route view's introduction has finished (the event its camera
    // sends), then one tick.
    void endIntro();
    // Runs a script on the started route; false (and a test failure naming
    // the line) when a line fails.
    bool runScript(const std::string& script);

    // The gestures and requests the script commands make. Each gives false
    // when the cell is not on the grid. A gesture ends once the human piece
    // has played the steps it queued. Once play has stopped they do nothing,
    // as the route then claims no input.
    bool tap(Game::HexCoord cell);
    bool drag(Game::HexCoord from, Game::HexCoord to);
    bool swipe(Game::HexCoord from, float angleRadians);
    void pressWait();
    // The Run button, offered only while the route can run; false when not.
    bool pressRun();
    // One tick as the threads would run it: the tick queue, the route's
    // tick, the draw queue; then the events are collected.
    void tick(int count = 1);
    // Tick until a human turn has started since the last gesture, wait or
    // run (at once when one has), or the route has ended; false when neither
    // happens within TickLimit ticks.
    bool tickUntilHumanTurn();
    bool tickUntilEnd();
    // Once play has stopped, tick until the results have been asked for;
    // false when they do not come within TickLimit ticks. At once while
    // the route plays.
    bool tickUntilResults();

    // Every event line delivered since the route started, in order: the
    // event tape's lines, with world sounds as "Sound <sound id> <place>"
    // (without the emitter, which for a piece's sound is the piece's id).
    const std::vector<std::string>& events() const { return events_; }
    // At the start of every human turn: the round and every piece with its
    // cell, as "round 2: pedestrian(2, 3) car(0, 2)".
    const std::vector<std::string>& turnBoards() const { return turnBoards_; }
    // The route's calls that keep a piece on screen or in sight, in order,
    // as "queueKeepPieceInSight (x, y, z)".
    const std::vector<std::string>& keepCalls() const { return keepCalls_; }
    // The level-complete requests delivered so far.
    const std::vector<Game::ShowLevelCompleteScreen>& levelComplete() const { return tape_.levelComplete; }
    // The human piece's cell (its last one once it has left the route).
    Game::HexCoord humanCell() const { return lastHumanCell_; }
    std::string board() const;
    // The active human piece's reachable cells. May draw from the route's
    // generator (as the movement overlay does): for development only.
    std::string moves();

    Game::Route& route() { return *route_; }
    Game::Player& player() { return *world_.player; }
    World& world() { return world_; }
    const std::filesystem::path& preferencesFolder() const { return prefs_.path(); }

private:
    // The screen point over a cell's centre; false off the grid.
    bool screenPointOf(Game::HexCoord cell, VQ::Vec2& point) const;
    void collect();
    std::string pieceCells() const;
    // Ticks until the human piece has played its queued steps.
    void settle();
    // One script line; an empty result when it passed, otherwise the problem.
    std::string runLine(const std::vector<std::string>& words);
    std::string runExpect(const std::vector<std::string>& words);

    ScratchPreferences prefs_;
    World world_;
    EventTape tape_;
    Game::TopDownCamera camera_;
    std::unique_ptr<Game::Route> route_;
    std::weak_ptr<Game::GamePiece> human_;
    Game::HexCoord lastHumanCell_;
    std::vector<std::string> events_;
    std::vector<std::string> keepCalls_;
    std::vector<std::string> turnBoards_;
    size_t matched_ = 0; // events_ before this index are behind the last match
    size_t humanTurnsSeen_ = 0;
    size_t humanTurnsAtAction_ = 0; // humanTurnsSeen_ at the last gesture, wait or run
};

} // namespace RouteTest
