// The grid camera and its controllers.
#include "game/shell/GridCamera.h"

#include "engine/app/Engine.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Game {
namespace {

// A tolerance applied to each axis: a change smaller than this on every axis counts as no move, so
// the view is not reset and CameraMoved does not fire.
constexpr float MoveEpsilon = 0.00001f;

// One line when the play camera comes to rest: where the world lands on the
// screen (clip = matrix * point, column-major; logical size), so that a
// scripted player or a bug report can tell where each cell was shown.
void logRestingCamera(const std::shared_ptr<VQ::Camera>& camera)
{
    if (!camera)
        return;
    const VQ::Mat4 m = camera->getProjection() * camera->getView();
    const VQ::Vec2 size = camera->getLogicalSize();
    std::string numbers;
    for (float v : m.m)
        numbers += " " + std::to_string(v);
    VQ::logMessage(VQ::LogInfo, "GridCamera: at rest; %gx%g;%s", size.x, size.y, numbers.c_str());
}

bool movedApart(const VQ::Vec3& a, const VQ::Vec3& b)
{
    return std::fabs(a.x - b.x) > MoveEpsilon || std::fabs(a.y - b.y) > MoveEpsilon ||
           std::fabs(a.z - b.z) > MoveEpsilon;
}

} // namespace

// Without a graphics engine the default metrics are returned. Negative pixel sizes are clamped to
// zero.
ScreenMetrics engineScreenMetrics()
{
    ScreenMetrics m;
    std::shared_ptr<VQ::GraphicsEngine> graphics = VQ::Engine::instance().currentGraphicsEngine();
    if (!graphics)
        return m;
    m.width = static_cast<uint32_t>(std::max(0, graphics->getPixelWidth()));
    m.height = static_cast<uint32_t>(std::max(0, graphics->getPixelHeight()));
    m.scale = graphics->getDisplayScale();
    return m;
}

GridCamera::GridCamera(ScreenMetricsSource metrics)
    : metricsSource(std::move(metrics)), ownerId(VQ::takeObjectId())
{
    fieldOfView = FieldOfView;
    nearDistance = NearPlane;
    farDistance = FarPlane;
    // With no metrics source the default metrics are used; a scale of zero or below is taken as 1.
    const ScreenMetrics m = metricsSource ? metricsSource() : ScreenMetrics{};
    // Nothing shares the camera yet, so the size is applied here directly.
    applyScreenSize(m.width, m.height, m.scale > 0.0f ? m.scale : 1.0f);
    // Draw-thread delivery; the destructor removes the listener before the
    // camera goes, so `this` is never used after it.
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::addDrawListener(
        ownerId, [this](VQ::ScreenSizeChangedEvent&) { refit(); });
}

// The camera leaves all three listener lists, though the constructor joins only the draw list.
GridCamera::~GridCamera()
{
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::immediateListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::tickListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::drawListeners.removeListener(ownerId);
}

void GridCamera::refit()
{
    // Without a metrics source a resize leaves the camera's size unchanged.
    if (!metricsSource)
        return;
    const ScreenMetrics m = metricsSource();
    setScreenSize(m.width, m.height, m.scale > 0.0f ? m.scale : 1.0f);
}

void GridCamera::updateProjection()
{
    // The size given by a resize and its projection change under this one
    // lock: a thread that projects or picks meets both old or both new.
    std::lock_guard<std::mutex> lock(mutex);
    adoptPendingSizeLocked();
    if (pixelWidth == 0 || pixelHeight == 0)
        return; // a zero-sized screen keeps the previous projection
    const float w = static_cast<float>(pixelWidth);
    const float h = static_cast<float>(pixelHeight);
    // The tangent of half the field of view in radians. For example, a field of view of 60 gives
    // tan(30°), about 0.577.
    const double t = std::tan(static_cast<double>(fieldOfView * 0.5f / 180.0f) * VQ::PiD);
    float top;
    float right;
    // Portrait: the field of view spans the height and the width narrows with the aspect ratio.
    if (h > w) {
        top = static_cast<float>(nearDistance * t);
        right = top * (w / h);
    } else if (static_cast<uint64_t>(pixelWidth) * WidestSpanY <= static_cast<uint64_t>(pixelHeight) * WidestSpanX) {
        top = static_cast<float>(nearDistance * t * (h / w));
        right = top / (h / w);
    } else {
        // Wider than 4:3: the height of the 4:3 window, the width grows.
        const float spanned = static_cast<float>(WidestSpanY) / static_cast<float>(WidestSpanX);
        top = static_cast<float>(nearDistance * t * spanned);
        right = top * (w / h);
    }
    projection = VQ::Mat4::frustum(-right, right, -top, top, nearDistance, farDistance);
}

