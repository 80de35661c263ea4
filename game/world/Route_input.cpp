// The route's answers to the player's gestures: picking the piece or cell
// under the pointer, holds that lift the human piece or pan the camera, drags
// and drops, taps that move the piece or open a cell, swipes of one step.
// Each gesture holds the route's mutex for its whole run.
#include "game/world/Route.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/Queries.h"
#include "game/data/GameEvents.h"
#include "game/data/PieceLibrary.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/PlayerController.h"
#include "game/world/PlayerPieceController.h"
#include "game/world/WorldPorts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

// The slab test: the ray (direction normalised) meets the box when the
// latest entry over the three axes, raised to 0, comes before the earliest
// exit.
bool rayHitsBox(const VQ::Ray& ray, const VQ::Vec3& minimum, const VQ::Vec3& maximum)
{
    const VQ::Vec3 d = ray.direction.normalised();
    const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float direction[3] = {d.x, d.y, d.z};
    const float low[3] = {minimum.x, minimum.y, minimum.z};
    const float high[3] = {maximum.x, maximum.y, maximum.z};
    float entry = 0.0f;
    float exit = Infinity;
    for (int axis = 0; axis < 3; ++axis) {
        if (direction[axis] == 0.0f) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis])
                return false;
            continue;
        }
        float t0 = (low[axis] - origin[axis]) / direction[axis];
        float t1 = (high[axis] - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    return entry < exit;
}

} // namespace

std::optional<VQ::Ray> Route::rayThrough(VQ::Vec2 point) const
{
    auto v = view();
    if (!v)
        return std::nullopt;
    return v->screenPointToRay(VQ::Vec2{std::trunc(point.x), std::trunc(point.y)});
}

VQ::Vec3 Route::groundPoint(const std::optional<VQ::Ray>& ray)
{
    if (!ray)
        return VQ::Vec3{Infinity, Infinity, Infinity};
    bool hit = false;
    return VQ::intersectRayPlane(*ray, VQ::Vec3{0.0f, 0.0f, 0.0f}, VQ::Vec3{0.0f, 0.0f, 1.0f}, hit);
}

std::shared_ptr<GamePiece> Route::pickPiece(const VQ::Ray& ray)
{
    std::lock_guard lock(mutex_);
    std::shared_ptr<const MeshBoundsPort> meshes = services_.ports ? services_.ports->meshes() : nullptr;
    if (!meshes)
        VQ::fatalError("Attempting to get mesh library before initialisation.");
    float best = Infinity;
    std::shared_ptr<GamePiece> result;
    for (const auto& piece : pieces_) {
        // A piece out of play stays listed until its side's next purge, but
        // it is gone from the view and must not hide the piece now on its
        // cell (a human piece standing where it picked an item up).
        if (piece->isInactive())
            continue;
        const std::optional<MeshBounds> box = meshes->meshBounds(piece->pieceState().state().MeshId);
        if (!box)
            continue; // an empty box, which nothing hits
        // The box stands where the route view draws the mesh: turned by the
        // piece's yaw (the node's rotation) and moved to its position, lifted
        // with it while it is dragged. The ray is taken into that frame.
        const VQ::Mat4 turn = GamePiece::yawRotation(piece->yaw).nodeRotationMatrix();
        const VQ::Mat4 back = turn.transposed();
        const VQ::Ray local{back.transformDirection(ray.origin - piece->position), back.transformDirection(ray.direction)};
        const VQ::Vec3 centre = piece->position + turn.transformDirection((box->minimum + box->maximum) * 0.5f);
        const VQ::Vec3 toEye = centre - ray.origin;
        const float d = toEye.dot(toEye);
        if (d <= best && rayHitsBox(local, box->minimum, box->maximum)) {
            result = piece;
            best = d;
        }
    }
    return result;
}

std::shared_ptr<GamePiece> Route::pieceUnder(const std::optional<VQ::Ray>& ray)
{
    return ray ? pickPiece(*ray) : nullptr;
}

