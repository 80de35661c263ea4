// The route being played: one story route on its layout's hex grid, with its
// sides, pieces and controllers, turns and rounds, spawners, triggers, jerk
// points and its end recorded in the player's progress. Split by concern:
// Route.cpp (set-up, start, pieces), Route_turns.cpp (tick, turns, spawners),
// Route_moves.cpp (moves, points), Route_triggers.cpp, Route_end.cpp.
// Set-up and start: draw thread under the game's space mutex. Tick: tick
// thread. Every operation that touches pieces, sides or controllers holds
// the route's recursive mutex.
#pragma once

#include "game/data/RouteRecords.h"
#include "game/world/GameSpace.h"
#include "game/world/HexGrid.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VQ {
class RandomNumber;
class SaveProblemHold;
}

namespace Game {

class GamePiece;
class GamePieceController;
class PieceLibrary;
class Player;
class PlayerController;
class PlayerPauseLock;
class RouteLibrary;
class RouteViewPort;
class TileLibrary;
class WorldPorts;
struct RouteLayoutTrigger;
struct ShowLevelCompleteScreen;
struct Spawner;
struct Story;
struct StoryRoute;

// What a route reads and writes outside itself. The libraries and the
// player outlive the route; `ports` may be null (nothing is shown, and no
// gesture finds a piece or a cell). screenSize gives the screen in pixels
// (a pan starts from its centre; (0, 0) when not set).
struct RouteServices {
    std::shared_ptr<const RouteLibrary> routes;
    std::shared_ptr<const TileLibrary> tiles;
    std::shared_ptr<const PieceLibrary> pieces;
    std::shared_ptr<Player> player;
    WorldPorts* ports = nullptr;
    std::function<VQ::Vec2()> screenSize;
    // Runs `work` on the tick thread once the tick that asks has let go of
    // the game's locks (the game object's tick and space mutexes), before
    // the next tick; empty runs it at once. The progress is saved through
    // it: a save may wait for another copy of the game, and input, the
    // window's handlers and drawing must not wait with it.
    std::function<void(std::function<void()>)> runAfterTick;
};

// One spawner's schedule while the route runs.
struct SpawnerState {
    const Spawner* spawner = nullptr;
    std::string spawnName; // story route id _ spawner id
    int32_t countdown = 0;
    int32_t spawned = 0;
    int32_t cyclePosition = 0;
};

// A trigger without a cell and its round counter.
struct TurnTriggerState {
    int32_t counter = 0;
    const RouteLayoutTrigger* trigger = nullptr;
};

class Route : public GameSpace {
public:
    // The story and story route stay owned by the route library.
    Route(const Story& story, const StoryRoute& storyRoute, RouteServices services);
    ~Route() override;

    // The whole set-up; broken data is fatal. Draw thread.
    bool initialise() override;
    // Starts play, with the camera intro unless skipIntro or the story route
    // has none. Draw thread.
    void start(bool skipIntro) override;
    void leave() override;
    // Tick thread.
    void tick(double dt) override;
    // Claims inputs once play has started. Main thread.
    void handleInput(VQ::Input& input) override;

    // Gestures (Route_input.cpp); each holds the mutex for its whole run.
    // A press notes the piece under the pointer as the screen shows it then
    // (its figure, else the occupant of the cell under the pointer); the hold
    // that follows, a quarter of a second later, lifts that piece even when
    // the camera glided or the piece walked on meanwhile. Main thread.
    void press(VQ::Vec2 point) override;
    // A hold on a piece that may act for the current side lifts it (the
    // human side's piece) for a drag; any other hold pans the camera.
    // Tick thread.
    void hold(VQ::Vec2 point) override;
    // Main thread. A drag keeps the lifted piece on screen, so the camera
    // may glide under a pointer held still: a drop where the last drag was
    // puts the piece on the cell that drag showed it over, as the screen
    // showed it then. A drop where a control of the interface (a button, a
    // panel) covers the pointer is no drop on the route: the piece goes back.
    void drag(VQ::Vec2 point) override;
    void cancelDrag() override;
    void drop(VQ::Vec2 point) override;
    // One tap moves the active human piece, makes a tapped piece of the side
    // active, or opens the cell; two centre the camera. Tick thread.
    void tap(int32_t count, VQ::Vec2 point) override;
    // One step of the human piece the swipe began on. Main thread.
    void swipe(VQ::Vec2 start, float angle) override;
    // Action 1 (the wait key) asks to end the human turn. Main thread.
    void keyReleased(int32_t key) override;
    // The piece in play whose mesh box, placed and turned as the route view
    // draws the piece, the ray meets nearest to the ray's origin (the later
    // one in the list on a tie). Fatal when there is no mesh library. Takes
    // the mutex.
    std::shared_ptr<GamePiece> pickPiece(const VQ::Ray& ray);

