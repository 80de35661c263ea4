// The end of a shipped route as the player sees it: won, run down, arrested
// or out of time, the progress is saved in the tick play stops; the move
// that ended the route plays out, the pieces come to rest, and only then are
// the results asked for, the camera keeping the walker in sight where it
// stands. And no turn is announced or counted that is never played.
#include "ReplayHarness.h"

#include "engine/core/Log.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace RouteTest {
namespace {

using namespace Game;

// The log lines written while it lives (one at a time: the observer is the
// process's).
class LogLines {
public:
    LogLines()
    {
        std::lock_guard lock(mutex());
        lines().clear();
        VQ::setLogObserver([](int, const char* line) {
            std::lock_guard held(mutex());
            lines().emplace_back(line);
        });
    }
    ~LogLines() { VQ::setLogObserver(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines so far that start with `prefix`.
    std::vector<std::string> startingWith(const std::string& prefix) const
    {
        std::lock_guard lock(mutex());
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        }
        return found;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
};

// `lines` written `count` times.
std::string repeated(const std::string& lines, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += lines;
    return text;
}

const char* const PlayStopped = "Route: play has stopped";
const char* const PlayersTurn = "Route: the player's turn";

// A play of a shipped route up to its end: the script's last line ends it,
// or leads to the computer turn that does.
struct Ending {
    const char* name;
    const char* routeId;
    std::string script;
    bool won;
    // Where the walker stands once play has stopped: on its goal, or where
    // it was caught.
    HexCoord walker;
    // The human turns played, each announced once.
    int turnsPlayed;
    // Every side's turns in the results, by player id: those it ended, and
    // the one the route ended in; none after the walker was caught.
    std::map<int32_t, int> sideTurns;
};

const Ending endings[] = {
    {"Won", "intro_1", R"(
        tap 3 0                  # round the kiosk
        until-turn human
        tap 5 1                  # three steps onto the goal
     )", true, {5, 1}, 2, {{0, 2}}},
    {"RunDown", "intro_2", R"(
        tap 2 2                  # onto the eastbound lane
        wait
        until-turn human
        wait                     # the car comes
     )", false, {2, 2}, 2, {{0, 2}, {1, 1}, {2, 1}, {3, 1}}},
    {"Arrested", "downtown_1", R"(
        tap 2 4                  # in the officer's way
        wait
        until-turn human
        wait
        until-turn human
        wait                     # the officer steps onto the walker
     )", false, {2, 4}, 3, {{0, 3}, {1, 3}, {2, 1}}},
    {"TimeUp", "intro_1", repeated("wait\nuntil-turn human\n", 7) + "wait  # the eighth round ends the route\n",
     false, {0, 1}, 8, {{0, 8}}},
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class RouteEnd : public testing::TestWithParam<Ending> {};

// The saved progress, as a new start reads it.
std::unique_ptr<Player> savedProgress(ReplayHarness& replay)
{
    auto saved = std::make_unique<Player>();
    saved->setRouteLibrary(replay.world().routes);
    saved->load();
    return saved;
}

TEST_P(RouteEnd, TheResultsComeOnceThePiecesRestAndTheProgressIsSavedAsPlayStops)
{
    const Ending& c = GetParam();
    LogLines log;
    ReplayHarness replay;
    replay.startRoute(c.routeId);
    ASSERT_TRUE(replay.runScript(c.script));
    ASSERT_TRUE(replay.tickUntilEnd()) << "the route did not end";

    // The tick in which play stops: saved, and no results yet.
    EXPECT_TRUE(replay.levelComplete().empty()) << "the results were asked for as play stopped";
    ASSERT_TRUE(std::filesystem::exists(replay.preferencesFolder() / "player.fb")) << "not saved as play stopped";
    EXPECT_EQ(savedProgress(replay)->hasCompletedRoute(c.routeId), c.won);

    // The results come only after the pieces have come to rest.
    ASSERT_TRUE(replay.tickUntilResults());
    ASSERT_EQ(replay.levelComplete().size(), 1u);
    for (const auto& piece : replay.route().pieces())
        EXPECT_TRUE(piece->steps().empty()) << piece->pieceState().definition().id << " still moves";
    // Play had stopped before, the walker left on the board where it stands.
    const std::string cell = "(" + std::to_string(c.walker.x) + ", " + std::to_string(c.walker.y) + ")";
    EXPECT_EQ(log.startingWith(PlayStopped),
              std::vector<std::string>{"Route: play has stopped; the walker stands at " + cell + "."});
    EXPECT_EQ(replay.humanCell(), c.walker);
}

// Plays the ending's route by its script until the results are asked for.
void playToTheResults(ReplayHarness& replay, const Ending& c)
{
    replay.startRoute(c.routeId);
    ASSERT_TRUE(replay.runScript(c.script));
    ASSERT_TRUE(replay.tickUntilEnd());
    ASSERT_TRUE(replay.tickUntilResults());
}

// A turn is announced (in the log, and to the HUD) only when it is played:
// not the turn that would follow the last round, nor one of a walker that
// was taken or arrested during the computer's turn.
TEST_P(RouteEnd, OnlyTheTurnsPlayedAreAnnounced)
{
    const Ending& c = GetParam();
    LogLines log;
    ReplayHarness replay;
    playToTheResults(replay, c);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(replay.levelComplete().size(), 1u);
    const std::vector<std::string> turns = log.startingWith(PlayersTurn);
    EXPECT_EQ(static_cast<int>(turns.size()), c.turnsPlayed) << testing::PrintToString(turns);
    EXPECT_EQ(replay.levelComplete()[0].sides.at(0).turns, c.turnsPlayed);
    int started = 0;
    for (const std::string& line : replay.events())
        started += line == "HumanTurnStarted" ? 1 : 0;
    EXPECT_EQ(started, c.turnsPlayed);
}

// Whatever ended the route, the view is asked once to keep the walker in
// sight where it stands (the results, which will stand over the middle of
// the window, then keep it beside them), and never again to bring it to the
// middle.
TEST_P(RouteEnd, TheViewKeepsTheWalkerInSightWhereItStands)
{
    const Ending& c = GetParam();
    ReplayHarness replay;
    playToTheResults(replay, c);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string>& calls = replay.keepCalls();
    const std::string inSight = "queueKeepPieceInSight " + describe(HexGrid::coordToPoint(c.walker, false));
    const auto kept = std::find(calls.begin(), calls.end(), inSight);
    ASSERT_NE(kept, calls.end()) << "the end does not keep the walker in sight at (" << c.walker.x << ", "
                                 << c.walker.y << ")";
    for (auto later = kept + 1; later != calls.end(); ++later)
        ADD_FAILURE() << "after the end: " << *later;
}

// The results count every side's turns as played: the turn the route ended
// in counts for the side whose turn it was, and a computer turn that ended
// with the walker caught is the last counted, for every side.
TEST_P(RouteEnd, TheResultsCountEverySidesTurnsPlayed)
{
    const Ending& c = GetParam();
    ReplayHarness replay;
    playToTheResults(replay, c);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(replay.levelComplete().size(), 1u);
    std::map<int32_t, int> turns;
    for (const auto& [id, side] : replay.levelComplete()[0].sides)
        turns[id] = side.turns;
    EXPECT_EQ(turns, c.sideTurns);
}

INSTANTIATE_TEST_SUITE_P(Endings, RouteEnd, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

} // namespace
} // namespace RouteTest
