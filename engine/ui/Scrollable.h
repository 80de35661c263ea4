// A pane that shows one descendant, its content, moved by a scroll offset:
// dragged with the pointer, turned with the wheel or scrolled from code. The
// pane draws nothing and does not clip; an enclosing clip does that.
// Offsets are logical units, y up. Input arrives on the main thread while the
// draw thread lays the pane out and reads the content's position, so the
// offset, the bounds and the drag state are guarded by the element's mutex.
#pragma once

#include "engine/ui/UIElement.h"

#include <cstdint>
#include <string>

namespace VQ {

class Scrollable : public UIElement {
public:
    static constexpr std::uint32_t horizontalScroll = 1;
    static constexpr std::uint32_t verticalScroll = 2;
    static constexpr std::uint32_t separateBounds = 4;
    static constexpr std::uint32_t anchorXHigh = 8;
    static constexpr std::uint32_t anchorYHigh = 16;
    // Pointer travel before a drag takes the input (logical units).
    static constexpr float dragThreshold = 5.0f;
    // Units scrolled per wheel notch.
    static constexpr float wheelStep = 10.0f;

    ~Scrollable() override;
    // Clears the flags, then reads CONTENT and the presence flags.
    void configure(const XMLNode& node) override;
    // The element's layout, then the offset is clamped into the bounds and the
    // content placed exactly at it. Draw thread.
    void layout() override;
    bool acceptsInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

    // Scrolls by the delta within the bounds; the content lands on whole
    // device pixels. Any thread; takes the mutex.
    void scrollBy(Vec2 delta);
    Vec2 getMinOffset();
    Vec2 getMaxOffset();
    // The content's height as the bounds use it (a list's children together).
    float getContentExtent();

    Vec2 getScrollOffset();
    std::uint32_t getFlags();
    void setFlags(std::uint32_t newFlags);
    void setContentTag(const std::string& newTag);
    void setSeparateBounds(Vec2 lower, Vec2 upper);
    bool isDragging();

private:
    // The content element; null when no tag is set (the pane then does no
    // content work at all). A tag that names no descendant is fatal.
    std::shared_ptr<UIElement> contentLocked();
    void boundsLocked(const std::shared_ptr<UIElement>& content, Vec2& lower, Vec2& upper);
    void scrollByLocked(Vec2 delta);

    std::string contentTag;          // guarded by mutex
    Vec2 separateLower{0.0f, 0.0f};  // guarded by mutex
    Vec2 separateUpper{0.0f, 0.0f};  // guarded by mutex
    std::uint32_t flags = 0;         // guarded by mutex
    Vec2 offset{0.0f, 0.0f};         // guarded by mutex
    bool dragging = false;           // guarded by mutex
};

} // namespace VQ