std::shared_ptr<GamePiece> Route::pieceAt(VQ::Vec2 point)
{
    const auto ray = rayThrough(point);
    std::shared_ptr<GamePiece> piece = pieceUnder(ray);
    if (!piece) {
        if (HexCellPtr cell = grid_->cellAt(groundPoint(ray)))
            piece = cell->occupant;
    }
    return piece;
}

void Route::press(VQ::Vec2 point)
{
    std::lock_guard lock(mutex_);
    pressedPoint_ = point;
    pressedPiece_ = pieceAt(point);
}

void Route::hold(VQ::Vec2 point)
{
    std::lock_guard lock(mutex_);
    VQ::ThreadEventListeners<ClearRouteTooltips>::trigger({});
    const auto ray = rayThrough(point);
    const VQ::Vec3 ground = groundPoint(ray);
    // What the press saw, as the screen showed it then; a hold without its
    // press looks now.
    if (pressedPoint_ && *pressedPoint_ == point) {
        heldPiece_ = pressedPiece_.lock();
        if (heldPiece_ && heldPiece_->isInactive())
            heldPiece_.reset();
    } else {
        heldPiece_ = pieceAt(point);
    }
    pressedPoint_.reset();
    pressedPiece_.reset();
    draggedTo_.reset();
    heldController_ = heldPiece_ ? findPieceController(*heldPiece_) : nullptr;
    if (heldController_ && !heldController_->canAct(currentSide_))
        heldController_.reset();

    auto player = std::dynamic_pointer_cast<PlayerPieceController>(heldController_);
    auto current = side(currentSide_);
    if (player && current) {
        current->clearStepsMarkers(*this);
        current->clearExitMarkers(*this);
        current->activeController = player;
        if (current->isHuman())
            VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({player->stepsRemaining});
        player->startDrag(*this, *current);
        VQ::logMessage(VQ::LogInfo, "Route: the walker is lifted from (%d, %d).", heldPiece_->cell.x, heldPiece_->cell.y);
        return;
    }
    VQ::logMessage(VQ::LogInfo, "Route: the hold pans the camera.");
    holdGroundPoint_ = ground;
    VQ::Vec2 centre{0.0f, 0.0f};
    if (services_.screenSize) {
        const VQ::Vec2 size = services_.screenSize();
        centre = VQ::Vec2{std::trunc(size.x * 0.5f), std::trunc(size.y * 0.5f)};
    }
    holdCentrePoint_ = groundPoint(rayThrough(centre));
}

void Route::drag(VQ::Vec2 point)
{
    std::lock_guard lock(mutex_);
    const VQ::Vec3 g = groundPoint(rayThrough(point));
    if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(heldController_)) {
        draggedTo_ = DraggedTo{point, g};
        if (auto current = side(currentSide_))
            player->dragTo(g, *this, *current);
        return;
    }
    // A pan: the camera's focus follows the pointer, never off the grid.
    const VQ::Vec3 focus{holdCentrePoint_.x - (g.x - holdGroundPoint_.x), holdCentrePoint_.y - (g.y - holdGroundPoint_.y),
                         holdCentrePoint_.z - (g.z - holdGroundPoint_.z)};
    if (!grid_->cellAt(focus))
        return;
    if (auto v = view())
        v->moveCameraTo(focus);
}

void Route::cancelDrag()
{
    std::lock_guard lock(mutex_);
    if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(heldController_)) {
        player->cancelDrag(*this);
        sides_.at(currentSide_)->showStepsMarkers(*this);
    }
    heldPiece_.reset();
    heldController_.reset();
    draggedTo_.reset();
}

