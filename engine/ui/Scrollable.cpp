// The scrollable pane: bounds from the pane's and content's sizes (or stored
// ones), a drag threshold so taps still reach buttons under the finger,
// wheel steps, and pixel-aligned content positions.
#include "engine/ui/Scrollable.h"

#include "engine/core/AppServices.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"
#include "engine/ui/UITable.h"

#include <algorithm>
#include <cmath>

namespace VQ {

namespace {

float toDevicePixel(float value, float displayScale) { return std::round(value * displayScale) / displayScale; }

} // namespace

Scrollable::~Scrollable() = default;

void Scrollable::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    // Flags come only from the node's attributes below, so reconfiguring drops any bits set
    // earlier through setFlags.
    flags = 0;
    contentTag = node.getStringAttribute("CONTENT");
    const std::pair<const char*, std::uint32_t> names[] = {{"HORIZONTAL_SCROLL", horizontalScroll},
        {"VERTICAL_SCROLL", verticalScroll}, {"SEPARATE_BOUNDS", separateBounds}, {"ANCHOR_X_HIGH", anchorXHigh},
        {"ANCHOR_Y_HIGH", anchorYHigh}};
    // A flag is set by the attribute's presence alone; its value is never read.
    for (const auto& [name, bit] : names) {
        if (node.findAttribute(name))
            flags |= bit;
    }
}

std::shared_ptr<UIElement> Scrollable::contentLocked()
{
    if (contentTag.empty())
        return nullptr;
    return findDescendantByTag(contentTag, true);
}

float Scrollable::getContentExtent()
{
    ElementLock lock(*this);
    std::shared_ptr<UIElement> content = contentLocked();
    if (!content)
        return 0.0f;
    // A list reports the length of its children together rather than its own size, so the vertical
    // bound follows what the list holds.
    if (auto list = std::dynamic_pointer_cast<UIList>(content))
        return list->getContentLength();
    return content->getSize().y;
}

void Scrollable::boundsLocked(const std::shared_ptr<UIElement>& content, Vec2& lower, Vec2& upper)
{
    // Stored bounds replace the computed ones entirely, on both axes.
    if (flags & separateBounds) {
        lower = separateLower;
        upper = separateUpper;
        return;
    }
    lower = Vec2{0.0f, 0.0f};
    upper = Vec2{0.0f, 0.0f};
    if (!content)
        return;
    const Vec2 pane = getSize();
    // d is how much larger the pane is than the content on each axis; it is negative when the
    // content overflows.
    const Vec2 d{pane.x - content->getSize().x, pane.y - getContentExtent()};
    const bool highX = (flags & anchorXHigh) != 0;
    const bool highY = (flags & anchorYHigh) != 0;
    // Example: pane height 100 and content extent 300 give d.y = -200, so y may run from -200 to
    // 0. Content smaller than the pane, on an axis not anchored high, gets lower and upper both 0
    // and cannot scroll.
    lower.x = (d.x > 0.0f && !highX) ? 0.0f : d.x;
    lower.y = (d.y > 0.0f && !highY) ? 0.0f : d.y;
    // Without a high anchor, upper stays 0. With anchorYHigh, a pane of 100 over content of 60
    // gives d.y = 40, and lower.y and upper.y are both 40, which pins the content there.
    if (highX || highY) {
        upper.x = (d.x > 0.0f && highX) ? d.x : 0.0f;
        upper.y = (d.y > 0.0f && highY) ? d.y : 0.0f;
    }
}

Vec2 Scrollable::getMinOffset()
{
    ElementLock lock(*this);
    Vec2 lower, upper;
    boundsLocked(contentLocked(), lower, upper);
    return lower;
}

Vec2 Scrollable::getMaxOffset()
{
    ElementLock lock(*this);
    Vec2 lower, upper;
    boundsLocked(contentLocked(), lower, upper);
    return upper;
}

void Scrollable::scrollBy(Vec2 delta)
{
    ElementLock lock(*this);
    scrollByLocked(delta);
}

