// Test doubles for what the rules call on the views and the sound scape: each
// call is kept as one readable line, in order, so tests compare whole lists.
// Also a recorder of the world sound events the rules trigger.
#pragma once

#include "game/world/WorldPorts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Game {

// Readable forms used in the recorded lines.
std::string describe(const VQ::Vec3& v);
std::string describe(const VQ::Quaternion& q);

class CallLog {
public:
    void add(std::string line);
    // The lines so far, which are then forgotten.
    std::vector<std::string> take();
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A camera looking straight down on the ground: a screen point (px, py)
// lies over the world point (px, py) / pixelsPerUnit. Maps cells to screen
// points and back, so tests address gestures by cell.
struct TopDownCamera {
    float pixelsPerUnit = 40.0f;

    std::optional<VQ::Ray> ray(const VQ::Vec2& point) const;
    // The screen point over a world point, in whole pixels.
    VQ::Vec2 screenPoint(const VQ::Vec3& world) const;
};

// The route's play camera as it is: an eye `height` above `focus`, looking
// straight down. A screen point (px, py), in pixels from the focus, lies over
// the ground point focus + (px, py) / pixelsPerUnit and the ray runs from the
// eye through it, so whatever stands above the ground shows further from the
// focus than its foot, over the cells beyond it.
struct EyeCamera {
    VQ::Vec3 focus;
    float height = 4.0f;
    float pixelsPerUnit = 40.0f;

    std::optional<VQ::Ray> ray(const VQ::Vec2& point) const;
    // The screen point at which a world point shows, in whole pixels.
    VQ::Vec2 screenPoint(const VQ::Vec3& world) const;
};

class RecordingRouteView : public RouteViewPort {
public:
    CallLog log;
    // The camera's answer: `camera` when set, otherwise `nextRay`.
    std::optional<VQ::Ray> nextRay;
    std::function<std::optional<VQ::Ray>(const VQ::Vec2&)> camera;
    // The screen points a control of the interface covers; none when unset.
    std::function<bool(const VQ::Vec2&)> interfaceAt;

    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) override;
    void setLight(const VQ::Vec3& direction, const RGBA& colour) override;
    void buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings,
                    const std::shared_ptr<HexGrid>& grid) override;
    void setCameraSpeed(float maxSpeed, float acceleration) override;
    void jumpCameraTo(const VQ::Vec3& point) override;
    void moveCameraTo(const VQ::Vec3& point) override;
    void queueSwitchToPlayCamera() override;
    void playIntroCutscene(const std::vector<CutscenePoint>& points) override;
    void queueKeepPieceOnScreen(const VQ::Vec3& point) override;
    void queueKeepPieceInSight(const VQ::Vec3& point) override;
    bool interfaceCovers(const VQ::Vec2& point) override;
    void setTileMesh(int32_t cellIndex, const std::string& meshId) override;
    void playTileAnimation(int32_t cellIndex, const std::string& meshId, const std::string& animId,
                           bool loop) override;
    void addPieceNode(uint64_t pieceId) override;
    void setPieceMesh(uint64_t pieceId, const PieceStateDefinition& state) override;
    void setPieceTransform(uint64_t pieceId, const VQ::Vec3& position, const VQ::Quaternion& rotation) override;
    void playPieceAnimation(uint64_t pieceId, const std::string& meshId, const std::string& animId,
                            bool loop) override;
    void removePiece(uint64_t pieceId) override;
    void showExitOverlay(int32_t cellIndex) override;
    void showStepsRemainingOverlay(int32_t cellIndex, bool active) override;
    void removeOverlay(int32_t overlayId) override;
    void clearOverlays() override;
    void clearTemporaryOverlays() override;
    void clearMovementOverlay() override;
    void showMovementOverlay(const std::vector<MovementOverlayEntry>& entries) override;
};

class RecordingCityView : public CityViewPort {
public:
    CallLog log;
    std::optional<VQ::Ray> nextRay;

    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) override;
    void setLight(const VQ::Vec3& direction, const RGBA& colour) override;
    void resetCamera() override;
    void addTileNode(const std::string& meshId, const VQ::Vec3& position, uint32_t id) override;
    void removeTileNode(uint32_t id, double duration) override;
    void animateTile(uint32_t id, const VQ::Vec3& basePosition, const std::vector<int32_t>& steps) override;
    void setTileMarker(uint32_t id, const std::string& meshId) override;
    void moveCameraTo(const VQ::Vec3& point) override;
};

class RecordingSoundScape : public SoundScapePort {
public:
    CallLog log;
    void addAmbient(const RouteAmbient& ambient, const HexGrid& grid) override;
};

// Mesh bounds from a table, with one box for every other mesh id (none
// when `fallback` is empty).
class FixedMeshBounds : public MeshBoundsPort {
public:
    std::map<std::string, MeshBounds> boxes;
    std::optional<MeshBounds> fallback = MeshBounds{{-0.3f, -0.3f, 0.0f}, {0.3f, 0.3f, 1.0f}};

    std::optional<MeshBounds> meshBounds(const std::string& meshId) const override;
};

// The ports of a test: any of them may be left empty.
class RecordingPorts : public WorldPorts {
public:
    std::shared_ptr<RecordingRouteView> route = std::make_shared<RecordingRouteView>();
    std::shared_ptr<RecordingCityView> city = std::make_shared<RecordingCityView>();
    std::shared_ptr<RecordingSoundScape> sound = std::make_shared<RecordingSoundScape>();
    std::shared_ptr<FixedMeshBounds> meshBounds = std::make_shared<FixedMeshBounds>();

    std::shared_ptr<RouteViewPort> routeView() override { return route; }
    std::shared_ptr<CityViewPort> cityView() override { return city; }
    std::shared_ptr<SoundScapePort> soundScape() override { return sound; }
    std::shared_ptr<const MeshBoundsPort> meshes() override { return meshBounds; }
};

// Records every world sound event while it lives, as
// "sound <emitter> <sound id> <position>".
class WorldSoundRecorder {
public:
    WorldSoundRecorder();
    ~WorldSoundRecorder();
    WorldSoundRecorder(const WorldSoundRecorder&) = delete;
    WorldSoundRecorder& operator=(const WorldSoundRecorder&) = delete;

    CallLog log;

private:
    uint64_t ownerId_;
};

} // namespace Game