    // Creates a piece on a cell (fatal on a live occupant). Under the mutex.
    std::shared_ptr<GamePiece> spawnPiece(const std::string& pieceId, HexCoord cell, float rotation,
                                          const std::string& stateId);

    // Turns (Route_turns.cpp). Tick thread, under the mutex.
    void advanceTurn();
    void runSpawners();
    void purgeFinishedPieces();
    // The current side is human, has not run this turn and has energy.
    // Any thread; takes the mutex.
    bool canRun();

    // Moves and points (Route_moves.cpp). Under the mutex.
    void movePiece(HexCoord from, HexCoord to);
    void addStepsTaken(int32_t playerId, int32_t steps);
    void awardShovedJerkPoint(int32_t playerId, const GamePiece& piece);
    void awardReRoutedJerkPoint(const GamePiece& piece, const GamePiece& blocker);
    void awardBlockedJerkPoint(const GamePiece& blocked, const GamePiece& blocker);
    void keepShovedPieceOnScreen(const GamePiece& shover, const GamePiece& shoved);

    // Triggers (Route_triggers.cpp). Under the mutex.
    void checkCellTriggers(const HexCellPtr& cell, const std::shared_ptr<GamePiece>& piece, TriggerType type);
    void applyTrigger(const RouteLayoutTrigger& trigger);
    void fireTileTrigger(const HexCellPtr& cell, const std::string& name);
    void advanceTriggerTurns();
    void fireStartTriggers();
    std::shared_ptr<PlayerPauseLock> pauseSide(int32_t playerId);

    // The end (Route_end.cpp). Tick thread.
    // Ends a route whose human pieces are all out of play, or whose round
    // limit is reached: play stops, a completion is recorded, the end
    // triggers apply and the progress is saved at once, outside the mutex.
    // The results are asked for once the pieces have come to rest.
    void checkCompletion();
    // The end at the round limit: play stops and the time-up results wait
    // for the pieces to rest. The caller saves the progress once it has
    // released the mutex. Takes the mutex.
    void endOutOfTurns();
    // How long the pieces stand at rest, once the move that ended the
    // route has played out, before the results are asked for: the player
    // sees where the walker stands first.
    static constexpr double RestBeforeResultsSeconds = 1.0;
    // The longest the results wait for pieces that never come to rest (a
    // state whose time never runs out).
    static constexpr double LongestEndingSeconds = 10.0;

    // The controller of a piece, from the first side that has one. Takes
    // the mutex.
    std::shared_ptr<GamePieceController> findPieceController(const GamePiece& piece);
    // The side with that id, or empty.
    std::shared_ptr<PlayerController> side(int32_t playerId) const;
    // The side that item, screen and energy effects address: the current
    // side when it is human, otherwise the first human side.
    std::shared_ptr<PlayerController> effectSide() const;

    // The current route view (may be empty).
    std::shared_ptr<RouteViewPort> view() const;
    const std::shared_ptr<HexGrid>& grid() const { return grid_; }
    VQ::RandomNumber& random() { return *random_; }
    std::recursive_mutex& mutex() { return mutex_; }
    const std::vector<std::shared_ptr<GamePiece>>& pieces() const { return pieces_; }
    const std::map<int32_t, std::shared_ptr<PlayerController>>& sides() const { return sides_; }
    const std::vector<SpawnerState>& spawnerStates() const { return spawnerStates_; }
    const std::vector<TurnTriggerState>& turnTriggers() const { return turnTriggers_; }
    const std::map<std::string, bool>& waypointHolds() const { return waypointHolds_; }
    int32_t roundCounter() const { return roundCounter_; }
    int32_t currentSide() const { return currentSide_; }
    bool isStarted() const { return started_.load(); }
    const Story& story() const { return *story_; }
    const StoryRoute& storyRoute() const { return *storyRoute_; }
    Player& player() const;
    // Saves the progress once the tick has let go of the game's locks
    // (RouteServices::runAfterTick). Tick thread, outside the route's mutex.
    void saveProgress();

