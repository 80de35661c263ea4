// Cameras: a projection and a view matrix for a screen of a given size, and
// the turning of a screen point into a world ray. The camera mutex guards the
// matrices, sizes and controller: the draw thread reads and controllers write
// under it, and the tick thread casts rays under it.
#pragma once

#include "engine/core/Maths.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace VQ {

class Camera;

// Moves a camera every frame. Attached to at most one camera at a time.
class CameraController {
public:
    virtual ~CameraController() = default;
    // Draw thread.
    virtual void update(double dt) = 0;
    std::shared_ptr<Camera> getCamera() const { return camera.lock(); }

private:
    friend class Camera;
    std::weak_ptr<Camera> camera;
};

class Camera : public std::enable_shared_from_this<Camera> {
public:
    Camera() = default;
    virtual ~Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // The pixel ray under (px, py), pixels from the lower-left corner. Any
    // thread; takes the camera mutex.
    virtual Ray screenPointToRay(int32_t px, int32_t py) = 0;
    // The same for logical units: each coordinate times the display scale,
    // truncated toward zero.
    virtual Ray logicalPointToRay(int32_t x, int32_t y);
    // Recomputes the projection from the sizes; a zero width or height keeps
    // the previous projection. Takes the camera mutex, and with it held
    // first takes a size given by setScreenSize (adoptPendingSizeLocked).
    virtual void updateProjection() = 0;

    // Applies at once on the draw thread, else posts the work there: the
    // pixel size, logical size and scale change together with the
    // projection made for them, under one hold of the mutex (in
    // updateProjection), so that no reader meets a size with the projection
    // of another. Any thread; call through a shared pointer when not on the
    // draw thread.
    void setScreenSize(uint32_t width, uint32_t height, float scale);
    // Detaches the previous controller and attaches this one (may be empty).
    // Call through a shared pointer. Any thread; takes the camera mutex.
    void setController(std::shared_ptr<CameraController> controller);
    std::shared_ptr<CameraController> getController() const;

    // Any thread; take the camera mutex.
    Mat4 getProjection() const;
    Mat4 getView() const;
    void setView(const Mat4& view);
    void setProjection(const Mat4& projection);
    Vec2 getLogicalSize() const;
    uint32_t getPixelWidth() const;
    uint32_t getPixelHeight() const;
    float getDisplayScale() const;

protected:
    // The work of setScreenSize: the size is left pending for
    // updateProjection, which is then called; a kind whose updateProjection
    // does not take it gets it afterwards.
    void applyScreenSize(uint32_t width, uint32_t height, float scale);
    // Call with the mutex held: a size given by applyScreenSize and not yet
    // taken becomes the camera's pixel size, logical size and scale.
    void adoptPendingSizeLocked();

    struct ScreenSize {
        uint32_t width = 0;
        uint32_t height = 0;
        float scale = 1.0f;
    };

    mutable std::mutex mutex;
    std::optional<ScreenSize> pendingSize;        // guarded by mutex
    Mat4 projection;                              // guarded by mutex
    Mat4 view;                                    // guarded by mutex
    std::shared_ptr<CameraController> controller; // guarded by mutex
    uint32_t pixelWidth = 0;                      // guarded by mutex
    uint32_t pixelHeight = 0;                     // guarded by mutex
    float logicalWidth = 0.0f;                    // guarded by mutex
    float logicalHeight = 0.0f;                   // guarded by mutex
    float displayScale = 1.0f;                    // guarded by mutex
};

// The camera of the 3-D views: the field of view (degrees) spans the longer
// screen side.
class PerspectiveCamera : public Camera {
public:
    Ray screenPointToRay(int32_t px, int32_t py) override;
    void updateProjection() override;

    // Any thread; take the camera mutex. Call updateProjection afterwards.
    void setFieldOfView(float degrees);
    void setNearFar(float nearDistance, float farDistance);
    float getFieldOfView() const;
    float getNear() const;
    float getFar() const;

protected:
    float fieldOfView = 60.0f; // guarded by mutex
    float nearDistance = 0.1f;  // guarded by mutex
    float farDistance = 100.0f; // guarded by mutex
};

class OrthoCamera : public Camera {};

// The pixel-aligned camera of the UI: logical units, origin bottom-left, y up.
class ScreenOrthoCamera : public OrthoCamera {
public:
    Ray screenPointToRay(int32_t px, int32_t py) override;
    void updateProjection() override;
};

} // namespace VQ
