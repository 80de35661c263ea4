// The piece controller base: turns, interactions, shoves, and the shared
// direction and pick rules.
#include "game/world/GamePieceController.h"

#include "engine/core/RandomNumber.h"
#include "game/world/GamePiece.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/Route.h"
#include "game/world/TileState.h"
#include "game/data/TileLibrary.h"

#include <cmath>

namespace Game {
namespace {

constexpr double TwoPi = 2.0 * M_PI;

// Offsets by sector 0 to 5, in the neighbour-link order of the grid.
constexpr int OffsetsRowOdd[6][2] = {{1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}, {1, 0}};
constexpr int OffsetsRowEven[6][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, 0}};
constexpr int OffsetsColumnOdd[6][2] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}};
constexpr int OffsetsColumnEven[6][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// A cell a shoved piece may go to: it exists, has a tile state with height at most 0, and holds no
// occupant.
bool isFreeAndLow(const HexCellPtr& cell)
{
    return cell && cell->tileState && cell->tileState->state().Height <= 0 && !cell->occupant;
}

} // namespace

// With orientation false the angle is turned back by pi/6 and parity comes from y; with true,
// parity comes from x. The angle is then wrapped into [0, 2 pi) and cut into six sectors of pi/3,
// which index the offset table for that orientation and parity. For example orientation false and
// angle 0 give a = 11 pi/6, so sector 5.
HexCoord neighbourCoordInDirection(HexCoord coord, float angle, bool orientation)
{
    double a = angle;
    bool odd;
    if (!orientation) {
        a -= M_PI / 6.0;
        odd = (coord.y & 1) != 0;
    } else {
        odd = (coord.x & 1) != 0;
    }
    a = std::fmod(a, TwoPi);
    if (a < 0.0)
        a += TwoPi;
    int sector = static_cast<int>(std::floor(a / (M_PI / 3.0)));
    // Rounding can lift an angle just below 2 pi to sector 6, so the sector is clamped.
    if (sector > 5)
        sector = 5;
    if (sector < 0)
        sector = 0;
    const int(*table)[2] = !orientation ? (odd ? OffsetsRowOdd : OffsetsRowEven)
                                        : (odd ? OffsetsColumnOdd : OffsetsColumnEven);
    return HexCoord{coord.x + table[sector][0], coord.y + table[sector][1]};
}

std::shared_ptr<HexCell> neighbourInDirection(const HexGrid& grid, HexCoord coord, float angle)
{
    return grid.getCell(neighbourCoordInDirection(coord, angle, grid.orientation()));
}

// The angle in the x-y plane from `from` to `to`, in [0, 2 pi); z is ignored and equal points give
// 0. The cast to float can round up to 2 pi, which is mapped to 0.
float directionBetween(const VQ::Vec3& from, const VQ::Vec3& to)
{
    double a = std::atan2(static_cast<double>(to.y) - from.y, static_cast<double>(to.x) - from.x);
    if (a < 0.0)
        a += TwoPi;
    float result = static_cast<float>(a);
    return result >= static_cast<float>(TwoPi) ? 0.0f : result;
}

// Scales a 32-bit random value onto [0, n) as n * r / (2^32 - 1); only r at its maximum gives n,
// which is clamped to n - 1. For example n 3 and r 2^31 give 1.
size_t pickIndex(size_t n, uint32_t r)
{
    uint64_t index = static_cast<uint64_t>(n) * r / 4294967295ull;
    return index >= n ? n - 1 : static_cast<size_t>(index);
}

GamePieceController::GamePieceController(int32_t playerId, const std::shared_ptr<GamePiece>& piece)
    : playerId_(playerId), piece_(piece)
{
}

GamePieceController::~GamePieceController() = default;

void GamePieceController::update(double) {}

int32_t GamePieceController::stepsPerTurn() const
{
    auto p = piece();
    // With the piece gone there are no steps.
    return p ? p->pieceState().state().StepsPerTurn : 0;
}

void GamePieceController::resetTurn()
{
    turnTaken = false;
}

void GamePieceController::takeTurn(Route&, PlayerController&)
{
    // Only the first call after resetTurn counts; repeats in the same turn do nothing.
    if (turnTaken)
        return;
    turnTaken = true;
    if (auto p = piece())
        p->advanceTurn();
}

