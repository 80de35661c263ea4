// Recording doubles of the views, the sound scape and the world sound event.
#include "RecordingPorts.h"

#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteRecords.h"
#include "game/world/HexGrid.h"

#include <cmath>
#include <cstdio>

namespace Game {

std::string describe(const VQ::Vec3& v)
{
    // %.4g keeps four significant digits, so float noise does not reach the log; for example,
    // 0.70710677 prints as 0.7071.
    char text[96];
    std::snprintf(text, sizeof(text), "(%.4g,%.4g,%.4g)", v.x, v.y, v.z);
    return text;
}

std::string describe(const VQ::Quaternion& q)
{
    char text[128];
    std::snprintf(text, sizeof(text), "[%.4g,%.4g,%.4g,%.4g]", q.x, q.y, q.z, q.w);
    return text;
}

namespace {
// Prints an animation's loop flag as a word in log lines.
std::string flag(bool b) { return b ? "loop" : "once"; }
std::string describe(const RGBA& c)
{
    char text[96];
    // Colours use three significant digits, one fewer than positions.
    std::snprintf(text, sizeof(text), "rgba(%.3g,%.3g,%.3g,%.3g)", c.r, c.g, c.b, c.a);
    return text;
}
} // namespace

// Lines may arrive from more than one thread, so every access to lines_ is taken under mutex_.
void CallLog::add(std::string line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
}

// Swapping empties the log in the same step, so each take returns only the lines added since the
// last take.
std::vector<std::string> CallLog::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(lines_);
    return taken;
}

// Returns a copy and leaves the log as it is, unlike take.
std::vector<std::string> CallLog::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::optional<VQ::Ray> TopDownCamera::ray(const VQ::Vec2& point) const
{
    // Screen pixels are scaled to world units, and the ray starts at height 100 and points
    // straight down. With pixelsPerUnit = 10, the point (25, 5) casts from (2.5, 0.5, 100).
    return VQ::Ray{{point.x / pixelsPerUnit, point.y / pixelsPerUnit, 100.0f}, {0.0f, 0.0f, -1.0f}};
}

VQ::Vec2 TopDownCamera::screenPoint(const VQ::Vec3& world) const
{
    // The inverse of ray, rounded to whole pixels: with 10 pixels per unit, world x = 1.23 gives
    // 12.
    return {std::round(world.x * pixelsPerUnit), std::round(world.y * pixelsPerUnit)};
}

std::optional<VQ::Ray> EyeCamera::ray(const VQ::Vec2& point) const
{
    const VQ::Vec3 eye{focus.x, focus.y, height};
    // The pixel offset is scaled to world units around the focus; the ray runs from the eye
    // through that ground point, and its direction is not normalised.
    const VQ::Vec3 ground{focus.x + point.x / pixelsPerUnit, focus.y + point.y / pixelsPerUnit, 0.0f};
    return VQ::Ray{eye, ground - eye};
}

VQ::Vec2 EyeCamera::screenPoint(const VQ::Vec3& world) const
{
    // Along the line from the eye through the point, down to the ground.
    const float stretch = height / (height - world.z);
    return {std::round((world.x - focus.x) * stretch * pixelsPerUnit),
            std::round((world.y - focus.y) * stretch * pixelsPerUnit)};
}

std::optional<MeshBounds> FixedMeshBounds::meshBounds(const std::string& meshId) const
{
    // A mesh with no box of its own gets the fallback, which may be empty.
    auto it = boxes.find(meshId);
    if (it != boxes.end())
        return it->second;
    return fallback;
}

