// Cameras: projections, rays and the screen-size hand-off to the draw thread.
#include "engine/graphics/Camera.h"

#include "engine/graphics/DrawThreadWork.h"

#include <cmath>

namespace VQ {

Ray Camera::logicalPointToRay(int32_t x, int32_t y)
{
    const float scale = getDisplayScale();
    return screenPointToRay(static_cast<int32_t>(static_cast<float>(x) * scale),
        static_cast<int32_t>(static_cast<float>(y) * scale));
}

void Camera::applyScreenSize(uint32_t width, uint32_t height, float scale)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pendingSize = ScreenSize{width, height, scale};
    }
    updateProjection();
    // If updateProjection already took the pending size, this finds it empty and does nothing;
    // otherwise the size is taken here, after the projection was made.
    std::lock_guard<std::mutex> lock(mutex);
    adoptPendingSizeLocked();
}

void Camera::adoptPendingSizeLocked()
{
    // No pending size (for example, a second call after updateProjection took it) leaves every
    // size unchanged.
    if (!pendingSize)
        return;
    pixelWidth = pendingSize->width;
    pixelHeight = pendingSize->height;
    displayScale = pendingSize->scale;
    // Logical size is pixels divided by scale: 1920 x 1080 at scale 1.5 gives 1280 x 720.
    logicalWidth = static_cast<float>(pendingSize->width) / pendingSize->scale;
    logicalHeight = static_cast<float>(pendingSize->height) / pendingSize->scale;
    // Cleared so that a later call does not apply the same size again.
    pendingSize.reset();
}

void Camera::setScreenSize(uint32_t width, uint32_t height, float scale)
{
    // On the draw thread the size and projection change synchronously, before this returns.
    if (onRenderThread()) {
        applyScreenSize(width, height, scale);
        return;
    }
    // Held strongly when shared, so the posted work never meets a freed camera.
    std::shared_ptr<Camera> self = weak_from_this().lock();
    if (self) {
        postToRenderThread([self, width, height, scale] { self->applyScreenSize(width, height, scale); });
    } else {
        // The camera is not owned by a shared pointer, so the work holds a raw pointer and the
        // camera must outlive the posted work.
        postToRenderThread([this, width, height, scale] { applyScreenSize(width, height, scale); });
    }
}

void Camera::setController(std::shared_ptr<CameraController> next)
{
    // The swap happens under the mutex, while the controllers' links are changed after it is
    // released.
    std::shared_ptr<CameraController> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        previous = controller;
        controller = next;
    }
    if (previous && previous != next) {
        previous->camera.reset();
    }
    if (next) {
        // weak_from_this is empty when no shared pointer owns the camera, and then getCamera on
        // the controller returns null.
        next->camera = weak_from_this();
    }
}

std::shared_ptr<CameraController> Camera::getController() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return controller;
}

// Returns a copy made under the mutex, so the caller never sees a matrix half written by
// setProjection.
Mat4 Camera::getProjection() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return projection;
}

Mat4 Camera::getView() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return view;
}

void Camera::setView(const Mat4& v)
{
    std::lock_guard<std::mutex> lock(mutex);
    view = v;
}

void Camera::setProjection(const Mat4& p)
{
    std::lock_guard<std::mutex> lock(mutex);
    projection = p;
}

Vec2 Camera::getLogicalSize() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return {logicalWidth, logicalHeight};
}

uint32_t Camera::getPixelWidth() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pixelWidth;
}

uint32_t Camera::getPixelHeight() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pixelHeight;
}

float Camera::getDisplayScale() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return displayScale;
}

void PerspectiveCamera::setFieldOfView(float degrees)
{
    std::lock_guard<std::mutex> lock(mutex);
    fieldOfView = degrees;
}

void PerspectiveCamera::setNearFar(float n, float f)
{
    std::lock_guard<std::mutex> lock(mutex);
    nearDistance = n;
    farDistance = f;
}

float PerspectiveCamera::getFieldOfView() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fieldOfView;
}