bool GamePieceController::canAct(int32_t playerId) const
{
    auto p = piece();
    return playerId == playerId_ && p && !p->isInactive();
}

void GamePieceController::spendSteps(int32_t n)
{
    // Never drops below zero.
    stepsRemaining = std::max(stepsRemaining - n, 0);
}

InteractionKind GamePieceController::stateInteraction(const GamePiece& other) const
{
    auto own = piece();
    if (!own)
        return InteractionKind::BlockedBy;
    // The other piece's type is looked up in the table of this piece's current state; an unknown
    // type, or a piece that is gone, blocks.
    const auto& table = own->pieceState().state().interactions;
    auto found = table.find(other.pieceState().definition().type);
    return found == table.end() ? InteractionKind::BlockedBy : found->second;
}

InteractionKind GamePieceController::interactionWith(const PlayerController&,
                                                     const std::shared_ptr<GamePiece>& other) const
{
    // An inactive piece neither blocks nor interacts.
    if (!other || other->isInactive())
        return InteractionKind::None;
    return stateInteraction(*other);
}

bool GamePieceController::interact(Route& route, PlayerController&, const std::shared_ptr<GamePiece>& other,
                                   float angle)
{
    // Returns false for a block, a failed shove, an order the other cannot take or an unknown
    // kind; true otherwise.
    if (!other)
        return true;
    auto own = piece();
    switch (stateInteraction(*other)) {
    case InteractionKind::None:
        return true;
    case InteractionKind::BlockedBy:
        if (own)
            own->fireTrigger("blocked", false);
        return false;
    case InteractionKind::Shove:
        return shove(route, other, angle);
    case InteractionKind::Hit:
        // Marked taken before its trigger fires.
        other->taken = true;
        other->fireTrigger("hit", false);
        return true;
    case InteractionKind::Collect:
        other->taken = true;
        other->fireTrigger("collected", false);
        return true;
    case InteractionKind::Order:
        if (!other->pieceState().hasExit("order"))
            return false;
        other->fireTrigger("order", false);
        return true;
    case InteractionKind::Arrest:
        other->arrested = true;
        other->fireTrigger("arrested", false);
        // Arresting the piece being chased ends the chase: the target is dropped and the own piece
        // gets its target_reached trigger.
        if (target() == other) {
            target_.reset();
            if (own)
                own->fireTrigger("target_reached", false);
        }
        return true;
    case InteractionKind::Arrested:
        if (own) {
            own->arrested = true;
            own->fireTrigger("arrested", false);
        }
        return true;
    }
    return false;
}

void GamePieceController::setTarget(const std::shared_ptr<GamePiece>& newTarget)
{
    target_ = newTarget;
    if (auto own = piece())
        own->fireTrigger("get_target", false);
}

// Prefers the neighbour in the shove direction; otherwise picks, with the route's random numbers,
// one of the free, low cells reachable from the other piece's cell, leaving out the direct one.
std::shared_ptr<HexCell> GamePieceController::findShoveCell(Route& route, const GamePiece& other, float angle) const
{
    const HexGrid& grid = *route.grid();
    HexCellPtr direct = neighbourInDirection(grid, other.cell, angle);
    if (isFreeAndLow(direct))
        return direct;
    std::vector<HexCellPtr> candidates;
    for (const auto& [cell, steps] : grid.reachableCells(other.cell)) {
        (void)steps;
        if (cell == direct || !isFreeAndLow(cell))
            continue;
        candidates.push_back(cell);
    }
    if (candidates.empty())
        return nullptr;
    return candidates[pickIndex(candidates.size(), route.random().next())];
}

bool GamePieceController::shove(Route& route, const std::shared_ptr<GamePiece>& other, float angle)
{
    HexCellPtr cell = findShoveCell(route, *other, angle);
    if (!cell)
        return false;
    // The shoved piece keeps its yaw and runs a "shoved" step, and the route moves it from its old
    // cell to the new one.
    other->queueMove(cell->position, other->yaw, "shoved");
    route.movePiece(other->cell, cell->coord);
    // The shove is counted for this controller's side when the route has one.
    if (auto side = route.side(playerId_))
        side->stats.shoves += 1;
    if (auto own = piece())
        route.keepShovedPieceOnScreen(*own, *other);
    return true;
}

} // namespace Game