std::optional<VQ::Ray> RecordingRouteView::screenPointToRay(const VQ::Vec2& p)
{
    log.add("screenPointToRay " + describe(VQ::Vec3{p.x, p.y, 0}));
    // A camera function, when set, takes precedence over the fixed nextRay.
    if (camera)
        return camera(p);
    return nextRay;
}
void RecordingRouteView::setLight(const VQ::Vec3& d, const RGBA& c) { log.add("setLight " + describe(d) + " " + describe(c)); }
void RecordingRouteView::buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings,
                                    const std::shared_ptr<HexGrid>&)
{
    // Logs only the size of each ring, in order.
    std::string line = "buildRoute";
    for (const auto& ring : rings)
        line += " " + std::to_string(ring.size());
    log.add(line);
}
void RecordingRouteView::setCameraSpeed(float s, float a)
{
    // The two floats go into a Vec3 with z = 0 so they can reuse the vector format.
    log.add("setCameraSpeed " + describe(VQ::Vec3{s, a, 0}));
}
void RecordingRouteView::jumpCameraTo(const VQ::Vec3& p) { log.add("jumpCameraTo " + describe(p)); }
void RecordingRouteView::moveCameraTo(const VQ::Vec3& p) { log.add("moveCameraTo " + describe(p)); }
void RecordingRouteView::queueSwitchToPlayCamera() { log.add("queueSwitchToPlayCamera"); }
void RecordingRouteView::playIntroCutscene(const std::vector<CutscenePoint>& points)
{
    std::string line = "playIntroCutscene";
    for (const auto& p : points)
        line += " " + describe(p.position) + "/" + std::to_string(p.seconds);
    log.add(line);
}
void RecordingRouteView::queueKeepPieceOnScreen(const VQ::Vec3& p) { log.add("queueKeepPieceOnScreen " + describe(p)); }
void RecordingRouteView::queueKeepPieceInSight(const VQ::Vec3& p) { log.add("queueKeepPieceInSight " + describe(p)); }
// Without an interfaceAt function no point is covered.
bool RecordingRouteView::interfaceCovers(const VQ::Vec2& point) { return interfaceAt && interfaceAt(point); }
void RecordingRouteView::setTileMesh(int32_t cell, const std::string& mesh)
{
    log.add("setTileMesh " + std::to_string(cell) + " " + mesh);
}
void RecordingRouteView::playTileAnimation(int32_t cell, const std::string& mesh, const std::string& anim, bool loop)
{
    log.add("playTileAnimation " + std::to_string(cell) + " " + mesh + " " + anim + " " + flag(loop));
}
void RecordingRouteView::addPieceNode(uint64_t id) { log.add("addPieceNode " + std::to_string(id)); }
void RecordingRouteView::setPieceMesh(uint64_t id, const PieceStateDefinition& state)
{
    log.add("setPieceMesh " + std::to_string(id) + " " + state.MeshId);
}
void RecordingRouteView::setPieceTransform(uint64_t id, const VQ::Vec3& p, const VQ::Quaternion& q)
{
    log.add("setPieceTransform " + std::to_string(id) + " " + describe(p) + " " + describe(q));
}
void RecordingRouteView::playPieceAnimation(uint64_t id, const std::string& mesh, const std::string& anim, bool loop)
{
    log.add("playPieceAnimation " + std::to_string(id) + " " + mesh + " " + anim + " " + flag(loop));
}
void RecordingRouteView::removePiece(uint64_t id) { log.add("removePiece " + std::to_string(id)); }
void RecordingRouteView::showExitOverlay(int32_t id) { log.add("showExitOverlay " + std::to_string(id)); }
void RecordingRouteView::showStepsRemainingOverlay(int32_t id, bool active)
{
    log.add("showStepsRemainingOverlay " + std::to_string(id) + (active ? " active" : ""));
}
void RecordingRouteView::removeOverlay(int32_t id) { log.add("removeOverlay " + std::to_string(id)); }
void RecordingRouteView::clearOverlays() { log.add("clearOverlays"); }
void RecordingRouteView::clearTemporaryOverlays() { log.add("clearTemporaryOverlays"); }
void RecordingRouteView::clearMovementOverlay() { log.add("clearMovementOverlay"); }
void RecordingRouteView::showMovementOverlay(const std::vector<MovementOverlayEntry>& entries)
{
    std::string line = "showMovementOverlay";
    for (const auto& e : entries)
        line += " " + describe(e.position) + ":" + std::to_string(e.kind) + (e.highlighted ? "*" : "");
    log.add(line);
}

std::optional<VQ::Ray> RecordingCityView::screenPointToRay(const VQ::Vec2& p)
{
    log.add("screenPointToRay " + describe(VQ::Vec3{p.x, p.y, 0}));
    return nextRay;
}
void RecordingCityView::setLight(const VQ::Vec3& d, const RGBA& c) { log.add("setLight " + describe(d) + " " + describe(c)); }
void RecordingCityView::resetCamera() { log.add("resetCamera"); }
void RecordingCityView::addTileNode(const std::string& mesh, const VQ::Vec3& p, uint32_t id)
{
    log.add("addTileNode " + mesh + " " + describe(p) + " " + std::to_string(id));
}
void RecordingCityView::removeTileNode(uint32_t id, double duration)
{
    char text[32];
    // Durations are printed to three significant digits after a leading space.
    std::snprintf(text, sizeof(text), " %.3g", duration);
    log.add("removeTileNode " + std::to_string(id) + text);
}
void RecordingCityView::animateTile(uint32_t id, const VQ::Vec3& base, const std::vector<int32_t>& steps)
{
    std::string line = "animateTile " + std::to_string(id) + " " + describe(base);
    for (int32_t s : steps)
        line += " " + std::to_string(s);
    log.add(line);
}
void RecordingCityView::setTileMarker(uint32_t id, const std::string& mesh)
{
    log.add("setTileMarker " + std::to_string(id) + " " + mesh);
}
void RecordingCityView::moveCameraTo(const VQ::Vec3& p) { log.add("moveCameraTo " + describe(p)); }

void RecordingSoundScape::addAmbient(const RouteAmbient& ambient, const HexGrid&)
{
    log.add("addAmbient " + ambient.id);
}

WorldSoundRecorder::WorldSoundRecorder() : ownerId_(VQ::takeObjectId())
{
    // Registered under its own object id so that the destructor can remove exactly this listener.
    // Each PlayWorldSound event is logged as it is raised.
    VQ::ThreadEventListeners<PlayWorldSound>::addImmediateListener(ownerId_, [this](PlayWorldSound& e) {
        log.add("sound " + std::to_string(e.emitterId) + " " + e.soundId + " " + describe(e.position) +
                (e.loop ? " loop" : ""));
    });
}

WorldSoundRecorder::~WorldSoundRecorder()
{
    // The listener captures this, so it has to be removed before the recorder goes away.
    VQ::ThreadEventListeners<PlayWorldSound>::immediateListeners.removeListener(ownerId_);
}

} // namespace Game
