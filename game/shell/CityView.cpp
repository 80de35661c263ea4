// The city view's tiles, markers and camera.
#include "game/shell/CityView.h"

#include "engine/core/Log.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/SceneAnimation.h"
#include "game/shell/MarkerSpot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Game {
namespace {

// 25 degrees about x in the negative sense: the map seen from the south.
constexpr double HalfTilt = -0.21816616;
// 30 degrees about +z: the city's tiles are turned to the map's grid.
constexpr double HalfTurn = 0.2617994;

// The highest point of a node tree in its root's frame: each node's box
// raised by its place among its parents. City tiles and their parts are only
// turned about z, so heights add up. Markers already on the tile do not count.
float treeTop(const VQ::Scene::Node& node)
{
    // A node without bounds adds no height of its own: negative infinity loses to any child's top.
    // A tree with no bounds anywhere gives negative infinity, which placeMarker's max turns into
    // MarkerHeight. For a node with bounds, localCentre.z plus half of extents.z is its box's top.
    float top = node.hasBounds ? node.localCentre.z + node.extents.z * 0.5f : -std::numeric_limits<float>::infinity();
    for (const VQ::Scene::Node* child : node.children)
        if (child->id != CityView::MarkerNodeId)
            top = std::max(top, child->position.z + treeTop(*child));
    return top;
}

// The node rotation whose matrix is `turn`, a rotation: a node turns the
// opposite way from the quaternion's own rotate(), so this is the inverse of
// the quaternion that rotates as `turn` does.
VQ::Quaternion nodeRotationFor(const VQ::Mat4& turn)
{
    // Converts the matrix's rotation to a quaternion. The branch is chosen by the largest of the
    // trace and the diagonal terms, so the divisor s stays well away from zero. Example: the
    // identity has trace 3, so s = 4 and q = (0, 0, 0, 1).
    const double r00 = turn.at(0, 0), r11 = turn.at(1, 1), r22 = turn.at(2, 2);
    const double trace = r00 + r11 + r22;
    VQ::Quaternion q;
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q = {(turn.at(2, 1) - turn.at(1, 2)) / s, (turn.at(0, 2) - turn.at(2, 0)) / s,
             (turn.at(1, 0) - turn.at(0, 1)) / s, 0.25 * s};
    } else if (r00 > r11 && r00 > r22) {
        const double s = 2.0 * std::sqrt(1.0 + r00 - r11 - r22);
        q = {0.25 * s, (turn.at(0, 1) + turn.at(1, 0)) / s, (turn.at(0, 2) + turn.at(2, 0)) / s,
             (turn.at(2, 1) - turn.at(1, 2)) / s};
    } else if (r11 > r22) {
        const double s = 2.0 * std::sqrt(1.0 + r11 - r00 - r22);
        q = {(turn.at(0, 1) + turn.at(1, 0)) / s, 0.25 * s, (turn.at(1, 2) + turn.at(2, 1)) / s,
             (turn.at(0, 2) - turn.at(2, 0)) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r22 - r00 - r11);
        q = {(turn.at(0, 2) + turn.at(2, 0)) / s, (turn.at(1, 2) + turn.at(2, 1)) / s, 0.25 * s,
             (turn.at(1, 0) - turn.at(0, 1)) / s};
    }
    // Negating x, y and z gives the conjugate, which is the inverse of a unit quaternion; the
    // identity's (0, 0, 0, 1) maps to itself.
    return {-q.x, -q.y, -q.z, q.w};
}

} // namespace

CityView::CityView(ViewServices viewServices) : HexView(std::move(viewServices))
{
    playController = std::make_shared<PlayCameraController>();
    // The first motion value becomes 6 while the acceleration keeps the controller's own value.
    playController->setMotion(6.0f, playController->acceleration);
    camera->setController(playController);
    playController->setPoint({0.0f, 0.0f, 0.0f});
    // The angle is halved because a quaternion holds the sine and cosine of half its angle: sin
    // and cos of -0.218 turn the camera 25 degrees about x. The camera starts looking at the
    // origin.
    playController->setOrientation({std::sin(HalfTilt), 0.0, 0.0, std::cos(HalfTilt)});
}

