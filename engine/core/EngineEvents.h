// The engine's own event records, carried by the event channels like the
// game's: plain values, copied once for each queued listener set.
#pragma once

#include <cstdint>
#include <functional>

namespace VQ {

// The drawn size changed: the framebuffer size divided by the display scale.
// Triggered by the draw thread on its first turn and after every resize.
struct ScreenSizeChangedEvent {
    float width = 0.0f;
    float height = 0.0f;
};

// The pixels of one captured frame: RGBA rows, top row first; no pixels and
// sizes 0 when the capture failed. Valid only during the callback.
struct ScreenShotCapture {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Asks the graphics engine for a capture of the next frame (nothing asks yet).
struct ScreenShotCaptureEvent {
    std::function<void(const ScreenShotCapture&)> callback;
};

} // namespace VQ