void Scrollable::scrollByLocked(Vec2 delta)
{
    std::shared_ptr<UIElement> content = contentLocked();
    if (!content)
        return;
    // A disabled axis never moves, whatever the input reports.
    if (!(flags & horizontalScroll))
        delta.x = 0.0f;
    if (!(flags & verticalScroll))
        delta.y = 0.0f;
    Vec2 lower, upper;
    boundsLocked(content, lower, upper);
    Vec2 next = offset + delta;
    next.x = std::min(std::max(next.x, lower.x), upper.x);
    next.y = std::max(std::min(next.y, upper.y), lower.y);
    // The delta is recomputed from the clamped offset, so the content moves exactly as far as the
    // offset did, and not at all at a bound.
    delta = next - offset;
    offset = next;
    const float displayScale = currentDisplayScale();
    // The content is shifted from where it stands rather than set to the offset, then rounded to a
    // whole device pixel. Layout later places it exactly at the offset.
    const Vec2 p = content->getPosition() + delta;
    content->setPosition(Vec2{toDevicePixel(p.x, displayScale), toDevicePixel(p.y, displayScale)});
}

void Scrollable::layout()
{
    ElementLock lock(*this);
    UIElement::layout();
    std::shared_ptr<UIElement> content = contentLocked();
    if (!content)
        return;
    Vec2 lower, upper;
    boundsLocked(content, lower, upper);
    // An offset that a size change left outside the bounds is clamped back in, and the content is
    // placed exactly at it, without pixel rounding.
    offset.x = std::max(std::min(offset.x, upper.x), lower.x);
    offset.y = std::max(std::min(offset.y, upper.y), lower.y);
    content->setPosition(offset);
}

bool Scrollable::acceptsInput(Input& input)
{
    ElementLock lock(*this);
    // Without a content tag or any scroll flag the pane never takes input, so taps reach what lies
    // under it.
    if (contentTag.empty() || !(flags & (horizontalScroll | verticalScroll)))
        return false;
    if (!isLeftPointer(input) && input.getType() != Input::typeScroll)
        return false;
    Vec2 lower, upper;
    boundsLocked(contentLocked(), lower, upper);
    // Input is taken only when an enabled axis has a range to scroll. Content that fits on every
    // enabled axis leaves input to other elements.
    return ((flags & horizontalScroll) && upper.x - lower.x > 0.0f) ||
        ((flags & verticalScroll) && upper.y - lower.y > 0.0f);
}

void Scrollable::onInputBegan(Input&)
{
    ElementLock lock(*this);
    // Each input starts undecided; only movement past the threshold in onInputMoved makes it a
    // drag.
    dragging = false;
}

void Scrollable::onInputMoved(Input& input)
{
    const std::optional<ScrollMotion> motion = scrollMotion(input, wheelStep);
    if (!motion)
        return;
    const auto& [movement, test, wheel] = *motion;
    bool capture = false;
    {
        ElementLock lock(*this);
        const bool moves = movement.x != 0.0f || movement.y != 0.0f;
        // Once dragging, every move scrolls with no further threshold test or capture.
        if (dragging) {
            if (moves)
                scrollByLocked(movement);
            return;
        }
        // Before a drag starts, the test travel must reach dragThreshold on an enabled axis.
        // Smaller moves leave the input to its other owners, such as buttons.
        if (((flags & horizontalScroll) && std::fabs(test.x) >= dragThreshold) ||
            ((flags & verticalScroll) && std::fabs(test.y) >= dragThreshold)) {
            // Wheel input captures the input but never sets dragging, so each wheel event goes
            // through the threshold test again.
            dragging = !wheel;
            capture = true;
        }
        // Pointer moves below the threshold do not scroll, but wheel moves scroll even below it.
        if ((dragging || wheel) && moves)
            scrollByLocked(movement);
    }
    // Cancelling other owners calls into them; do it without our lock held.
    if (capture)
        input.cancelOtherOwners(this);
}

void Scrollable::onInputEnded(Input&)
{
    ElementLock lock(*this);
    // Ending or cancelling only clears the drag state; the offset stays where the last move left
    // it.
    dragging = false;
}

void Scrollable::onInputCancelled(Input& input) { onInputEnded(input); }

Vec2 Scrollable::getScrollOffset()
{
    ElementLock lock(*this);
    return offset;
}

std::uint32_t Scrollable::getFlags()
{
    ElementLock lock(*this);
    return flags;
}

void Scrollable::setFlags(std::uint32_t newFlags)
{
    ElementLock lock(*this);
    flags = newFlags;
}

void Scrollable::setContentTag(const std::string& newTag)
{
    ElementLock lock(*this);
    contentTag = newTag;
}

void Scrollable::setSeparateBounds(Vec2 lower, Vec2 upper)
{
    ElementLock lock(*this);
    separateLower = lower;
    separateUpper = upper;
}

bool Scrollable::isDragging()
{
    ElementLock lock(*this);
    return dragging;
}

} // namespace VQ