    // Set by the interface (Run and Wait buttons, the wait key); taken by
    // the tick. Any thread.
    std::atomic<bool> waitRequested{false};
    std::atomic<bool> runRequested{false};

private:
    void endIntro();
    void applyRun();
    bool humanSideInPlay() const;
    // The first human side's first piece, while it has one.
    std::shared_ptr<GamePiece> walker() const;
    // Once the route has ended: the pieces play out the moves they had
    // queued, so the move that ended it shows in full; once they rest, and
    // have stood for RestBeforeResultsSeconds, the results are asked for.
    // Tick thread.
    void playLastMoves(double dt);
    // Stops play with the results to show once the pieces rest, and keeps
    // the walker in sight meanwhile. Under the mutex.
    void stopPlay(ShowLevelCompleteScreen results);
    // The results, then what the end triggers announced, then the troubles
    // of the end's save. Under the mutex.
    void askForResults();
    // Runs an announcement of a trigger's effect (an event, a sound) now,
    // or, while the end triggers apply, keeps it for after the results.
    // Under the mutex.
    void announce(std::function<void()> announcement);
    void fireEndTriggers();
    void applyTriggersOfType(TriggerType type);
    bool collectedRuleAllows(const RouteLayoutTrigger& trigger) const;
    // Whether a check of the cell's triggers of `type`, with `piece` (or
    // none), would fire this trigger now.
    bool cellTriggerApplies(const RouteLayoutTrigger& trigger, const std::shared_ptr<GamePiece>& piece,
                            TriggerType type);
    // Whether the cell has a tap trigger that has not fired yet and that a
    // tap would fire now.
    bool hasPendingTapTrigger(const HexCell& cell);
    void showTileState(const HexCellPtr& cell);
    std::map<int32_t, struct SideRouteStats> copyStats() const;
    VQ::Vec3 cellCentre(HexCoord coord) const;
    void buildTileRings(const std::vector<HexCoord>& startCells);
    // The view camera's ray through a screen point, in whole pixels.
    std::optional<VQ::Ray> rayThrough(VQ::Vec2 point) const;
    // Where the ray meets the ground plane z = 0; +infinity when it misses
    // (no cell lies there).
    static VQ::Vec3 groundPoint(const std::optional<VQ::Ray>& ray);
    std::shared_ptr<GamePiece> pieceUnder(const std::optional<VQ::Ray>& ray);
    // The piece whose figure is under the screen point, else the occupant of
    // the cell under it. Called with the mutex held.
    std::shared_ptr<GamePiece> pieceAt(VQ::Vec2 point);

    std::shared_ptr<HexGrid> grid_;
    std::recursive_mutex mutex_;
    std::vector<SpawnerState> spawnerStates_;
    std::vector<std::shared_ptr<GamePiece>> pieces_;
    std::map<int32_t, std::shared_ptr<PlayerController>> sides_;
    std::shared_ptr<GamePiece> heldPiece_;
    // What the last press found under its point, for the hold at that point.
    std::optional<VQ::Vec2> pressedPoint_;
    std::weak_ptr<GamePiece> pressedPiece_;
    std::shared_ptr<GamePieceController> heldController_;
    // The pointer of the held piece's last drag and the ground point under
    // it then, where the piece was shown.
    struct DraggedTo {
        VQ::Vec2 point;
        VQ::Vec3 ground;
    };
    std::optional<DraggedTo> draggedTo_;
    VQ::Vec3 holdGroundPoint_;
    VQ::Vec3 holdCentrePoint_;
    int32_t roundCounter_ = 0;
    int32_t currentSide_ = 0;
    const Story* story_;
    const StoryRoute* storyRoute_;
    std::atomic<bool> started_{false};
    // Set by every end of play; the queued moves then still play out, once.
    std::atomic<bool> ended_{false};
    bool lastMovesPlayed_ = false;
    // A side's turn has started and not yet ended.
    bool turnUnderway_ = false;
    // The end's results until they are asked for, what the end triggers
    // announced meanwhile, and the time since play stopped and since the
    // pieces came to rest.
    std::unique_ptr<ShowLevelCompleteScreen> results_;
    // A save that fails at the end is told over the results, after them.
    std::unique_ptr<VQ::SaveProblemHold> saveProblemsHeld_;
    bool holdingAnnouncements_ = false;
    std::vector<std::function<void()>> heldAnnouncements_;
    double endingSeconds_ = 0.0;
    double restingSeconds_ = 0.0;
    std::vector<TurnTriggerState> turnTriggers_;
    std::map<std::string, bool> waypointHolds_;
    std::shared_ptr<VQ::RandomNumber> random_;
    RouteServices services_;
    bool introListening_ = false;
};

} // namespace Game
