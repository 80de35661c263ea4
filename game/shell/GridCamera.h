// The camera of the hex views and the controllers that move it: the play
// controller glides its look-at point towards a target, the cutscene
// controller walks it along timed key points. The camera keeps itself fitted
// to the window; the controllers place it 4 units from their point.
#pragma once

#include "engine/graphics/Camera.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Game {

// The drawn size in pixels and the display scale.
struct ScreenMetrics {
    uint32_t width = 0;
    uint32_t height = 0;
    float scale = 1.0f;
};
// Where a view finds the screen's current size. Any thread.
using ScreenMetricsSource = std::function<ScreenMetrics()>;
// The running graphics engine's framebuffer size and scale; 0 x 0 without one.
ScreenMetrics engineScreenMetrics();

class GridCamera : public VQ::PerspectiveCamera {
public:
    static constexpr float FieldOfView = 105.0f;
    static constexpr float NearPlane = 0.1f;
    static constexpr float FarPlane = 10.0f;
    // The widest shape over which the field of view spans the width. A wider
    // window shows what a window of this shape and the same height shows,
    // and more at the sides: on a desktop monitor the world never loses
    // height to a wide window.
    static constexpr uint32_t WidestSpanX = 4;
    static constexpr uint32_t WidestSpanY = 3;

    // Fits itself to `metrics` now and again on every screen-size event.
    // Draw thread only.
    explicit GridCamera(ScreenMetricsSource metrics = engineScreenMetrics);
    ~GridCamera() override;

    // The eye in the world: translation of the inverse view matrix. Any
    // thread; takes the camera mutex.
    VQ::Vec3 getEyePosition() const;
    // The current controller's look-at point (a grid controller), else the
    // eye position. Any thread; takes the controller's and camera's mutexes.
    VQ::Vec3 getFocusPoint() const;
    // Where a world point shows, in logical units from the bottom-left
    // corner. The projection, view and size are read under one lock, so all
    // three are of one frame. Any thread; takes the camera mutex.
    VQ::Vec2 worldToScreen(const VQ::Vec3& point) const;
    // Refits to the metrics source. Any thread (applied on the draw thread).
    void refit();
    // The field of view spans the longer side of a window up to 4:3 or
    // portrait; above 4:3 it spans the width of a 4:3 window of the same
    // height. Takes the camera mutex, under which a new size and its
    // projection change together.
    void updateProjection() override;
    const ScreenMetricsSource& metrics() const { return metricsSource; }

private:
    ScreenMetricsSource metricsSource;
    const uint64_t ownerId;
};

// Places its camera 4 units from `point` along the rotated +z axis.
class GridCameraController : public VQ::CameraController {
public:
    static constexpr float Distance = 4.0f;

    // Writes the view matrix into the camera (nothing without one). Call with
    // `mutex` held.
    void updateCameraView();
    // Any thread; take the mutex.
    VQ::Vec3 getPoint() const;
    void setPoint(const VQ::Vec3& lookAt);
    void setOrientation(const VQ::Quaternion& rotation);

    // The view matrix for a look-at point and an orientation.
    static VQ::Mat4 viewFor(const VQ::Vec3& lookAt, const VQ::Quaternion& rotation);

    mutable std::mutex mutex;
    VQ::Vec3 point;                 // guarded by mutex
    VQ::Quaternion orientation;     // guarded by mutex
};

// Glides the look-at point to the target, accelerating and braking.
class PlayCameraController : public GridCameraController {
public:
    // Draw thread only; takes the mutex. Triggers CameraMoved when it moved.
    void update(double dt) override;
    // Target and point become p at once. Draw thread; takes the mutex.
    void jumpTo(const VQ::Vec3& p);
    // Any thread; take the mutex.
    void setTarget(const VQ::Vec3& p);
    VQ::Vec3 getTarget() const;
    void setMotion(float maximumSpeed, float accelerationRate);

    VQ::Vec3 target;            // guarded by mutex
    float maxSpeed = 1.0f;      // guarded by mutex
    float speed = 0.0f;         // guarded by mutex
    float acceleration = 10.0f; // guarded by mutex
};

// Walks the look-at point along key points; announces the end once.
// Draw thread only (its fields are not locked; the base's point is).
class CutsceneCameraController : public GridCameraController {
public:
    struct KeyPoint {
        VQ::Vec3 point;
        double duration = 0.0;
    };
    void update(double dt) override;

    std::vector<KeyPoint> keyPoints;
    double elapsed = 0.0;
    bool finished = false;
};

} // namespace Game
