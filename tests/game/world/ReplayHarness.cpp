// The replay harness: a story route played by ticks on the test's thread,
// scripted gestures sent through the route's input controller, and the
// script reader with its expectations.
#include "ReplayHarness.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/TileLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/SpaceInputController.h"
#include "game/world/TileState.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

namespace RouteTest {

using namespace Game;

namespace {

// Every scripted gesture goes through this one pointer id, so the begin, the moves and the end of
// a gesture are read as a single pointer's track.
constexpr int32_t Mouse = SpaceInputController::MousePointer;
// drag() adds this much to its own clock for each tick it runs, so the times it gives pointer
// moves keep pace with the route's ticks.
constexpr double TickSeconds = 0.02; // as tickRoute ticks
// Enough ticks for any gesture's timer, with room to spare.
constexpr int GestureTickLimit = 100;
// How far a drag moves the pointer between two ticks, in pixels.
constexpr float DragStepPixels = 10.0f;
// A swipe's length and duration: well over 30 pixels, far faster than
// 2000 pixels a second.
constexpr float SwipePixels = 60.0f;
constexpr double SwipeSeconds = 0.01;

// Event names of the scripts and the lines the event tape gives them.
const std::map<std::string, std::string>& eventLines()
{
    // Built once on first use. Keys are the words a script writes after "expect event"; values are
    // the first word of the matching tape lines, which lineMatches compares as a whole word.
    static const std::map<std::string, std::string> lines = {
        {"level-complete", "LevelComplete"},
        {"screen", "Screen"},
        {"tooltip", "Tooltip"},
        {"sound", "Sound"},
        {"energy", "Energy"},
        {"steps-taken", "StepsTaken"},
        {"steps-remaining", "StepsRemaining"},
        {"jerk-points", "JerkPoints"},
        {"human-turn-started", "HumanTurnStarted"},
        {"human-turn-ended", "HumanTurnEnded"},
        {"inventory-changed", "InventoryChanged"},
        {"run-unlocked", "RunUnlocked"},
        {"start-play", "StartPlay"},
        {"skip-requested", "SkipRequested"},
    };
    return lines;
}

// Directions as the layout file is drawn (row 0 at the top, rows growing
// downward, which is +y on the ground), in degrees on the ground.
const std::map<std::string, float>& directions()
{
    // The angles lie 60 degrees apart. Because +y points down the layout, 60 degrees points
    // southeast. runLine turns them into radians, and a word not in this table is read as a number
    // of degrees.
    static const std::map<std::string, float> table = {
        {"east", 0.0f},   {"southeast", 60.0f}, {"southwest", 120.0f},
        {"west", 180.0f}, {"northwest", 240.0f}, {"northeast", 300.0f},
    };
    return table;
}

// Takes only a whole word that is a base-10 integer within ±1000000, so "12x" and "" fail. On
// failure `value` is left as it was.
bool readInt(const std::string& word, int32_t& value)
{
    char* end = nullptr;
    long parsed = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || parsed < -1000000 || parsed > 1000000)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// Rejects trailing text and non-finite results. "90" reads as 90, while "1e40" overflows to
// infinity and is refused.
bool readFloat(const std::string& word, float& value)
{
    char* end = nullptr;
    float parsed = std::strtof(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Reads words[at] as x and words[at + 1] as y. It fails when either word is missing or not an
// integer; if only y fails, x may already have been written.
bool readCell(const std::vector<std::string>& words, size_t at, HexCoord& cell)
{
    return words.size() >= at + 2 && readInt(words[at], cell.x) && readInt(words[at + 1], cell.y);
}

// Joins the words with single spaces. A `from` at or past the end gives an empty string.
std::string join(const std::vector<std::string>& words, size_t from)
{
    std::string text;
    for (size_t i = from; i < words.size(); ++i)
        text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// Formats a cell as, for example, "(3, -1)", the form used in failure messages and board
// printouts.
std::string describeCell(HexCoord c)
{
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
}

// A line matches when it is the needle or the needle followed by more words.
bool lineMatches(const std::string& line, const std::string& needle)
{
    // The needle "Energy" matches "Energy" and "Energy 3" but not "Energy3". rfind from position 0
    // serves as a prefix test.
    return line.rfind(needle, 0) == 0 && (line.size() == needle.size() || line[needle.size()] == ' ');
}

} // namespace

// Returns nullopt for a name it doesn't know, so runExpect can tell an unknown ability apart from
// one that is still locked.
std::optional<bool> abilityUnlocked(const Player& player, const std::string& ability)
{
    if (ability == "slips")
        return player.slipsUnlocked.load();
    if (ability == "shoves")
        return player.shovesUnlocked.load();
    if (ability == "run")
        return player.runUnlocked.load();
    return std::nullopt;
}

// The order matters: pending events are drained, the shipped world is loaded, camera and mesh
// bounds are set up, then any prepared progress is saved before the world's player loads it.
ReplayHarness::ReplayHarness(const std::function<void(Player&)>& prepare)
{
    pumpEvents(); // nothing left over from an earlier play reaches the tape
    world_.loadShipped();
    camera_.pixelsPerUnit = PixelsPerUnit;
    // The route view asks this lambda for rays, so screen points are turned into rays by camera_,
    // using the same scale that screenPointOf uses the other way round.
    world_.ports.route->camera = [this](const VQ::Vec2& p) { return camera_.ray(p); };
    // Every mesh a piece state names stands in a box a little wider than
    // half a cell; as in the mesh library, a state without a mesh has none.
    world_.ports.meshBounds->fallback.reset();
    // With the fallback cleared, only the mesh ids listed here have bounds; any other id reports
    // none.
    for (const auto& [pieceId, piece] : world_.pieces->getPieces()) {
        for (const auto& [stateId, state] : piece.states) {
            if (!state.MeshId.empty())
                world_.ports.meshBounds->boxes[state.MeshId] = MeshBounds{{-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 1.0f}};
        }
    }
    // The given Player shares the world's route library. Whatever prepare sets only reaches the
    // world's player through the save here and the load at the next step.
    if (prepare) {
        Player given;
        given.setRouteLibrary(world_.routes);
        prepare(given);
        EXPECT_TRUE(given.save()) << "the prepared progress was not saved";
    }
    world_.player->load();
    // Drops the tape lines produced while loading, so the script's expectations see only what the
    // route does.
    tape_.take();
}

ReplayHarness::~ReplayHarness()
{
    // The route is released before the final pump, so events pending at teardown are drained and
    // don't reach the next harness's tape.
    route_.reset();
    pumpEvents();
}

void ReplayHarness::startRoute(const std::string& routeId, bool playIntro)
{
    const std::string storyId = world_.storyOf(routeId);
    ASSERT_FALSE(storyId.empty()) << routeId << " is in no story";
    route_ = world_.makeRoute(storyId, routeId);
    // start() receives true, meaning the intro is skipped, when playIntro is false. The ASSERT
    // macros return from this function early, which can leave route_ set while human_ is unset.
    route_->start(!playIntro);
    const int32_t humanId = route_->storyRoute().humanPlayerIds.front();
    const auto& controllers = route_->side(humanId)->controllers();
    ASSERT_FALSE(controllers.empty()) << routeId << " has no human piece at its start";
    std::shared_ptr<GamePiece> piece = controllers.front()->piece();
    // human_ is a weak handle: once the piece leaves the route it locks to null, and
    // lastHumanCell_ keeps the last cell seen.
    human_ = piece;
    lastHumanCell_ = piece->cell;
    collect();
}

// Returns false for a cell the grid doesn't hold, leaving `point` untouched. Otherwise it projects
// the cell's centre through camera_.
bool ReplayHarness::screenPointOf(HexCoord cell, VQ::Vec2& point) const
{
    if (!route_->grid()->getCell(cell))
        return false;
    point = camera_.screenPoint(HexGrid::coordToPoint(cell, route_->grid()->orientation()));
    return true;
}

void ReplayHarness::collect()
{
    // Each HumanTurnStarted both counts a turn and snapshots every piece's cell, so turnBoards_
    // holds one board per human turn.
    for (std::string& line : tape_.take()) {
        if (line == "HumanTurnStarted") {
            ++humanTurnsSeen_;
            turnBoards_.push_back(pieceCells());
        }
        // A piece's sound carries the piece's id, which depends on how many
        // pieces the process made before: the replay keeps sound and place.
        if (line.rfind("Sound ", 0) == 0) {
            // Given "Sound 17 step 1,2", the emitter ends at index 8, so erase(6, 3) removes "17 "
            // and leaves "Sound step 1,2".
            const size_t emitterEnd = line.find(' ', 6);
            if (emitterEnd != std::string::npos)
                line.erase(6, emitterEnd - 5);
        }
        events_.push_back(std::move(line));
    }
    // Every screen is closed at once: its pause lock goes with it.
    tape_.screens.clear();
    // Only the keep-piece camera requests are kept. Every other route-view call is dropped each
    // tick, so the logs don't grow.
    for (std::string& call : world_.ports.route->log.take()) {
        if (call.rfind("queueKeepPiece", 0) == 0)
            keepCalls_.push_back(std::move(call));
    }
    world_.ports.sound->log.take();
    // Follows the human piece while it still exists. After it is gone, the cell recorded earlier
    // stays.
    if (auto piece = human_.lock())
        lastHumanCell_ = piece->cell;
}

// collect runs after every single tick, so a turn snapshot is taken at the tick where its
// HumanTurnStarted appeared.
void ReplayHarness::tick(int count)
{
    for (int i = 0; i < count; ++i) {
        tickRoute(*route_, 1);
        collect();
    }
}

// Ticks until the human piece has no queued steps, the piece is gone, the route stops, or 100
// ticks pass, whichever comes first.
void ReplayHarness::settle()
{
    for (int i = 0; i < GestureTickLimit && route_->isStarted(); ++i) {
        auto piece = human_.lock();
        if (!piece || piece->steps().empty())
            return;
        tick();
    }
}

bool ReplayHarness::tap(HexCoord cell)
{
    // Each action notes the turns seen so far, so tickUntilHumanTurn waits for a turn that starts
    // after this action.
    humanTurnsAtAction_ = humanTurnsSeen_;
    VQ::Vec2 point;
    if (!screenPointOf(cell, point))
        return false;
    // A stopped route still counts as success, so the script carries on to its expectations; false
    // means only that the cell is off the grid.
    if (!route_->isStarted())
        return true; // the route claims no input once play has stopped
    SpaceInputController& input = *route_->inputController();
    input.pointerBegan(Mouse, 0, point);
    input.pointerEnded(Mouse, 0, point, point);
    // Ticks until the controller reports a tap count of zero, for at most 100 ticks, and then lets
    // any resulting move play out.
    for (int i = 0; i < GestureTickLimit && input.state().tapCount > 0 && route_->isStarted(); ++i)
        tick();
    settle();
    return true;
}

bool ReplayHarness::drag(HexCoord from, HexCoord to)
{
    humanTurnsAtAction_ = humanTurnsSeen_;
    VQ::Vec2 start, end;
    if (!screenPointOf(from, start) || !screenPointOf(to, end))
        return false;
    if (!route_->isStarted())
        return true;
    SpaceInputController& input = *route_->inputController();
    input.pointerBegan(Mouse, 0, start);
    double seconds = 0.0;
    // Keeps the pointer down until the controller reports a drag, counting the held time so later
    // move times continue from it.
    for (int i = 0; i < GestureTickLimit && !input.state().dragging && route_->isStarted(); ++i) {
        tick();
        seconds += TickSeconds;
    }
    const VQ::Vec2 path = end - start;
    // Cuts the path into steps of at most 10 pixels. A 45-pixel path gives ceil(4.5) = 5 moves of
    // 9 pixels; a drag onto its own cell still sends one move.
    const int moves = std::max(1, static_cast<int>(std::ceil(path.length() / DragStepPixels)));
    VQ::Vec2 last = start;
    for (int i = 1; i <= moves; ++i) {
        const VQ::Vec2 p = start + path * (static_cast<float>(i) / static_cast<float>(moves));
        seconds += TickSeconds;
        // Each move carries its offset from the previous point and the running time, with a tick
        // after it, so the controller sees a steady drag.
        input.pointerMoved(Mouse, 0, p, start, p - last, seconds);
        last = p;
        tick();
    }
    input.pointerEnded(Mouse, 0, end, start);
    settle();
    return true;
}

bool ReplayHarness::swipe(HexCoord from, float angleRadians)
{
    humanTurnsAtAction_ = humanTurnsSeen_;
    VQ::Vec2 start;
    if (!screenPointOf(from, start))
        return false;
    if (!route_->isStarted())
        return true;
    // The angle is measured on screen with +y downward. Both moves and the release are sent with
    // no tick between them, so the whole swipe reaches the controller at once.
    const VQ::Vec2 direction{std::cos(angleRadians), std::sin(angleRadians)};
    SpaceInputController& input = *route_->inputController();
    input.pointerBegan(Mouse, 0, start);
    const VQ::Vec2 middle = start + direction * (SwipePixels * 0.5f);
    input.pointerMoved(Mouse, 0, middle, start, middle - start, SwipeSeconds * 0.5);
    const VQ::Vec2 end = start + direction * SwipePixels;
    input.pointerMoved(Mouse, 0, end, start, end - middle, SwipeSeconds);
    input.pointerEnded(Mouse, 0, end, start);
    settle();
    return true;
}

void ReplayHarness::pressWait()
{
    humanTurnsAtAction_ = humanTurnsSeen_;
    if (!route_->isStarted())
        return;
    // Sends the release of key code 1 to the input controller, then ticks once.
    route_->inputController()->keyEnded(1);
    tick();
}

bool ReplayHarness::pressRun()
{
    humanTurnsAtAction_ = humanTurnsSeen_;
    // Returns false when the route doesn't offer Run. Otherwise it sets the request flag and ticks
    // once so the route can read it.
    if (!route_->canRun())
        return false;
    route_->runRequested.store(true);
    tick();
    return true;
}

void ReplayHarness::endIntro()
{
    // Triggers CameraCutsceneFinished with an empty payload and then ticks, for routes started
    // with their intro.
    VQ::ThreadEventListeners<CameraCutsceneFinished>::trigger({});
    tick();
}

bool ReplayHarness::tickUntilHumanTurn()
{
    for (int i = 0; i < TickLimit; ++i) {
        // A stopped route also ends the wait with true. False means TickLimit ticks passed without
        // a new human turn.
        if (!route_->isStarted() || humanTurnsSeen_ > humanTurnsAtAction_)
            return true;
        tick();
    }
    return false;
}

bool ReplayHarness::tickUntilEnd()
{
    for (int i = 0; i < TickLimit && route_->isStarted(); ++i)
        tick();
    return !route_->isStarted();
}

bool ReplayHarness::tickUntilResults()
{
    // Returns at once while the route is still running. For an ended route it ticks until a
    // level-complete screen has been recorded, or gives up after TickLimit ticks.
    for (int i = 0; i < TickLimit && !route_->isStarted() && levelComplete().empty(); ++i)
        tick();
    return route_->isStarted() || !levelComplete().empty();
}

std::string ReplayHarness::pieceCells() const
{
    // One line such as "round 2: a(1, 3) b(4, 0)", built from each piece's definition id and cell.
    std::string text = "round " + std::to_string(route_->roundCounter()) + ":";
    for (const auto& piece : route_->pieces())
        text += " " + piece->pieceState().definition().id + describeCell(piece->cell);
    return text;
}

std::string ReplayHarness::board() const
{
    std::ostringstream out;
    const HexGrid& grid = *route_->grid();
    out << "round " << route_->roundCounter() << ", side " << route_->currentSide();
    if (auto side = route_->side(route_->currentSide())) {
        out << ", energy " << side->energy;
        if (side->activeController)
            out << ", steps left " << side->activeController->stepsRemaining;
    }
    out << "\n";
    auto human = human_.lock();
    for (int32_t y = 0; y < grid.ysize(); ++y) {
        // Odd rows are shifted by two more spaces, so the printed rows stagger as the hex rows do.
        out << (y % 2 ? "   " : " ");
        for (int32_t x = 0; x < grid.xsize(); ++x) {
            HexCellPtr cell = grid.getCell({x, y});
            // Every printed cell is four characters wide plus a separator. A cell the grid lacks
            // prints as " .  ".
            std::string text = " .  ";
            if (cell) {
                const std::string& tile = cell->tileState->definition().id;
                // The initials of the tile id's words: "road_lines" is "rl".
                text.clear();
                for (size_t i = 0; i < tile.size(); ++i) {
                    if (i == 0 || tile[i - 1] == '_')
                        text += tile[i];
                }
                // Cuts the initials to two letters or pads them: "grass" becomes "g ".
                text.resize(2, ' ');
                char piece = '_';
                if (cell->occupant)
                    piece = cell->occupant == human ? '@' : static_cast<char>(std::toupper(
                                                                   cell->occupant->pieceState().definition().id[0]));
                text += piece;
                text += ' ';
            }
            out << text << " ";
        }
        out << "\n";
    }
    for (const auto& piece : route_->pieces()) {
        std::string state;
        for (const auto& [id, definition] : piece->pieceState().definition().states) {
            // The state name is found by comparing addresses, so it stays empty unless one entry
            // is the very object that state() refers to.
            if (&definition == &piece->pieceState().state())
                state = id;
        }
        out << "  " << piece->pieceState().definition().id << " " << state << " at " << describeCell(piece->cell)
            << "\n";
    }
    return out.str();
}

std::string ReplayHarness::moves()
{
    std::ostringstream out;
    auto side = route_->side(route_->currentSide());
    // Lists moves only when the current side's active controller is a player piece controller;
    // otherwise it prints a single notice line.
    auto player = side ? std::dynamic_pointer_cast<PlayerPieceController>(side->activeController) : nullptr;
    if (!player)
        return "  no human piece to move\n";
    // The route's mutex is held while its reachable moves are computed and written out.
    std::lock_guard lock(route_->mutex());
    for (const auto& [cell, move] : player->reachableMoves(*route_, *side))
        out << "  " << describeCell(cell) << " kind " << static_cast<int>(move.kind) << " lands "
            << describeCell(move.landing) << " from " << describeCell(move.from) << " for " << move.steps << "\n";
    return out.str();
}

bool ReplayHarness::runScript(const std::string& script)
{
    if (!route_) {
        ADD_FAILURE() << "replay: no route started";
        return false;
    }
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Text from '#' to the end of a line is a comment. A line that is blank after that is
        // skipped but still counted, so the reported line numbers match the script.
        std::string text = line.substr(0, line.find('#'));
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        // The first line that reports a problem stops the script, after one failure naming the
        // route, the line number and the words.
        std::string problem = runLine(words);
        if (!problem.empty()) {
            ADD_FAILURE() << "replay of " << route_->storyRoute().id << ", script line " << number << " \""
                          << join(words, 0) << "\": " << problem;
            return false;
        }
    }
    return true;
}

// Returns an empty string on success or the text of the problem. For wait, run, intro-ends,
// until-end and print, a wrong word count falls through to "unknown command".
std::string ReplayHarness::runLine(const std::vector<std::string>& words)
{
    const std::string& command = words[0];
    HexCoord a, b;
    if (command == "tap") {
        if (words.size() != 3 || !readCell(words, 1, a))
            return "expected: tap X Y";
        return tap(a) ? "" : "cell " + describeCell(a) + " is not on the grid";
    }
    if (command == "drag") {
        if (words.size() != 6 || !readCell(words, 1, a) || words[3] != "to" || !readCell(words, 4, b))
            return "expected: drag X Y to X2 Y2";
        return drag(a, b) ? "" : "a cell is not on the grid";
    }
    if (command == "swipe") {
        float degrees = 0.0f;
        if (words.size() != 4 || !readCell(words, 1, a))
            return "expected: swipe X Y DIRECTION";
        auto named = directions().find(words[3]);
        if (named != directions().end())
            degrees = named->second;
        else if (!readFloat(words[3], degrees))
            return "unknown direction " + words[3];
        // "southeast" is 60 degrees, which is about 1.047 radians.
        return swipe(a, degrees * VQ::Pi / 180.0f) ? "" : "cell " + describeCell(a) + " is not on the grid";
    }
    if (command == "wait" && words.size() == 1) {
        pressWait();
        return "";
    }
    if (command == "run" && words.size() == 1)
        return pressRun() ? "" : "the Run button is not offered now";
    if (command == "ticks") {
        int32_t count = 0;
        // Negative counts are refused; "ticks 0" is accepted and does nothing.
        if (words.size() != 2 || !readInt(words[1], count) || count < 0)
            return "expected: ticks N";
        tick(count);
        return "";
    }
    if (command == "until-turn") {
        if (words.size() != 2 || words[1] != "human")
            return "expected: until-turn human";
        return tickUntilHumanTurn() ? "" : "no human turn started within " + std::to_string(TickLimit) + " ticks";
    }
    if (command == "intro-ends" && words.size() == 1) {
        endIntro();
        return "";
    }
    if (command == "until-end" && words.size() == 1)
        return tickUntilEnd() ? "" : "the route did not end within " + std::to_string(TickLimit) + " ticks";
    if (command == "expect") {
        // What an ended route shows comes once its last moves have played
        // out: every check sees it.
        if (!tickUntilResults())
            return "no results within " + std::to_string(TickLimit) + " ticks of the route's end";
        // Every expectation first waits for results, which returns at once while the route is
        // still running.
        return runExpect(words);
    }
    if (command == "print" && words.size() == 1) {
        std::cout << board();
        return "";
    }
    if (command == "print" && words.size() == 2 && words[1] == "moves") {
        std::cout << board() << moves();
        return "";
    }
    return "unknown command";
}

std::string ReplayHarness::runExpect(const std::vector<std::string>& words)
{
    const std::string what = words.size() > 1 ? words[1] : "";
    // An event check scans forward from matched_. A match moves matched_ past it, so expected
    // events must appear in order and each is used once, while "no-event" never advances it.
    if (what == "event" || what == "no-event") {
        if (words.size() < 3)
            return "expected: expect " + what + " NAME [WORDS]";
        auto name = eventLines().find(words[2]);
        if (name == eventLines().end())
            return "unknown event " + words[2];
        std::string needle = name->second;
        // Any extra words must follow the tape line's first word exactly. "expect event energy 3"
        // matches "Energy 3" and "Energy 3 more", but not "Energy 30".
        if (words.size() > 3)
            needle += " " + join(words, 3);
        // Given the events "StepsTaken 1" and "Energy 3" with matched_ at 0, "expect event energy
        // 3" matches the second and sets matched_ to 2.
        for (size_t i = matched_; i < events_.size(); ++i) {
            if (!lineMatches(events_[i], needle))
                continue;
            if (what == "no-event")
                return "unexpected event \"" + events_[i] + "\"";
            matched_ = i + 1;
            return "";
        }
        if (what == "no-event")
            return "";
        std::string seen;
        for (size_t i = matched_; i < events_.size(); ++i)
            seen += "\n    " + events_[i];
        // The failure lists every event since the last match, to show what did happen instead.
        return "no event \"" + needle + "\" among the " + std::to_string(events_.size() - matched_) +
               " since the last match:" + seen;
    }
    if (what == "progress") {
        if (words.size() != 4 || (words[3] != "completed" && words[3] != "not-completed"))
            return "expected: expect progress ROUTE completed|not-completed";
        // Reads the player's saved progress for the named route, which may differ from the route
        // being replayed.
        const bool completed = player().hasCompletedRoute(words[2]);
        if (completed != (words[3] == "completed"))
            return words[2] + (completed ? " is completed" : " is not completed");
        return "";
    }
    if (what == "outcome") {
        if (words.size() != 3)
            return "expected: expect outcome completed|time-up|arrested|hit";
        if (levelComplete().empty())
            return "the route has not ended";
        // Judges only the last level-complete screen, taking the first human player's stats from
        // it.
        const ShowLevelCompleteScreen& end = levelComplete().back();
        const SideRouteStats& human = end.sides.at(route_->storyRoute().humanPlayerIds.front());
        // The checks run in order, so time-up wins over arrested, arrested over hit, and hit over
        // completed. Completed needs every human piece finished, and anything else stays
        // "unfinished".
        std::string outcome = "unfinished";
        if (end.timeUp)
            outcome = "time-up";
        else if (!human.arrested.empty())
            outcome = "arrested";
        else if (!human.taken.empty())
            outcome = "hit";
        else if (human.finished == human.pieces)
            outcome = "completed";
        return outcome == words[2] ? "" : "the outcome is " + outcome;
    }
    if (what == "piece-at") {
        HexCoord expected;
        if (words.size() != 4 || !readCell(words, 2, expected))
            return "expected: expect piece-at X Y";
        // humanCell() is compared as it stands after the results wait, so a piece that has left
        // the route is checked at its last recorded cell.
        return humanCell() == expected ? "" : "the human piece is at " + describeCell(humanCell());
    }
    if (what == "unlocked") {
        if (words.size() != 3)
            return "expected: expect unlocked slips|shoves|run";
        const std::optional<bool> unlocked = abilityUnlocked(player(), words[2]);
        if (!unlocked)
            return "unknown ability " + words[2];
        return *unlocked ? "" : words[2] + " are not unlocked";
    }
    if (what == "energy") {
        int32_t expected = 0;
        if (words.size() != 3 || !readInt(words[2], expected))
            return "expected: expect energy N";
        // Reads the first human side's energy as it stands now.
        const int32_t energy = route_->side(route_->storyRoute().humanPlayerIds.front())->energy;
        return energy == expected ? "" : "the energy is " + std::to_string(energy);
    }
    return "unknown expectation";
}

} // namespace RouteTest