float PerspectiveCamera::getNear() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return nearDistance;
}

float PerspectiveCamera::getFar() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return farDistance;
}

void PerspectiveCamera::updateProjection()
{
    std::lock_guard<std::mutex> lock(mutex);
    adoptPendingSizeLocked();
    if (pixelWidth == 0 || pixelHeight == 0) {
        return; // a zero-sized screen keeps the previous projection
    }
    const float w = static_cast<float>(pixelWidth);
    const float h = static_cast<float>(pixelHeight);
    // Half the field of view in radians; 60 degrees gives tan(30 degrees), about 0.577.
    const double t = std::tan(static_cast<double>(fieldOfView * 0.5f / 180.0f) * PiD);
    float top;
    float right;
    // The field of view spans the longer side. Portrait uses it vertically. Landscape or square
    // uses it horizontally: at 1920 x 1080 with near 0.1, right is about 0.0577 and top is about
    // 0.0325.
    if (h > w) {
        top = static_cast<float>(nearDistance * t);
        right = top * (w / h);
    } else {
        top = static_cast<float>(nearDistance * t * (h / w));
        right = top / (h / w);
    }
    projection = Mat4::frustum(-right, right, -top, top, nearDistance, farDistance);
}

Ray PerspectiveCamera::screenPointToRay(int32_t px, int32_t py)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Pixel to the range -1 to 1. With width 800, px 0 gives -1, px 400 gives 0 and px 800 gives
    // 1.
    const float nx = 2.0f * static_cast<float>(px) / static_cast<float>(pixelWidth) - 1.0f;
    const float ny = 2.0f * static_cast<float>(py) / static_cast<float>(pixelHeight) - 1.0f;
    // The inverse of projection times view carries the points at depths -1 and 1 back to world
    // space.
    const Mat4 inverse = (projection * view).inverse();
    Vec4 n = inverse * Vec4 {nx, ny, -1.0f, 1.0f};
    Vec4 f = inverse * Vec4 {nx, ny, 1.0f, 1.0f};
    // Divides by w, which the perspective projection makes differ from 1.
    const Vec3 nearPoint {n.x / n.w, n.y / n.w, n.z / n.w};
    const Vec3 farPoint {f.x / f.w, f.y / f.w, f.z / f.w};
    Ray ray;
    ray.origin = nearPoint;
    // Points from the near point toward the far point, scaled to unit length.
    ray.direction = (farPoint - nearPoint).normalised();
    return ray;
}

void ScreenOrthoCamera::updateProjection()
{
    std::lock_guard<std::mutex> lock(mutex);
    adoptPendingSizeLocked();
    if (pixelWidth == 0 || pixelHeight == 0) {
        return; // a zero-sized screen keeps the previous projection
    }
    // Logical units with the origin bottom-left and y up, so a 1280 x 720 logical screen spans 0
    // to 1280 by 0 to 720.
    projection = Mat4::ortho(0.0f, logicalWidth, 0.0f, logicalHeight, -1.0f, 1.0f);
}

Ray ScreenOrthoCamera::screenPointToRay(int32_t px, int32_t py)
{
    std::lock_guard<std::mutex> lock(mutex);
    const float nx = 2.0f * static_cast<float>(px) / static_cast<float>(pixelWidth) - 1.0f;
    const float ny = 2.0f * static_cast<float>(py) / static_cast<float>(pixelHeight) - 1.0f;
    // Equal to the inverse of projection times view, built from the two inverses.
    const Mat4 inverse = view.inverse() * projection.inverse();
    const Vec4 n = inverse * Vec4 {nx, ny, -1.0f, 1.0f};
    const Vec4 f = inverse * Vec4 {nx, ny, 1.0f, 1.0f};
    Ray ray;
    // The point at depth -1, used without dividing by w.
    ray.origin = n.xyz();
    ray.direction = n.xyz() - f.xyz();
    return ray;
}

} // namespace VQ
