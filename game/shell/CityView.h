// The 3-D view of the city map: one node per story route's city tile, tiles
// that appear, rise, sink and bob, marker meshes hovering over some of them,
// and a camera tilted 25 degrees that glides where the city sends it. The
// city calls from the tick thread; every operation queues its work for the
// frame after the tick, whatever the calling thread. No show or hide animation.
#pragma once

#include "game/shell/HexView.h"
#include "game/world/WorldPorts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Game {

class CityView : public HexView, public CityViewPort {
public:
    static constexpr int32_t MarkerNodeId = 42;
    // A marker hovers MarkerHeight above its tile, or MarkerClearance above
    // the top of the tile's mesh when that is higher; higher still, or off
    // the tile's middle, where the camera would see it over the tile's trees
    // or buildings; and it is turned to show its face to the camera at rest
    // (see MarkerSpot.h).
    static constexpr float MarkerHeight = 0.4f;
    static constexpr float MarkerClearance = 0.02f;
    // How far the markers' idle animations lift them above their rest.
    static constexpr float MarkerBob = 0.05f;

    // Draw thread only (use makeView).
    explicit CityView(ViewServices services = ViewServices::fromEngine());
    ~CityView() override;

    void show() override {}
    void hide() override {}
    // HexView's update, then the markers made by this frame's work are put
    // in their places and turned for the camera at rest. Draw thread only.
    void update(double dt) override;

    // The city's ports. Any thread; each queues one work item.
    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2& point) override;
    using HexView::setLight;
    void setLight(const VQ::Vec3& direction, const RGBA& colour) override;
    void resetCamera() override;
    void addTileNode(const std::string& meshId, const VQ::Vec3& position, uint32_t id) override;
    void removeTileNode(uint32_t id, double duration) override;
    // Steps: 0 sink and vanish, 1 appear below, 2 rise to rest, 3 rise and bob.
    void animateTile(uint32_t id, const VQ::Vec3& basePosition, const std::vector<int32_t>& steps) override;
    void setTileMarker(uint32_t id, const std::string& meshId) override;
    void moveCameraTo(const VQ::Vec3& point) override;
    void jumpCameraTo(const VQ::Vec3& point);

    // Draw thread only.
    VQ::Scene::Node* findTileNode(int32_t id) const;
    const std::shared_ptr<PlayCameraController>& getPlayController() const { return playController; }

private:
    // Where the camera's view comes to rest: at the play controller's target.
    VQ::Mat4 restingView() const;
    // The tile's frame to the world once its animation is over.
    VQ::Mat4 restingFrameOf(const VQ::Scene::Node& tile) const;
    void placeWaitingMarkers();
    void placeMarker(VQ::Scene::Node& tile, VQ::Scene::Node& marker, const VQ::Mat4& view);

    std::shared_ptr<PlayCameraController> playController;
    // Draw thread only: where each tile that stays on the map comes to rest
    // (tiles sinking away or removed have none), and the tiles whose new
    // marker waits for its place.
    std::map<int32_t, VQ::Vec3> restingPositions;
    std::vector<int32_t> markersToPlace;
};

} // namespace Game
