// The 3-D view of a route being played: one scene node per tile of the grid
// and per piece, the cell overlays and the movement overlay, the play and
// cutscene camera controllers, and the entry and exit animations in which the
// tiles grow out of the ground ring by ring and shrink away again. The route's
// rules call its operations from the tick thread; each runs at once on the
// draw thread and is otherwise queued for the next frame. Nodes, maps and
// controllers are touched on the draw thread only.
#pragma once

#include "game/shell/HexView.h"
#include "game/world/WorldPorts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Game {

class RouteView : public HexView, public RouteViewPort {
public:
    static constexpr double RingDelay = 0.025;
    static constexpr double GrowSeconds = 0.4;
    static constexpr float OverlayLift = 0.025f;

    // Draw thread only (the screen flow makes it there; use makeView).
    explicit RouteView(ViewServices services = ViewServices::fromEngine());
    ~RouteView() override;

    // Runs the queued work, then completes a show or hide that has just ended.
    void update(double dt) override;
    void show() override;
    void hide() override;

    // The ports of the rules. Any thread: run at once on the draw thread,
    // queued otherwise.
    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) override;
    using HexView::setLight;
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
    // Asks the view services, which go by the UI stack's own rule. Main
    // thread.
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
    void showExitOverlay(int32_t tileId) override;
    void showStepsRemainingOverlay(int32_t tileId, bool active) override;
    void removeOverlay(int32_t overlayId) override;
    void clearOverlays() override;
    void clearTemporaryOverlays() override;
    void clearMovementOverlay() override;
    void showMovementOverlay(const std::vector<MovementOverlayEntry>& entries) override;

    // Any overlay texture and colour on a cell. Any thread.
    void addHexOverlay(int32_t overlayId, const std::string& texturePath, const RGBA& colour, bool temporary);

    // The screen's middle box, which play keeps the pieces it moves in, and
    // the wider sight box: each an inset from every edge, as a share of the
    // screen's width and height.
    static constexpr float MiddleBoxInset = 0.3f;
    static constexpr float SightBoxInset = 0.15f;

    // Moves the play camera so that the point stays inside the middle box.
    // Draw thread only.
    void keepPieceOnScreen(const VQ::Vec3& point);
    // Stops the play camera where it is, unless the point is outside the
    // sight box: then it moves only as far as brings the point inside. The
    // point is kept clear of the area keepClearOf names from then on.
    // Draw thread only.
    void keepPieceInSight(const VQ::Vec3& point);
    // A screen over the view stands on the area (UI units from the
    // bottom-left corner; none: nothing does). The point kept in sight is
    // kept beside it, its cell clear of it, at the next update and after
    // each change of the window's size: the camera jumps the least way that
    // shows it there, inside the sight box where the box has room beside the
    // area, else anywhere in the window. Draw thread only.
    void keepClearOf(std::optional<VQ::Rect2d> area);
    // The play controller takes over at the current focus point. Draw thread only.
    void switchToPlayCamera();

    // Draw thread only (tests and the HUD's placing of things).
    VQ::Scene::Node* findTileNode(int32_t tileId) const;
    VQ::Scene::Node* findPieceNode(uint64_t pieceId) const;
    const std::map<uint64_t, VQ::Scene::Node*>& getPieceNodes() const { return pieceNodes; }
    VQ::Scene::Node* getMovementOverlayNode() const { return movementOverlayNode; }
    struct Overlay {
        bool temporary = false;
        VQ::Scene::Node* node = nullptr;
    };
    const std::map<int32_t, Overlay>& getOverlays() const { return overlays; }
    struct TileEntry {
        std::weak_ptr<HexCell> cell;
        float delay = 0.0f;
    };
    const std::map<int32_t, TileEntry>& getTileEntries() const { return tileEntries; }
    const std::shared_ptr<PlayCameraController>& getPlayController() const { return playController; }
    const std::shared_ptr<CutsceneCameraController>& getCutsceneController() const { return cutsceneController; }

private:
    // Glides the play camera just far enough to bring the point inside the
    // box `inset` from every edge (nothing when it is inside). Draw thread
    // only.
    void keepInBox(const VQ::Vec3& point, float inset);
    // Jumps the play camera as keepClearOf says. Draw thread only.
    void keepBesideClearArea();
    // The show or hide transition. Draw thread only.
    void startTransition(bool showing);
    // Any thread: runs a mesh animation on the draw thread on the node findNode gives
    // there, if it still exists then.
    void queueAnimation(std::function<VQ::Scene::Node*()> findNode, const std::string& meshId,
                        const std::string& animId, bool loop);
    void buildRouteNow(const std::vector<std::vector<std::shared_ptr<HexCell>>>& rings, int32_t ysize,
                       int32_t xsize);
    void addTileNode(int32_t tileId, const std::shared_ptr<HexCell>& cell, float delay);
    // A node of the mesh id under the root; an empty node when the library
    // has no node at all for it (so callers can always keep its transform).
    VQ::Scene::Node* makeMeshNode(const std::string& meshId);
    VQ::Scene::Node* makeOverlayNode(VQ::Scene::Node* parent, const VQ::Vec3& centre, const VQ::Colour& colour,
                                     const std::string& texturePath, bool overlay);
    void addHexOverlayNow(int32_t tileId, const std::string& texturePath, const VQ::Colour& colour,
                          bool temporary);

    std::shared_ptr<PlayCameraController> playController;
    std::shared_ptr<CutsceneCameraController> cutsceneController;
    std::map<uint64_t, VQ::Scene::Node*> pieceNodes;
    VQ::Scene::Node* movementOverlayNode = nullptr;
    std::map<int32_t, Overlay> overlays;
    std::map<int32_t, TileEntry> tileEntries;
    bool lastTransitionWasHide = false;
    // The point kept in sight at the route's end, the area a screen over the
    // view stands on, and the window's size when the point was last kept
    // clear of it (zero: to be done). Draw thread only.
    std::optional<VQ::Vec3> sightPoint;
    std::optional<VQ::Rect2d> clearArea;
    VQ::Vec2 clearedAtSize{0.0f, 0.0f};
    // Movement-overlay kinds outside the table already reported.
    std::set<int32_t> reportedKinds;
};

} // namespace Game
