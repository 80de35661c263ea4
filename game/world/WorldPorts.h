// What the rules ask of the views, the cameras and the sound scape. The game
// shell's real views implement these interfaces; the rules only ever see them
// here, so they run (and are tested) without a window or an audio device.
// Every view operation "runs or queues": it runs at once on the draw thread
// and is queued for it from any other thread, so callers never wait.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Game {

struct HexCell;
class HexGrid;
struct PieceStateDefinition;
struct RouteAmbient;

// A colour as four floats, red, green, blue, alpha in 0 to 1.
struct RGBA {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// The view of a hex world: its camera and its light.
class HexViewPort {
public:
    virtual ~HexViewPort() = default;

    // The camera's ray through a screen point (pixels from the bottom-left
    // corner); empty when the view has no camera yet. Tick or main thread.
    virtual std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) = 0;
    // The view's sun light.
    virtual void setLight(const VQ::Vec3& direction, const RGBA& colour) = 0;
};

// One entry of the movement overlay.
struct MovementOverlayEntry {
    VQ::Vec3 position;
    int32_t kind = 0; // 0 unreachable ... 6 could shove
    bool highlighted = false;
};

// A key point of the camera intro: where, and how long the move to it lasts.
struct CutscenePoint {
    VQ::Vec3 position;
    double seconds = 0.0;
};

// The 3-D view of a route.
class RouteViewPort : public HexViewPort {
public:
    // Builds the scene with one tile node per listed cell; each inner list is
    // one ring of tiles, shown 0.025 s after the ring before.
    virtual void buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings,
                            const std::shared_ptr<HexGrid>& grid) = 0;
    virtual void setCameraSpeed(float maxSpeed, float acceleration) = 0;
    virtual void jumpCameraTo(const VQ::Vec3& point) = 0;
    virtual void moveCameraTo(const VQ::Vec3& point) = 0;
    virtual void queueSwitchToPlayCamera() = 0;
    virtual void playIntroCutscene(const std::vector<CutscenePoint>& points) = 0;
    // Glides the camera so that the point stands within the middle of the
    // screen (a piece that play moves).
    virtual void queueKeepPieceOnScreen(const VQ::Vec3& point) = 0;
    // Stops the camera, unless the point is near an edge or off the screen:
    // then it glides only as far as brings the point well inside (the
    // walker at the end of a route: the results will stand in the middle).
    virtual void queueKeepPieceInSight(const VQ::Vec3& point) = 0;
    // Whether a control of the interface (a button, a panel, a tip) stands
    // over the screen point (pixels from the bottom-left corner), so that
    // the point shows none of the route. Main thread.
    virtual bool interfaceCovers(const VQ::Vec2& point) = 0;

    // Tiles, keyed by the cell index x * ysize + y.
    virtual void setTileMesh(int32_t cellIndex, const std::string& meshId) = 0;
    virtual void playTileAnimation(int32_t cellIndex, const std::string& meshId, const std::string& animId,
                                   bool loop) = 0;

    // Pieces, keyed by the piece id. addPieceNode comes first.
    virtual void addPieceNode(uint64_t pieceId) = 0;
    virtual void setPieceMesh(uint64_t pieceId, const PieceStateDefinition& state) = 0;
    virtual void setPieceTransform(uint64_t pieceId, const VQ::Vec3& position, const VQ::Quaternion& rotation) = 0;
    virtual void playPieceAnimation(uint64_t pieceId, const std::string& meshId, const std::string& animId,
                                    bool loop) = 0;
    virtual void removePiece(uint64_t pieceId) = 0;

    // Overlays on cells, keyed by the cell index; the view holds their
    // textures and colours. An exit overlay is temporary; a steps-remaining
    // one marks the side's active piece or another of its pieces.
    virtual void showExitOverlay(int32_t cellIndex) = 0;
    virtual void showStepsRemainingOverlay(int32_t cellIndex, bool active) = 0;
    virtual void removeOverlay(int32_t overlayId) = 0;
    virtual void clearOverlays() = 0;
    virtual void clearTemporaryOverlays() = 0;
    virtual void clearMovementOverlay() = 0;
    virtual void showMovementOverlay(const std::vector<MovementOverlayEntry>& entries) = 0;
};

// The 3-D view of the city map.
class CityViewPort : public HexViewPort {
public:
    virtual void resetCamera() = 0;
    virtual void addTileNode(const std::string& meshId, const VQ::Vec3& position, uint32_t id) = 0;
    virtual void removeTileNode(uint32_t id, double duration) = 0;
    virtual void animateTile(uint32_t id, const VQ::Vec3& basePosition, const std::vector<int32_t>& steps) = 0;
    virtual void setTileMarker(uint32_t id, const std::string& meshId) = 0;
    virtual void moveCameraTo(const VQ::Vec3& point) = 0;
};

// The world sounds placed on cells. World sounds triggered by the rules reach
// it through the world sound event; only the ambients are added directly.
class SoundScapePort {
public:
    virtual ~SoundScapePort() = default;

    // One ambient emitter per route ambient, in file order.
    virtual void addAmbient(const RouteAmbient& ambient, const HexGrid& grid) = 0;
};

// An axis-aligned box in a mesh's own space.
struct MeshBounds {
    VQ::Vec3 minimum;
    VQ::Vec3 maximum;
};

// The bounds of the mesh nodes the pieces are drawn with; the route picks
// pieces under the pointer by them. Any thread.
class MeshBoundsPort {
public:
    virtual ~MeshBoundsPort() = default;

    // Empty for a mesh id the library does not know.
    virtual std::optional<MeshBounds> meshBounds(const std::string& meshId) const = 0;
};

// Where the rules find the current views: the game object answers with the
// view of the screen flow that is current at the moment of the call (empty
// when the current view is of another kind). Any thread.
class WorldPorts {
public:
    virtual ~WorldPorts() = default;

    virtual std::shared_ptr<RouteViewPort> routeView() = 0;
    virtual std::shared_ptr<CityViewPort> cityView() = 0;
    virtual std::shared_ptr<SoundScapePort> soundScape() = 0;
    // The mesh library's bounds; empty until the library is made.
    virtual std::shared_ptr<const MeshBoundsPort> meshes() = 0;
};

} // namespace Game