CityView::~CityView()
{
    // The controller is detached from the camera before this view drops its share of it; the check
    // covers a view without a camera.
    if (camera)
        camera->setController(nullptr);
    playController.reset();
}

std::optional<VQ::Ray> CityView::screenPointToRay(const VQ::Vec2& point)
{
    if (!camera)
        return std::nullopt;
    // The UI point is truncated to whole pixels; without a camera no ray is made.
    return camera->screenPointToRay(static_cast<int32_t>(point.x), static_cast<int32_t>(point.y));
}

void CityView::setLight(const VQ::Vec3& direction, const RGBA& colour)
{
    // RGBA is passed on component by component to the base view's colour type.
    HexView::setLight(direction, {colour.r, colour.g, colour.b, colour.a});
}

VQ::Scene::Node* CityView::findTileNode(int32_t id) const
{
    // Tiles are the root's direct children, found by id with a linear search, so markers under
    // tiles never match. Returns null before the root exists or when no tile has the id.
    if (root == nullptr)
        return nullptr;
    for (VQ::Scene::Node* child : root->children)
        if (child->id == id)
            return child;
    return nullptr;
}

void CityView::resetCamera()
{
    // Like every scene change below, this is queued on drawList with copies of its arguments and
    // carried out later. It jumps to the origin at once, where moveCameraTo only moves the target.
    drawList.append([this] { playController->jumpTo({0.0f, 0.0f, 0.0f}); });
}

void CityView::jumpCameraTo(const VQ::Vec3& point)
{
    drawList.append([this, point] { playController->jumpTo(point); });
}

void CityView::moveCameraTo(const VQ::Vec3& point)
{
    // setTarget only moves the controller's target, so the camera travels there under its motion
    // values. restingView reads this same target.
    drawList.append([this, point] { playController->setTarget(point); });
}

void CityView::addTileNode(const std::string& meshId, const VQ::Vec3& position, uint32_t id)
{
    drawList.append([this, meshId, position, id] {
        VQ::Scene::Node* node = requireMeshes()->createNode(*scene, root, meshId);
        if (node == nullptr) {
            VQ::logMessage(VQ::LogProblem, "CityView: no mesh '%s' in the mesh library; tile %u is not shown",
                           meshId.c_str(), id);
            return;
        }
        node->position = position;
        node->rotation = {0.0, 0.0, std::sin(HalfTurn), std::cos(HalfTurn)};
        // A new tile starts hidden at zero scale. It first shows when animateTile runs a step of
        // kind 1, 2 or 3, each of which makes it visible and grows it to full size.
        node->scale = {0.0f, 0.0f, 0.0f};
        node->dirty = true;
        node->hide();
        node->id = static_cast<int32_t>(id);
        // Its placement counts as its resting place until animateTile decides otherwise, so
        // markers on other tiles avoid it from the start.
        restingPositions[node->id] = position;
    });
}

void CityView::removeTileNode(uint32_t id, double duration)
{
    drawList.append([this, id, duration] {
        VQ::Scene::Node* node = findTileNode(static_cast<int32_t>(id));
        if (node == nullptr)
            return;
        // The tile stops being a resting tile at once, so markers placed from now on ignore it
        // even while it shrinks.
        restingPositions.erase(node->id);
        // A zero or negative duration removes the node within this queued step. Otherwise the
        // sequence shrinks it to nothing over duration seconds, hides it and removes it.
        if (duration <= 0.0) {
            scene->removeNode(node);
            return;
        }
        auto* sequence = new VQ::Scene::Sequence();
        sequence->add(new VQ::Scene::ScaleTo({0.0f, 0.0f, 0.0f}, duration));
        sequence->add(new VQ::Scene::Visible(false));
        sequence->add(new VQ::Scene::Remove());
        scene->runAnimation(node, sequence);
    });
}