VQ::Vec3 GridCamera::getEyePosition() const
{
    // The eye is the translation column (elements 12 to 14, column-major) of the inverse view.
    const VQ::Mat4 inverse = getView().inverse();
    return {inverse.m[12], inverse.m[13], inverse.m[14]};
}

VQ::Vec2 GridCamera::worldToScreen(const VQ::Vec3& point) const
{
    VQ::Mat4 m;
    VQ::Vec2 size;
    {
        // The matrices and logical size are copied under the lock and projected outside it. The
        // result is in logical units, with y growing upward as clip space does.
        std::lock_guard<std::mutex> lock(mutex);
        m = projection * view;
        size = {logicalWidth, logicalHeight};
    }
    const VQ::Vec4 c = m * VQ::Vec4{point.x, point.y, point.z, 1.0f};
    return {(c.x / c.w + 1.0f) * 0.5f * size.x, (c.y / c.w + 1.0f) * 0.5f * size.y};
}

VQ::Vec3 GridCamera::getFocusPoint() const
{
    // Only a grid controller has a focus point; any other controller, or none, falls back to the
    // eye position.
    auto grid = std::dynamic_pointer_cast<GridCameraController>(getController());
    if (grid)
        return grid->getPoint();
    return getEyePosition();
}

// ---- GridCameraController ----

VQ::Mat4 GridCameraController::viewFor(const VQ::Vec3& lookAt, const VQ::Quaternion& rotation)
{
    // The quaternion is renormalised only when w exceeds 1. w is clamped before acos, and the axis
    // is normalised unless it is nearly zero. The view then moves lookAt to the origin, rotates,
    // and pushes the scene Distance along -z, so lookAt ends Distance straight ahead of the eye.
    VQ::Quaternion q = rotation;
    if (q.w > 1.0) {
        const double length = q.length();
        q = {q.x / length, q.y / length, q.z / length, q.w / length};
    }
    const double angle = 2.0 * std::acos(std::clamp(q.w, -1.0, 1.0));
    VQ::Vec3 axis{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    const float axisLength = axis.length();
    if (axisLength > 0.0001f)
        axis = axis * (1.0f / axisLength);
    const VQ::Mat4 r = VQ::Mat4::rotation(static_cast<float>(angle), axis.x, axis.y, axis.z);
    return VQ::Mat4::translation({0.0f, 0.0f, -Distance}) * r * VQ::Mat4::translation(-lookAt);
}

void GridCameraController::updateCameraView()
{
    // With no linked camera the point or orientation is still stored, but no view is set until a
    // later call.
    std::shared_ptr<VQ::Camera> linked = getCamera();
    if (linked)
        linked->setView(viewFor(point, orientation));
}

VQ::Vec3 GridCameraController::getPoint() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return point;
}

void GridCameraController::setPoint(const VQ::Vec3& lookAt)
{
    std::lock_guard<std::mutex> lock(mutex);
    point = lookAt;
    updateCameraView();
}

void GridCameraController::setOrientation(const VQ::Quaternion& rotation)
{
    std::lock_guard<std::mutex> lock(mutex);
    orientation = rotation;
    updateCameraView();
}

// ---- PlayCameraController ----

