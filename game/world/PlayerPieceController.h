// The controller of the human side's piece: the search of the cells it can
// reach this turn and what a move to each would do, the moves themselves
// (steps, slips over raised tiles, shoves, pick-ups, orders at stands), its
// steps reported to the interface, the shove gate, and its exits.
// Tick thread (and the route's input), under the route's mutex.
#pragma once

#include "game/world/GamePieceController.h"

#include <atomic>
#include <map>
#include <string>

namespace Game {

class PieceLibrary;

// What a move to a cell does.
enum class MoveKind : int32_t {
    Enter = 0,            // a plain step, or onto a piece that lets the piece go on
    CanShove = 1,         // the cell's piece can be shoved out of the way
    CouldShove = 2,       // a shove, but no energy or no free cell for the shoved piece
    SlideOver = 3,        // a raised cell the piece slips over
    SlideInto = 4,        // the landing cell of a slip
    SlideBlocked = 5,     // a raised cell that cannot be slipped over
    SlideNoEnergy = 6,    // a raised cell the piece could slip over with energy
    Unreachable = 7,      // slips locked, impassable, or a raised landing
    Blocked = 8,          // the cell's piece blocks the human piece
    CanShoveArrester = 9, // a shove of a piece that would arrest the human piece
};

// The search's result for one cell.
struct ReachableMove {
    MoveKind kind = MoveKind::Unreachable;
    HexCoord landing; // where the piece ends up
    HexCoord from;    // the cell the last step is made from
    int32_t steps = 0;
};

// One pending entry of the search: a cell, the cell it is reached from and
// the steps spent to get there.
struct ReachEntry {
    HexCoord cell;
    HexCoord previous;
    int32_t steps = 0;
};

using ReachableMoves = std::map<HexCoord, ReachableMove>;

class PlayerPieceController : public GamePieceController {
public:
    using GamePieceController::GamePieceController;

    // Also reports the new count (StepsRemainingChanged).
    void spendSteps(int32_t n) override;
    // A Shove counts only with "ShovesUnlocked" and at least 1 energy;
    // otherwise the piece is blocked.
    InteractionKind interactionWith(const PlayerController& side,
                                    const std::shared_ptr<GamePiece>& other) const override;
    // Shoves cost energy and earn points; pick-ups go to the player's
    // progress; orders at stands give items or energy.
    bool interact(Route& route, PlayerController& side, const std::shared_ptr<GamePiece>& other,
                  float angle) override;

    // Every cell the piece can reach with its steps left, and what a move
    // there does. Each cell gets the fewest steps that reach it.
    ReachableMoves reachableMoves(Route& route, PlayerController& side);
    // Writes the record(s) one search entry gives.
    void classifyMove(Route& route, PlayerController& side, const ReachEntry& entry, ReachableMoves& moves);
    // One move toward the cell under `point` (a ground point in the world);
    // `stepName` names the move step ("drop", "move" or "swipe"). False, and
    // nothing spent, when the move is refused.
    bool moveStep(const VQ::Vec3& point, Route& route, PlayerController& side, const std::string& stepName);

    // Lifting and dragging the piece.
    void startDrag(Route& route, PlayerController& side);
    void dragTo(const VQ::Vec3& point, Route& route, PlayerController& side);
    // Puts the piece back on its cell.
    void cancelDrag(Route& route);
    // The movement overlay for the current search, the cell under `point`
    // highlighted.
    void showMoveOverlay(Route& route, PlayerController& side, const VQ::Vec3& point);

    // The piece stands on the cell of one of its waypoints.
    bool isAtExit() const;
    // A temporary exit marker on every waypoint cell, each announced for
    // the off-screen arrows.
    void showExits(Route& route);

    // Set by the route that owns the side: the player's progress the gate
    // reads. May stay null (shoves locked).
    void setShovesUnlocked(const std::atomic<bool>* flag) { shovesUnlocked_ = flag; }
    // Set by the route that owns the side: the items' definitions (the slip
    // height of passive items, the items of stands). May stay null: slips
    // then reach height 1 only, and an order that gives an item is fatal.
    void setPieceLibrary(std::shared_ptr<const PieceLibrary> library) { pieces_ = std::move(library); }

private:
    bool shovesAllowed(Route& route) const;
    bool slipsAllowed(Route& route) const;
    int32_t slipHeightLimit(Route& route) const;
    const PieceLibrary& pieces() const;

    const std::atomic<bool>* shovesUnlocked_ = nullptr;
    std::shared_ptr<const PieceLibrary> pieces_;
};

} // namespace Game