void CityView::animateTile(uint32_t id, const VQ::Vec3& base, const std::vector<int32_t>& steps)
{
    drawList.append([this, id, base, steps] {
        VQ::Scene::Node* node = findTileNode(static_cast<int32_t>(id));
        if (node == nullptr)
            return;
        // Stops whatever runs on the node, an earlier endless bob included, so the new steps start
        // from where that left the node.
        scene->stopAnimations(node);
        const VQ::Vec3 below = base + VQ::Vec3{0.0f, 0.0f, -0.5f};
        const VQ::Vec3 raised = base + VQ::Vec3{0.0f, 0.0f, 0.2f};
        const VQ::Vec3 full{1.0f, 1.0f, 1.0f};
        VQ::Scene::Tween* tween = VQ::Scene::Tween::create();
        double t = 0.0;
        bool bobs = false;
        // rest tracks where the steps leave the tile; with no step of a known kind it stays at the
        // node's present position.
        std::optional<VQ::Vec3> rest = node->position;
        // Steps play in turn on one timeline t. Kind 0 sinks, shrinks and hides over 0.5 s; kind 1
        // shows and grows at the sunk place over 0.5 s; kind 2 moves to base in 0.1 s; kind 3
        // rises 0.2 in 0.1 s and adds a bob; other kinds add nothing. Example: {1, 2} shows at t
        // 0, reaches below at full size at 0.5 and base at 0.6, and rest becomes base.
        for (int32_t kind : steps) {
            switch (kind) {
            case 0:
                t += 0.5;
                tween->addTranslation(t, below);
                tween->addScale(t, {0.0f, 0.0f, 0.0f});
                tween->addVisible(t, false);
                rest.reset();
                break;
            case 1:
                tween->addVisible(t, true);
                t += 0.5;
                tween->addTranslation(t, below);
                tween->addScale(t, full);
                rest = below;
                break;
            case 2:
                tween->addVisible(t, true);
                t += 0.1;
                tween->addTranslation(t, base);
                tween->addScale(t, full);
                rest = base;
                break;
            case 3:
                tween->addVisible(t, true);
                t += 0.1;
                tween->addTranslation(t, raised);
                tween->addScale(t, full);
                bobs = true;
                rest = raised;
                break;
            default:
                break;
            }
        }
        // When the last step of a known kind is kind 0, the tile leaves restingPositions: markers
        // stop avoiding it and restingFrameOf falls back to its live position.
        if (rest)
            restingPositions[node->id] = *rest;
        else
            restingPositions.erase(node->id);
        if (!bobs) {
            scene->runAnimation(node, tween);
            return;
        }
        // After the tween the tile bobs about raised: up 0.1 in 0.25 s, down to 0.1 below it in
        // 0.5 s, back in 0.25 s. This one-second cycle repeats 2147483647 times, so in practice it
        // runs until a later animateTile stops it.
        auto* bob = new VQ::Scene::Sequence();
        bob->add(new VQ::Scene::MoveTo(raised + VQ::Vec3{0.0f, 0.0f, 0.1f}, 0.25));
        bob->add(new VQ::Scene::MoveTo(raised - VQ::Vec3{0.0f, 0.0f, 0.1f}, 0.5));
        bob->add(new VQ::Scene::MoveTo(raised, 0.25));
        auto* all = new VQ::Scene::Sequence();
        all->add(tween);
        all->add(VQ::Scene::Repeat::create(bob, 2147483647));
        scene->runAnimation(node, all);
    });
}

void CityView::setTileMarker(uint32_t id, const std::string& meshId)
{
    drawList.append([this, id, meshId] {
        VQ::Scene::Node* tile = findTileNode(static_cast<int32_t>(id));
        if (tile == nullptr)
            return;
        // Only the first marker child is removed, and this happens before the new mesh is checked,
        // so a missing mesh leaves the tile with no marker.
        for (VQ::Scene::Node* child : tile->children) {
            if (child->id == MarkerNodeId) {
                scene->removeNode(child);
                break;
            }
        }
        std::shared_ptr<MeshNodeSource> meshes = requireMeshes();
        VQ::Scene::Node* marker = meshes->createNode(*scene, tile, meshId);
        if (marker == nullptr) {
            VQ::logMessage(VQ::LogProblem, "CityView: no mesh '%s' in the mesh library; tile %u shows no marker",
                           meshId.c_str(), id);
            return;
        }
        // The marker loops its idle animation. MarkerNodeId lets treeTop, placeMarker and later
        // calls of this method tell it apart from the tile's own parts.
        meshes->runAnimation(*scene, marker, meshId, "idle", true);
        marker->id = MarkerNodeId;
        // Its place over the tile, and its turn to face the camera, wait for
        // the rest of the frame's work: the camera's target and the other
        // tiles are set by then.
        markersToPlace.push_back(tile->id);
    });
}