void PlayCameraController::update(double dt)
{
    // brakeDistance = maxSpeed² / (2·acceleration). For example, a maximum speed of 4 and an
    // acceleration of 8 give 1, so at distance 0.5 the desired speed is 2. Speeding up adds
    // acceleration·dt up to the desired speed. Slowing below a desired speed of 1 jumps halfway
    // from the desired speed to 1 (a desired 0.2 gives 0.6), and the 0.01 floor keeps the camera
    // moving until it reaches the target.
    std::lock_guard<std::mutex> lock(mutex);
    const VQ::Vec3 d = target - point;
    const float dist = d.length();
    if (dist == 0.0f)
        return;
    const float brakeDistance = maxSpeed * maxSpeed / acceleration * 0.5f;
    const float desired = brakeDistance > dist ? dist / brakeDistance * maxSpeed : maxSpeed;
    const float step = static_cast<float>(acceleration * dt);
    if (desired > speed) {
        speed = std::min(speed + step, desired);
    } else if (speed > desired) {
        if (desired < 1.0f)
            speed = desired + (1.0f - desired) * 0.5f;
        else
            speed = std::max(speed - step, desired);
        if (speed < 0.01f)
            speed = 0.01f;
    }
    const VQ::Vec3 move = d * (1.0f / dist) * static_cast<float>(speed * dt);
    const VQ::Vec3 old = point;
    // A step at least as long as the remaining distance snaps to the target rather than
    // overshooting. The next update then returns at distance zero, so the rest line is logged once
    // per arrival.
    const bool arrived = move.length() >= dist;
    if (arrived)
        point = target;
    else
        point = point + move;
    if (movedApart(point, old)) {
        updateCameraView();
        VQ::ThreadEventListeners<CameraMoved>::trigger(CameraMoved{});
    }
    if (arrived)
        logRestingCamera(getCamera());
}

void PlayCameraController::jumpTo(const VQ::Vec3& p)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The target moves too, so update does not pull the camera back. The rest line is logged even
    // when the camera was already there.
    target = p;
    if (movedApart(point, p)) {
        point = p;
        updateCameraView();
        VQ::ThreadEventListeners<CameraMoved>::trigger(CameraMoved{});
    }
    logRestingCamera(getCamera());
}

void PlayCameraController::setTarget(const VQ::Vec3& p)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only the goal changes; the glide toward it happens in later update calls.
    target = p;
}

VQ::Vec3 PlayCameraController::getTarget() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return target;
}

void PlayCameraController::setMotion(float maximumSpeed, float accelerationRate)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The new speed limit and acceleration take effect from the next update.
    maxSpeed = maximumSpeed;
    acceleration = accelerationRate;
}

// ---- CutsceneCameraController ----

void CutsceneCameraController::update(double dt)
{
    // Key point k is reached at the sum of durations 0 to k. Once finished, updates return here,
    // so CameraCutsceneFinished fires once.
    if (keyPoints.empty() || finished)
        return;
    elapsed += dt;
    const size_t n = keyPoints.size();
    size_t i = n;
    double sum = 0.0;
    double before = 0.0;
    for (size_t k = 0; k < n; ++k) {
        before = sum;
        sum += keyPoints[k].duration;
        if (sum >= elapsed) {
            i = k;
            break;
        }
    }
    VQ::Vec3 next;
    if (i == n) {
        next = keyPoints.back().point;
        finished = true;
    } else {
        // During the first key's duration, or exactly at a key's end, the camera holds that key's
        // point. Otherwise it moves from the previous point to point i over key i's duration. For
        // example, durations {1, 2} at points A and B give A at 0.5, midway between A and B at 2,
        // and B (finished) at 3 or later.
        const size_t j = (sum == elapsed || i == 0) ? i : i - 1;
        if (i == j) {
            next = keyPoints[i].point;
            finished = i == n - 1;
        } else {
            const double length = sum - before;
            // A zero-length segment gives t = 1, so the camera jumps straight to its point.
            const double t = length == 0.0 ? 1.0 : (elapsed - before) / length;
            if (t >= 1.0) {
                next = keyPoints[i].point;
                finished = i == n - 1;
            } else if (t <= 0.0) {
                next = keyPoints[j].point;
            } else {
                const float tf = static_cast<float>(t);
                next = keyPoints[j].point + (keyPoints[i].point - keyPoints[j].point) * tf;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The new point is stored and the view reset only when it differs beyond the tolerance.
        if (movedApart(next, point)) {
            point = next;
            updateCameraView();
        }
    }
    if (finished)
        VQ::ThreadEventListeners<CameraCutsceneFinished>::trigger(CameraCutsceneFinished{});
}

} // namespace Game