void Route::drop(VQ::Vec2 point)
{
    // Asked before the mutex is taken: the answer walks the screens under
    // their own locks.
    auto v = view();
    const bool onInterface = v && v->interfaceCovers(point);
    std::lock_guard lock(mutex_);
    if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(heldController_)) {
        PlayerController& current = *sides_.at(currentSide_);
        if (onInterface) {
            VQ::logMessage(VQ::LogInfo, "Route: the walker is dropped on the interface and goes back to (%d, %d).",
                           heldPiece_->cell.x, heldPiece_->cell.y);
            player->cancelDrag(*this);
        } else {
            // The camera keeps the dragged piece on screen, so it may have
            // glided since the last drag and show another cell under the
            // pointer now: the piece lands where the drag showed it.
            const VQ::Vec3 ground =
                draggedTo_ && draggedTo_->point == point ? draggedTo_->ground : groundPoint(rayThrough(point));
            player->moveStep(ground, *this, current, "drop");
        }
        current.showStepsMarkers(*this);
    }
    heldPiece_.reset();
    heldController_.reset();
    draggedTo_.reset();
}

void Route::tap(int32_t count, VQ::Vec2 point)
{
    std::lock_guard lock(mutex_);
    const auto ray = rayThrough(point);
    const std::shared_ptr<GamePiece> tapped = pieceUnder(ray);
    const HexCellPtr cell = tapped ? grid_->getCell(tapped->cell) : grid_->cellAt(groundPoint(ray));
    if (count == 2) {
        if (cell) {
            if (auto v = view())
                v->moveCameraTo(HexGrid::coordToPoint(cell->coord, grid_->orientation()));
        }
        return;
    }
    if (count != 1 || !cell)
        return;

    PlayerController& current = *sides_.at(currentSide_);
    const std::shared_ptr<GamePieceController> own = tapped ? current.findController(*tapped) : nullptr;
    const std::shared_ptr<GamePieceController> active = current.activeController;
    if (current.isHuman()) {
        if (own) {
            if (hasPendingTapTrigger(*cell)) {
                checkCellTriggers(cell, nullptr, TriggerType::Tap);
                return;
            }
            if (own == active)
                return;
            current.clearStepsMarkers(*this);
            current.clearExitMarkers(*this);
            current.activeController = own;
            VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({own->stepsRemaining});
            current.showStepsMarkers(*this);
            if (auto player = std::dynamic_pointer_cast<PlayerPieceController>(own))
                player->showExits(*this);
            return;
        }
        auto player = std::dynamic_pointer_cast<PlayerPieceController>(active);
        if (player && player->reachableMoves(*this, current).count(cell->coord)) {
            if (hasPendingTapTrigger(*cell)) {
                checkCellTriggers(cell, nullptr, TriggerType::Tap);
                return;
            }
            current.clearStepsMarkers(*this);
            current.clearExitMarkers(*this);
            const bool moved =
                player->moveStep(HexGrid::coordToPoint(cell->coord, grid_->orientation()), *this, current, "move");
            if (!moved && tapped && tapped->pieceState().hasExit("tapped"))
                tapped->fireTrigger("tapped", false);
            current.showStepsMarkers(*this);
            return;
        }
    }
    // A computer side's turn, or a cell out of reach.
    if (tapped && tapped->pieceState().hasExit("tapped"))
        tapped->fireTrigger("tapped", false);
    else
        fireTileTrigger(cell, "tapped");
    checkCellTriggers(cell, nullptr, TriggerType::Tap);
}

void Route::swipe(VQ::Vec2 start, float angle)
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<GamePiece> swiped = pieceUnder(rayThrough(start));
    if (!swiped)
        return;
    auto controller = findPieceController(*swiped);
    if (!controller || !controller->canAct(currentSide_))
        return;
    auto player = std::dynamic_pointer_cast<PlayerPieceController>(controller);
    if (!player)
        return; // a swipe never pans the camera
    PlayerController& current = *sides_.at(currentSide_);
    current.clearStepsMarkers(*this);
    current.clearExitMarkers(*this);
    // Toward the grid's edge or a hole the piece stays where it is.
    const HexCoord next = neighbourCoordInDirection(swiped->cell, angle, false);
    if (HexCellPtr neighbour = grid_->getCell(next))
        player->moveStep(HexGrid::coordToPoint(neighbour->coord, grid_->orientation()), *this, current, "swipe");
    current.showStepsMarkers(*this);
}

} // namespace Game
