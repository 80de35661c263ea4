// The route view: tiles, pieces, overlays, the cameras and the transitions.
#include "game/shell/RouteView.h"

#include "engine/core/Log.h"
#include "engine/core/Queries.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/SceneAnimation.h"
#include "engine/graphics/Texture.h"
#include "game/data/PieceLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/shell/HexOverlay.h"
#include "game/world/HexGrid.h"
#include "game/world/TileState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace Game {
namespace {

// Inverted bounds: the minimum is +infinity and the maximum is -infinity, an empty box that any
// real point would grow. Nodes without geometry are added with these.
constexpr float Inf = std::numeric_limits<float>::infinity();
const VQ::Vec3 NoBoundsMinimum{Inf, Inf, Inf};
const VQ::Vec3 NoBoundsMaximum{-Inf, -Inf, -Inf};

// The node state carried across a mesh swap, so the new node sits, turns, scales and hides exactly
// as the one it replaces.
struct Transform {
    VQ::Vec3 position;
    VQ::Quaternion rotation;
    VQ::Vec3 rotationPivot;
    VQ::Vec3 scale;
    VQ::Vec3 scalePivot;
    bool hidden = false;
};

Transform keepTransform(const VQ::Scene::Node& node)
{
    return {node.position, node.rotation, node.rotationPivot, node.scale, node.scalePivot, node.hidden};
}

void giveTransform(VQ::Scene::Node& node, const Transform& t)
{
    node.position = t.position;
    node.rotation = t.rotation;
    node.rotationPivot = t.rotationPivot;
    node.scale = t.scale;
    node.scalePivot = t.scalePivot;
    // giveTransform can hide a node but never shows one, so a kept visible state depends on the
    // new node's own starting visibility.
    node.dirty = true;
    if (t.hidden)
        node.hide();
}

// How far a cell reaches round its centre (its hexagon's circumradius).
constexpr float CellReach = 0.5f;

// The point of `bounds` nearest to `s` that lies outside the inside of
// `area` (on its edge or beyond); none when the area covers all of bounds.
std::optional<VQ::Vec2> nearestOutside(VQ::Vec2 s, const VQ::Rect2d& bounds, const VQ::Rect2d& area)
{
    // A bounds rectangle with no room, because its low edge is past its high edge, has no point at
    // all.
    if (bounds.x0 > bounds.x1 || bounds.y0 > bounds.y1)
        return std::nullopt;
    auto within = [&bounds](VQ::Vec2 p) {
        return VQ::Vec2{std::clamp(p.x, bounds.x0, bounds.x1), std::clamp(p.y, bounds.y0, bounds.y1)};
    };
    // Points on the area's edge count as outside, so the area's side lines are valid answers
    // themselves.
    auto outside = [&area](VQ::Vec2 p) { return p.x <= area.x0 || p.x >= area.x1 || p.y <= area.y0 || p.y >= area.y1; };
    std::vector<VQ::Vec2> candidates;
    // The candidates are the clamped point itself, when it already lies outside, plus one point on
    // each side line of the area that crosses bounds, level with the clamped point. Example: s =
    // (5,5), bounds (0,0,10,10), area (3,3,8,8). Clamping gives (5,5), which is inside. The side
    // candidates are (3,5), (8,5), (5,3) and (5,8), at squared distances 4, 9, 4 and 9.
    if (const VQ::Vec2 p = within(s); outside(p))
        candidates.push_back(p);
    // On each side of the area, level with the point as far as bounds allow.
    if (bounds.x0 <= area.x0 && area.x0 <= bounds.x1)
        candidates.push_back({area.x0, within(s).y});
    if (bounds.x0 <= area.x1 && area.x1 <= bounds.x1)
        candidates.push_back({area.x1, within(s).y});
    if (bounds.y0 <= area.y0 && area.y0 <= bounds.y1)
        candidates.push_back({within(s).x, area.y0});
    if (bounds.y0 <= area.y1 && area.y1 <= bounds.y1)
        candidates.push_back({within(s).x, area.y1});
    std::optional<VQ::Vec2> best;
    float bestDistance = Inf;
    for (const VQ::Vec2& c : candidates) {
        // Squared distance is enough for comparing. The strict < keeps the first of equal
        // candidates, so the example picks (3,5) over (5,3).
        const float d = (c.x - s.x) * (c.x - s.x) + (c.y - s.y) * (c.y - s.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    // No candidates means the clamped point is inside and no side of the area crosses bounds: the
    // area covers bounds, and the result is empty.
    return best;
}

VQ::Colour colourOf(const RGBA& c)
{
    return {c.r, c.g, c.b, c.a};
}

// Waits `delay` seconds, then scales uniformly to `scale` over GrowSeconds. The raw sequence is
// handed to scene->runAnimation by the callers.
VQ::Scene::Animation* growTo(double delay, float scale)
{
    auto* sequence = new VQ::Scene::Sequence();
    sequence->add(new VQ::Scene::Delay(delay));
    sequence->add(new VQ::Scene::ScaleTo({scale, scale, scale}, RouteView::GrowSeconds));
    return sequence;
}

// Unknown mesh ids reported so far (each once per run).
std::mutex reportedMeshesMutex;
std::set<std::string> reportedMeshes; // guarded by reportedMeshesMutex

bool firstReport(const std::string& meshId)
{
    std::lock_guard<std::mutex> lock(reportedMeshesMutex);
    // insert's second member is true only when the id was new, so each unknown mesh id is logged
    // once per process, whichever thread asks.
    return reportedMeshes.insert(meshId).second;
}

} // namespace

RouteView::RouteView(ViewServices viewServices) : HexView(std::move(viewServices))
{
    playController = std::make_shared<PlayCameraController>();
    // The play camera starts with a top speed of 6 and an acceleration of 10, the same pair
    // setCameraSpeed sets later, and drives the camera from the start.
    playController->setMotion(6.0f, 10.0f);
    cutsceneController = std::make_shared<CutsceneCameraController>();
    camera->setController(playController);
}

RouteView::~RouteView()
{
    // The maps hold raw node pointers, and the camera holds both controllers. All are dropped
    // here, before HexView's destructor runs.
    tileEntries.clear();
    overlays.clear();
    pieceNodes.clear();
    movementOverlayNode = nullptr;
    if (camera)
        camera->setController(nullptr);
    cutsceneController.reset();
    playController.reset();
}

// ---- Nodes ----

VQ::Scene::Node* RouteView::makeMeshNode(const std::string& meshId)
{
    // The shared_ptr keeps the mesh source alive while it makes nodes.
    std::shared_ptr<MeshNodeSource> meshes = requireMeshes();
    VQ::Scene::Node* node = meshes->createNode(*scene, root, meshId);
    // The fallback runs in order: the asked-for mesh, then the "Invalid" mesh, then an empty node
    // with no buffer. An empty id skips both the "Invalid" mesh and the log, so the result is
    // never null.
    if (node == nullptr && !meshId.empty()) {
        if (firstReport(meshId))
            VQ::logMessage(3, "RouteView: no mesh '%s' in the mesh library; the placeholder is shown", meshId.c_str());
        node = meshes->createNode(*scene, root, "Invalid");
    }
    if (node == nullptr)
        node = scene->addNode(root, nullptr, NoBoundsMinimum, NoBoundsMaximum, {});
    return node;
}

VQ::Scene::Node* RouteView::findTileNode(int32_t tileId) const
{
    if (root == nullptr)
        return nullptr;
    // The search is linear over the root's direct children and matches the node id that
    // addTileNode and setTileMesh set. The first child with the id wins.
    for (VQ::Scene::Node* child : root->children)
        if (child->id == tileId)
            return child;
    return nullptr;
}

VQ::Scene::Node* RouteView::findPieceNode(uint64_t pieceId) const
{
    auto found = pieceNodes.find(pieceId);
    return found == pieceNodes.end() ? nullptr : found->second;
}

// ---- Building and transitions ----

void RouteView::buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings,
                           const std::shared_ptr<HexGrid>& grid)
{
    // A null grid gives sizes of 0, so every cell counts as outside and takes id -1.
    const int32_t xsize = grid ? grid->xsize() : 0;
    const int32_t ysize = grid ? grid->ysize() : 0;
    // rings is captured by value, so the queued work keeps its own copy of the cell pointers after
    // the caller's vector goes. The sizes are passed in buildRouteNow's (ysize, xsize) order.
    runOnRenderThread([this, rings, xsize, ysize] { buildRouteNow(rings, ysize, xsize); });
}

void RouteView::buildRouteNow(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings, int32_t ysize,
                              int32_t xsize)
{
    // The old scene's nodes go with it; nothing may point at them afterwards.
    pieceNodes.clear();
    overlays.clear();
    tileEntries.clear();
    movementOverlayNode = nullptr;
    // The scene is rebuilt only after the maps are emptied, so no map entry outlives the nodes it
    // names.
    makeScene();
    float delay = 0.0f;
    for (const auto& ring : rings) {
        for (const std::shared_ptr<HexCell>& cell : ring) {
            if (!cell)
                continue;
            const HexCoord c = cell->coord;
            const bool inside = c.x >= 0 && c.x < xsize && c.y >= 0 && c.y < ysize;
            // A tile id is x * ysize + y. With ysize 8, cell (2,3) gets id 19. All cells outside
            // the grid share -1: tileEntries keeps only the last one's entry, and findTileNode
            // finds the first such node.
            addTileNode(inside ? c.x * ysize + c.y : -1, cell, delay);
        }
        // Each ring starts RingDelay after the one before: ring 0 at 0 s, ring 1 at 0.025 s, ring
        // 4 at 0.1 s.
        delay += static_cast<float>(RingDelay);
    }
}

void RouteView::addTileNode(int32_t tileId, const std::shared_ptr<HexCell>& cell, float delay)
{
    // A cell with no tile state gets an empty mesh id, and so an empty node.
    const std::string meshId = cell->tileState ? cell->tileState->state().MeshId : std::string();
    VQ::Scene::Node* node = makeMeshNode(meshId);
    node->position = cell->position;
    node->rotation = cell->rotation;
    node->rotationPivot = {};
    node->scalePivot = {};
    // New tiles start at scale 0 and hidden, and stay invisible until show starts a transition.
    node->scale = {0.0f, 0.0f, 0.0f};
    node->dirty = true;
    node->hide();
    node->id = tileId;
    tileEntries[tileId] = TileEntry{cell, delay};
}

void RouteView::show()
{
    // The transition is queued like the rules' calls, so it starts on the draw thread after any
    // route build queued before it.
    runOnRenderThread([this] { startTransition(true); });
}

void RouteView::hide()
{
    runOnRenderThread([this] { startTransition(false); });
}

void RouteView::startTransition(bool showing)
{
    // Tiles grow in (or shrink away) ring by ring; pieces wait at scale 0,
    // hidden when the route goes.
    double maxEnd = 0.0;
    for (const auto& [tileId, entry] : tileEntries) {
        VQ::Scene::Node* node = findTileNode(tileId);
        if (node == nullptr)
            continue;
        if (showing) {
            node->show();
            // A show restarts each tile from scale 0, even one a hide had left part grown. A hide
            // shrinks each tile from whatever scale it has now.
            node->scale = {0.0f, 0.0f, 0.0f};
            node->dirty = true;
        }
        scene->runAnimation(node, growTo(entry.delay, showing ? 1.0f : 0.0f));
        // The transition lasts until the latest ring finishes. With five rings, the last delay is
        // 0.1 s, so maxEnd is 0.5 s.
        maxEnd = std::max(maxEnd, static_cast<double>(entry.delay) + GrowSeconds);
    }
    for (const auto& [id, node] : pieceNodes) {
        (void)id;
        if (showing)
            node->show();
        else
            node->hide();
        // Pieces stay at scale 0 throughout both kinds of transition. update sets them to full
        // size only when a show ends.
        node->scale = {0.0f, 0.0f, 0.0f};
        node->dirty = true;
    }
    lastTransitionWasHide = !showing;
    // update watches this timer to tell when the transition has ended.
    setTransitionTimer(maxEnd);
}

void RouteView::update(double dt)
{
    std::shared_ptr<MeshNodeSource> meshes = requireMeshes();
    const double before = getTransitionTimer();
    HexView::update(dt);
    // This re-runs whenever the logical size differs from the size recorded at the last run.
    // keepPieceInSight and keepClearOf zero the record to force a run.
    if (sightPoint && clearArea && camera->getLogicalSize() != clearedAtSize)
        keepBesideClearArea();
    const double after = getTransitionTimer();
    // Completion runs only on the one update in which the timer goes from above zero to zero or
    // below.
    if (!(before > 0.0 && after <= 0.0))
        return;
    if (!lastTransitionWasHide) {
        for (const auto& [tileId, entry] : tileEntries) {
            VQ::Scene::Node* node = findTileNode(tileId);
            // A cell released elsewhere is skipped, and its node keeps the scale it animated to.
            std::shared_ptr<HexCell> cell = entry.cell.lock();
            if (node == nullptr || !cell)
                continue;
            node->show();
            node->scale = {1.0f, 1.0f, 1.0f};
            node->dirty = true;
            if (cell->tileState) {
                const TileStateDefinition& state = cell->tileState->state();
                // A tile's own mesh animation starts only once the tile has grown in fully.
                meshes->runAnimation(*scene, node, state.MeshId, state.AnimId, state.AnimLoops);
            }
        }
        for (const auto& [id, node] : pieceNodes) {
            (void)id;
            node->show();
            node->scale = {1.0f, 1.0f, 1.0f};
            node->dirty = true;
        }
    } else {
        // At the end of a hide only tiles need settling; startTransition has already hidden the
        // pieces.
        for (const auto& [tileId, entry] : tileEntries) {
            (void)entry;
            VQ::Scene::Node* node = findTileNode(tileId);
            if (node == nullptr)
                continue;
            node->hide();
            node->scale = {0.0f, 0.0f, 0.0f};
            node->dirty = true;
        }
    }
}

// ---- Cameras ----

std::optional<VQ::Ray> RouteView::screenPointToRay(const VQ::Vec2& point)
{
    if (!camera)
        return std::nullopt;
    // The screen point is truncated to whole pixels.
    return camera->screenPointToRay(static_cast<int32_t>(point.x), static_cast<int32_t>(point.y));
}

void RouteView::setLight(const VQ::Vec3& direction, const RGBA& colour)
{
    HexView::setLight(direction, colourOf(colour));
}

void RouteView::setCameraSpeed(float maxSpeed, float acceleration)
{
    runOnRenderThread([this, maxSpeed, acceleration] { playController->setMotion(maxSpeed, acceleration); });
}

void RouteView::jumpCameraTo(const VQ::Vec3& point)
{
    runOnRenderThread([this, point] { playController->jumpTo(point); });
}

void RouteView::moveCameraTo(const VQ::Vec3& point)
{
    runOnRenderThread([this, point] { playController->setTarget(point); });
}

void RouteView::switchToPlayCamera()
{
    // The focus is read before the switch, so the play camera picks up where the grid camera was
    // looking.
    const VQ::Vec3 focus = getGridCamera()->getFocusPoint();
    // Attached first, so that the jump moves the camera and logs where it
    // comes to rest.
    camera->setController(playController);
    playController->jumpTo(focus);
    VQ::logMessage(VQ::LogInfo, "RouteView: the play camera takes over.");
}

void RouteView::queueSwitchToPlayCamera()
{
    runOnRenderThread([this] { switchToPlayCamera(); });
}

void RouteView::playIntroCutscene(const std::vector<CutscenePoint>& points)
{
    runOnRenderThread([this, points] {
        const VQ::Vec3 focus = getGridCamera()->getFocusPoint();
        camera->setController(cutsceneController);
        cutsceneController->setPoint(focus);
        // Key points are appended after the starting point and are not cleared first, so points
        // already in the controller stay ahead of these.
        for (const CutscenePoint& p : points)
            cutsceneController->keyPoints.push_back({p.position, p.seconds});
    });
}

void RouteView::queueKeepPieceOnScreen(const VQ::Vec3& point)
{
    runOnRenderThread([this, point] { keepPieceOnScreen(point); });
}

void RouteView::queueKeepPieceInSight(const VQ::Vec3& point)
{
    runOnRenderThread([this, point] { keepPieceInSight(point); });
}

bool RouteView::interfaceCovers(const VQ::Vec2& point)
{
    // With no interfaceCovers service, nothing counts as covered.
    return services.interfaceCovers && services.interfaceCovers(point);
}

void RouteView::keepPieceOnScreen(const VQ::Vec3& p)
{
    keepInBox(p, MiddleBoxInset);
}

void RouteView::keepPieceInSight(const VQ::Vec3& p)
{
    // Retargeting the play camera to its own point stops any glide. keepInBox then sets a new
    // target only if the point lies outside the sight box.
    playController->setTarget(playController->getPoint());
    keepInBox(p, SightBoxInset);
    sightPoint = p;
    // A recorded size of zero makes the next update run keepBesideClearArea, provided a clear area
    // is set.
    clearedAtSize = {0.0f, 0.0f};
}

void RouteView::keepClearOf(std::optional<VQ::Rect2d> area)
{
    clearArea = area;
    clearedAtSize = {0.0f, 0.0f};
}

void RouteView::keepBesideClearArea()
{
    const VQ::Vec2 logical = camera->getLogicalSize();
    // The size is recorded before the early return. An iconified window records 0x0, and any real
    // size later differs from that and triggers a run.
    clearedAtSize = logical;
    const uint32_t w = camera->getPixelWidth();
    const uint32_t h = camera->getPixelHeight();
    if (w == 0 || h == 0 || logical.x <= 0.0f || logical.y <= 0.0f)
        return; // an iconified window: done again when it has a size
    const VQ::Vec3 p = *sightPoint;
    const VQ::Vec2 s = worldToScreen(p);
    const VQ::Vec2 alongX = worldToScreen(p + VQ::Vec3{CellReach, 0.0f, 0.0f});
    const VQ::Vec2 alongY = worldToScreen(p + VQ::Vec3{0.0f, CellReach, 0.0f});
    // The margin is the on-screen length of a cell's reach, measured along world x and along world
    // y, whichever is larger. It widens the area, so the whole cell stays out of it and not just
    // its centre.
    const float margin = std::max(std::hypot(alongX.x - s.x, alongX.y - s.y), std::hypot(alongY.x - s.x, alongY.y - s.y));
    const VQ::Rect2d& a = *clearArea;
    const VQ::Rect2d clear{a.x0 - margin, a.y0 - margin, a.x1 + margin, a.y1 + margin};
    const float low = SightBoxInset;
    const float high = 1.0f - SightBoxInset;
    // The sight box is tried first. If the widened area covers it, the whole window less the
    // margin is tried.
    std::optional<VQ::Vec2> q =
        nearestOutside(s, {low * logical.x, low * logical.y, high * logical.x, high * logical.y}, clear);
    if (!q)
        q = nearestOutside(s, {margin, margin, logical.x - margin, logical.y - margin}, clear);
    if (!q) {
        VQ::logMessage(VQ::LogProblem, "RouteView: a screen of %gx%g covers the window; the walker cannot be kept beside it",
                       static_cast<double>(a.width()), static_cast<double>(a.height()));
        return;
    }
    // The exact comparison holds only when the clamped point itself was chosen, that is when s
    // already lay inside the box and outside the widened area.
    if (*q == s) {
        // Beside it already: a glide still under way toward the sight box
        // stops here, before it could take the point under the area.
        playController->setTarget(playController->getPoint());
        return;
    }
    // The camera moves along the point's plane by what lies between the
    // point and the place of that plane shown at q.
    const float scale = static_cast<float>(w) / logical.x;
    const VQ::Ray ray =
        camera->screenPointToRay(static_cast<int32_t>(q->x * scale), static_cast<int32_t>(q->y * scale));
    const VQ::Vec3 eye = getGridCamera()->getEyePosition();
    const VQ::Vec3 r = ray.direction;
    // This solves for where the ray meets the plane z = p.z. With eye.z = 10, p.z = 0 and r.z =
    // -0.5, t = 20. A ray nearly level with the plane gets -1 and is rejected.
    const float t = std::fabs(r.z) > 0.00001f ? (eye.z - p.z) / -r.z : -1.0f;
    // Written as !(t >= 0) so that a NaN is rejected too.
    if (!(t >= 0.0f))
        return; // the camera does not look down on the point's plane there
    const VQ::Vec3 shownAtQ = eye + r * t;
    VQ::logMessage(VQ::LogInfo, "RouteView: the camera keeps the walker beside the screen over the route.");
    // The camera jumps without gliding, moving its focus by the offset between the point and the
    // ground shown at q.
    playController->jumpTo(getGridCamera()->getFocusPoint() + (p - shownAtQ));
}

void RouteView::keepInBox(const VQ::Vec3& p, float inset)
{
    const uint32_t w = camera->getPixelWidth();
    const uint32_t h = camera->getPixelHeight();
    if (w == 0 || h == 0)
        return; // an iconified window has no screen to keep the piece on
    const VQ::Vec2 s = worldToScreen(p);
    const VQ::Vec2 logical = camera->getLogicalSize();
    const float lw = logical.x;
    const float lh = logical.y;
    const float low = inset;
    const float high = 1.0f - inset;
    // A point on the box's edge counts as inside, so nothing moves.
    if (s.x >= low * lw && s.x <= high * lw && s.y >= low * lh && s.y <= high * lh)
        return;
    const VQ::Vec3 eye = getGridCamera()->getEyePosition();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // s and the box test use logical units, while the corners are in pixels because
    // screenPointToRay takes pixel coordinates.
    const VQ::Vec2 corners[4] = {{low * fw, low * fh}, {high * fw, low * fh}, {high * fw, high * fh},
                                 {low * fw, high * fh}};
    VQ::Vec3 q[4];
    for (int i = 0; i < 4; ++i) {
        const VQ::Ray ray =
            camera->screenPointToRay(static_cast<int32_t>(corners[i].x), static_cast<int32_t>(corners[i].y));
        const VQ::Vec3 r = ray.direction;
        const float t = std::fabs(r.z) > 0.00001f ? (eye.z - p.z) / -r.z : -1.0f;
        if (!(t >= 0.0f)) {
            // The camera sees the piece's plane edge-on or from below: leave it be.
            VQ::logMessage(3, "RouteView: keeping the piece on screen: a corner ray misses its plane (z = %.3f)",
                           static_cast<double>(p.z));
            return;
        }
        q[i] = eye + r * t;
    }
    VQ::Vec3 nearest;
    float best = Inf;
    for (int i = 0; i < 4; ++i) {
        // The four corner rays meet the point's plane in a quadrilateral, the box's footprint on
        // the ground. The nearest point on its perimeter is where the piece should end up.
        const VQ::Vec3 c = VQ::closestPointOnSegment({q[i], q[(i + 1) % 4]}, p);
        const VQ::Vec3 d = c - p;
        const float d2 = d.dot(d);
        if (d2 < best) {
            best = d2;
            nearest = c;
        }
    }
    const VQ::Vec3 focus = getGridCamera()->getFocusPoint();
    // Moving the target by the offset from that perimeter point to the piece glides the camera
    // until the piece sits on the box's edge.
    playController->setTarget(focus + (p - nearest));
}

// ---- Tiles and pieces ----

void RouteView::setTileMesh(int32_t cellIndex, const std::string& meshId)
{
    runOnRenderThread([this, cellIndex, meshId] {
        VQ::Scene::Node* node = findTileNode(cellIndex);
        if (node == nullptr)
            return;
        const Transform kept = keepTransform(*node);
        // The old node is removed and a new one made under the root, with the tile's id and
        // transform carried over.
        scene->removeNode(node);
        VQ::Scene::Node* made = makeMeshNode(meshId);
        made->id = cellIndex;
        giveTransform(*made, kept);
        // A show in progress animates the old node; the new one keeps its scale
        // and the end of the transition sets it.
    });
}

void RouteView::playTileAnimation(int32_t cellIndex, const std::string& meshId, const std::string& animId, bool loop)
{
    // The node lookup happens when the work runs on the draw thread, so a tile whose node was
    // swapped in the meantime is still found by its id.
    queueAnimation([this, cellIndex] { return findTileNode(cellIndex); }, meshId, animId, loop);
}

void RouteView::addPieceNode(uint64_t pieceId)
{
    runOnRenderThread([this, pieceId] {
        // A piece starts as an empty node; setPieceMesh swaps a mesh in later.
        pieceNodes[pieceId] = scene->addNode(root, nullptr, NoBoundsMinimum, NoBoundsMaximum, {});
    });
}

void RouteView::setPieceMesh(uint64_t pieceId, const PieceStateDefinition& state)
{
    // The mesh id is copied now, so the queued work holds no reference into the caller's state.
    const std::string meshId = state.MeshId;
    runOnRenderThread([this, pieceId, meshId] {
        auto found = pieceNodes.find(pieceId);
        if (found == pieceNodes.end())
            return;
        const Transform kept = keepTransform(*found->second);
        scene->removeNode(found->second);
        // An empty id (an item that is gone) keeps an empty node in its place.
        VQ::Scene::Node* made = makeMeshNode(meshId);
        giveTransform(*made, kept);
        // The map entry is updated in place, so later lookups by piece id reach the new node.
        found->second = made;
    });
}

void RouteView::setPieceTransform(uint64_t pieceId, const VQ::Vec3& position, const VQ::Quaternion& rotation)
{
    runOnRenderThread([this, pieceId, position, rotation] {
        VQ::Scene::Node* node = findPieceNode(pieceId);
        if (node == nullptr)
            return;
        node->position = position;
        node->rotation = rotation;
        node->dirty = true;
    });
}

void RouteView::playPieceAnimation(uint64_t pieceId, const std::string& meshId, const std::string& animId, bool loop)
{
    queueAnimation([this, pieceId] { return findPieceNode(pieceId); }, meshId, animId, loop);
}

void RouteView::queueAnimation(std::function<VQ::Scene::Node*()> findNode, const std::string& meshId,
                               const std::string& animId, bool loop)
{
    runOnRenderThread([this, findNode = std::move(findNode), meshId, animId, loop] {
        std::shared_ptr<MeshNodeSource> meshes = requireMeshes();
        if (VQ::Scene::Node* node = findNode())
            meshes->runAnimation(*scene, node, meshId, animId, loop);
    });
}

void RouteView::removePiece(uint64_t pieceId)
{
    runOnRenderThread([this, pieceId] {
        auto found = pieceNodes.find(pieceId);
        if (found == pieceNodes.end())
            return;
        VQ::Scene::Node* node = found->second;
        // The map entry goes before the node does, so the map never names a removed node.
        pieceNodes.erase(found);
        scene->removeNode(node);
    });
}

// ---- Overlays ----

VQ::Scene::Node* RouteView::makeOverlayNode(VQ::Scene::Node* parent, const VQ::Vec3& centre,
                                            const VQ::Colour& colour, const std::string& texturePath, bool movement)
{
    auto buffer = std::make_shared<VQ::GeometryBuffer>();
    std::shared_ptr<HexOverlay> overlay =
        movement ? std::make_shared<MovementOverlay>() : std::make_shared<HexOverlay>();
    overlay->addHexagon(centre, colour);
    buffer->setGeometry(overlay);
    // A missing shader or texture service leaves the overlay with a null shader or texture.
    std::shared_ptr<VQ::Shader> shader = services.overlayShader ? services.overlayShader() : nullptr;
    VQ::Scene::Node* node = scene->addNode(parent, buffer, NoBoundsMinimum, NoBoundsMaximum, {{LitPass, shader}});
    std::shared_ptr<VQ::BaseTexture> texture = services.texture ? services.texture(texturePath) : nullptr;
    node->setTexture(texture, "texture");
    return node;
}

void RouteView::addHexOverlay(int32_t overlayId, const std::string& texturePath, const RGBA& colour, bool temporary)
{
    const VQ::Colour c = colourOf(colour);
    runOnRenderThread([this, overlayId, texturePath, c, temporary] {
        addHexOverlayNow(overlayId, texturePath, c, temporary);
    });
}

void RouteView::addHexOverlayNow(int32_t tileId, const std::string& texturePath, const VQ::Colour& colour,
                                 bool temporary)
{
    // An overlay can only sit on a tile node that exists.
    VQ::Scene::Node* tile = findTileNode(tileId);
    if (tile == nullptr)
        return; // not a cell of this route's grid
    auto old = overlays.find(tileId);
    // Each tile holds at most one overlay, and a new one replaces the old.
    if (old != overlays.end()) {
        scene->removeNode(old->second.node);
        overlays.erase(old);
    }
    VQ::Scene::Node* node = makeOverlayNode(root, tile->position, colour, texturePath, false);
    // The hexagon's geometry is built at the tile's position under the root. The node itself sits
    // only OverlayLift above the origin, so the overlay floats just over the tile.
    node->position = {0.0f, 0.0f, OverlayLift};
    node->rotation = {};
    node->scale = {1.0f, 1.0f, 1.0f};
    node->dirty = true;
    overlays[tileId] = Overlay{temporary, node};
}

void RouteView::showExitOverlay(int32_t tileId)
{
    // Exit overlays are temporary and are cleared by clearTemporaryOverlays. Steps-remaining
    // overlays below are not.
    runOnRenderThread([this, tileId] { addHexOverlayNow(tileId, ExitOverlayTexture, ExitOverlayColour, true); });
}

void RouteView::showStepsRemainingOverlay(int32_t tileId, bool active)
{
    runOnRenderThread([this, tileId, active] {
        addHexOverlayNow(tileId, StepsRemainingOverlayTexture,
                         active ? ActiveStepsOverlayColour : OtherStepsOverlayColour, false);
    });
}

void RouteView::removeOverlay(int32_t overlayId)
{
    runOnRenderThread([this, overlayId] {
        auto found = overlays.find(overlayId);
        if (found == overlays.end())
            return;
        scene->removeNode(found->second.node);
        overlays.erase(found);
    });
}

void RouteView::clearOverlays()
{
    runOnRenderThread([this] {
        for (const auto& [id, overlay] : overlays) {
            (void)id;
            scene->removeNode(overlay.node);
        }
        overlays.clear();
    });
}

void RouteView::clearTemporaryOverlays()
{
    runOnRenderThread([this] {
        for (auto it = overlays.begin(); it != overlays.end();) {
            if (!it->second.temporary) {
                ++it;
                continue;
            }
            scene->removeNode(it->second.node);
            // erase returns the next iterator, so the loop continues safely past the removed
            // entry.
            it = overlays.erase(it);
        }
    });
}

void RouteView::clearMovementOverlay()
{
    runOnRenderThread([this] {
        if (movementOverlayNode == nullptr)
            return;
        scene->removeNode(movementOverlayNode);
        movementOverlayNode = nullptr;
    });
}

void RouteView::showMovementOverlay(const std::vector<MovementOverlayEntry>& entries)
{
    runOnRenderThread([this, entries] {
        if (movementOverlayNode != nullptr)
            scene->removeNode(movementOverlayNode);
        // Each call builds one container node at overlay height and adds one hexagon child per
        // entry. Any earlier container is removed first.
        movementOverlayNode = scene->addNode(root, nullptr, NoBoundsMinimum, NoBoundsMaximum, {});
        movementOverlayNode->position = {0.0f, 0.0f, OverlayLift};
        movementOverlayNode->dirty = true;
        const auto& styles = movementOverlayStyles();
        for (const MovementOverlayEntry& e : entries) {
            // The kind is checked against the style table before indexing it. An unknown kind is
            // logged once per view, because reportedKinds is a member, and its cell gets no mark.
            if (e.kind < 0 || e.kind >= MovementOverlayKinds) {
                if (reportedKinds.insert(e.kind).second)
                    VQ::logMessage(3, "RouteView: movement overlay kind %d has no style; the cell is not marked",
                                   static_cast<int>(e.kind));
                continue;
            }
            const MovementOverlayStyle& style = styles[static_cast<size_t>(e.kind)];
            makeOverlayNode(movementOverlayNode, e.position, e.highlighted ? style.highlighted : style.normal,
                            style.texture, true);
        }
    });
}

} // namespace Game