void CityView::update(double dt)
{
    // The base update comes first, so the frame's queued work, including the creation of markers,
    // is done before they are placed.
    HexView::update(dt);
    placeWaitingMarkers();
}

VQ::Mat4 CityView::restingView() const
{
    // Reads target and orientation under the controller's mutex. The target, not the camera's
    // present position, gives the view the camera settles into, so markers face the camera as it
    // will rest.
    std::lock_guard lock(playController->mutex);
    return GridCameraController::viewFor(playController->target, playController->orientation);
}

VQ::Mat4 CityView::restingFrameOf(const VQ::Scene::Node& tile) const
{
    const auto rest = restingPositions.find(tile.id);
    // A moving tile is placed where its animation ends; a tile absent from restingPositions uses
    // its live position. The frame then turns the tile about rotationPivot: move the pivot to the
    // origin, rotate, move it back.
    const VQ::Vec3 position = rest != restingPositions.end() ? rest->second : tile.position;
    return VQ::Mat4::translation(position) * VQ::Mat4::translation(tile.rotationPivot) *
           tile.rotation.nodeRotationMatrix() * VQ::Mat4::translation(-tile.rotationPivot);
}

void CityView::placeWaitingMarkers()
{
    // Without a root the waiting ids are kept for a later update.
    if (markersToPlace.empty() || root == nullptr)
        return;
    const VQ::Mat4 view = restingView();
    // The list is emptied before placing, and ids of tiles removed since then are skipped.
    for (int32_t id : std::exchange(markersToPlace, {})) {
        VQ::Scene::Node* tile = findTileNode(id);
        if (tile == nullptr)
            continue;
        for (VQ::Scene::Node* child : tile->children)
            if (child->id == MarkerNodeId) {
                placeMarker(*tile, *child, view);
                break;
            }
    }
}

void CityView::placeMarker(VQ::Scene::Node& tile, VQ::Scene::Node& marker, const VQ::Mat4& view)
{
    std::vector<Triangle> drawn;
    // The tile's own triangles, marker excluded, in the tile's frame; splitGround takes from them
    // the ground the marker must stand over.
    collectDrawnTriangles(tile, VQ::Mat4::identity(), drawn, MarkerNodeId);
    MarkerSurroundings around;
    around.view = view;
    around.tileToWorld = restingFrameOf(tile);
    around.ground = splitGround(drawn);
    // Only other tiles with a resting place count, so sinking or removed tiles are no obstacles;
    // their triangles are brought into world space through their resting frames.
    for (const VQ::Scene::Node* other : root->children)
        if (other != &tile && restingPositions.count(other->id) != 0)
            collectDrawnTriangles(*other, restingFrameOf(*other), around.others);
    std::vector<Triangle> own;
    collectDrawnTriangles(marker, VQ::Mat4::identity(), own);
    // Over a tall tile (the downtown towers) the marker rises clear above the
    // tile's top, so that it never stands among its buildings.
    const float lowest = std::max(MarkerHeight, treeTop(tile) + MarkerClearance);
    // The marker's own triangles, swept over its bob range, give the room it needs. findMarkerSpot
    // picks a spot no lower than lowest, and the sweep's pivot becomes the marker's rotation
    // pivot.
    const MarkerSweep sweep = sweepOf(own, MarkerBob);
    const MarkerSpot spot = findMarkerSpot(around, sweep, lowest);
    marker.position = spot.position;
    marker.rotationPivot = pivotOf(sweep);
    // spot.turn is a matrix; nodeRotationFor turns it into the node's reversed quaternion rule.
    marker.rotation = nodeRotationFor(spot.turn);
    marker.dirty = true;
}

} // namespace Game
