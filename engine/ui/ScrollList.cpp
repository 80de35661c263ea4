// The scroll list: measuring and placing cells, locating positions, the
// bounds, and the motions after a release or a wheel notch.
#include "engine/ui/ScrollList.h"

#include "engine/core/AppServices.h"
#include "engine/core/Clock.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

#include <algorithm>
#include <cmath>

namespace VQ {

namespace {

std::int32_t keyword(const XMLNode& node, const char* key, std::initializer_list<const char*> names,
    std::int32_t fallback)
{
    // Returns the position of the first name equal to the attribute, so each list's order must
    // match the values it stands for; a missing or unmatched attribute gives the fallback.
    // Example: Behaviour "SnapToCell" gives 2.
    const std::string value = node.getStringAttribute(key);
    std::int32_t i = 0;
    for (const char* name : names) {
        if (value == name)
            return i;
        ++i;
    }
    return fallback;
}

} // namespace

// Cells scrolled outside the list's box are clipped.
ScrollList::ScrollList() { setClipsChildren(true); }

ScrollList::~ScrollList() = default;

void ScrollList::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    direction = keyword(node, "Direction", {"Horizontal", "Vertical"}, Horizontal);
    behaviour = keyword(node, "Behaviour", {"Continuous", "AnimToCell", "SnapToCell"}, Continuous);
    focus = keyword(node, "Focus", {"Any", "Fill"}, Any);
    finish = keyword(node, "Finish", {"Snap", "Decelerate"}, Decelerate);
    // Dynamic only needs to be present; it turns on re-measuring at rest in update.
    dynamic = node.findAttribute("Dynamic") != nullptr;
    anchor = node.getFloatAttribute("Anchor", 0.0f);
    sVelocityMax = node.getFloatAttribute("SVelocityMax", 1000.0f);
    sVelocityMin = node.getFloatAttribute("SVelocityMin", 500.0f);
    sAccel = node.getFloatAttribute("SAccel", 2000.0f);
    aVelocity = node.getFloatAttribute("AVelocity", 1000.0f);
}

void ScrollList::addCell(const std::shared_ptr<UIElement>& cell, const std::shared_ptr<UIElement>& content)
{
    // A null cell is ignored. The content (the cell itself when none is given) is what gets
    // measured; the cell is what gets positioned. Lengths and starts stay 0 until the next layout.
    if (!cell)
        return;
    ElementLock lock(*this);
    addChild(cell);
    cells.push_back(Cell{cell, content ? content : cell, 0.0f, 0.0f});
}

void ScrollList::setCallback(std::function<void(ScrollList&)> newCallback)
{
    ElementLock lock(*this);
    callback = std::move(newCallback);
}

// Callbacks run outside the element lock, so they may call the list's locking methods.
void ScrollList::call(const std::function<void(ScrollList&)>& f, ScrollList& list)
{
    if (f)
        f(list);
}

// Returns a copy so the callback can be called after the lock is released.
std::function<void(ScrollList&)> ScrollList::restLocked() { return callback; }

// --- Geometry -----------------------------------------------------------------

bool ScrollList::measureLocked(bool trackFocus)
{
    // A cell's length is the content's extent plus its offset along the axis, never negative.
    // Example: content at y 10 with height 50 measures 60. With trackFocus the focused cell's
    // fraction is rescaled to keep the same distance into it: 0.5 of 100 becomes 0.25 of 200.
    bool changed = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Cell& cell = cells[i];
        const Vec2 p = cell.content->getPosition();
        const Vec2 s = cell.content->getSize();
        const float length = std::max(0.0f, direction == Vertical ? s.y + p.y : s.x + p.x);
        if (length == cell.length)
            continue;
        changed = true;
        if (trackFocus && static_cast<std::int32_t>(i) == focusIndex)
            // A cell that shrank to nothing has no fraction to keep.
            focusFraction = length > 0.0f ? focusFraction * cell.length / length : 0.0f;
        cell.length = length;
    }
    return changed;
}

void ScrollList::computeStartsLocked()
{
    // Horizontal cells follow at increasing starts, vertical ones at decreasing starts. Example:
    // vertical lengths 50 and 30 give starts 0 and -50, total 80.
    float at = 0.0f;
    totalLength = 0.0f;
    for (Cell& cell : cells) {
        cell.start = at;
        at += direction == Vertical ? -cell.length : cell.length;
        totalLength += cell.length;
    }
}

float ScrollList::cellPositionLocked(std::int32_t index, float fraction) const
{
    // An index outside the cells gives position 0.
    if (index < 0 || index >= static_cast<std::int32_t>(cells.size()))
        return 0.0f;
    const Cell& c = cells[static_cast<std::size_t>(index)];
    // The list position that brings the point `fraction` into the cell to the list's origin.
    // Example: horizontal start 100, length 50, fraction 0.5 gives -125.
    return direction == Vertical ? c.length * fraction - c.start : -(c.start + c.length * fraction);
}

std::pair<std::int32_t, float> ScrollList::locateLocked(float p) const
{
    // The inverse of cellPositionLocked: returns the first cell whose anchor-shifted span holds
    // the position, (0, 0) for a position before the first cell, and (last, 1) past all of them.
    // Example: horizontal, anchor 0, two cells of 50: p -75 gives q 75, cell 1 and fraction 0.5,
    // and cellPositionLocked(1, 0.5) is -75 again.
    if (cells.empty())
        return {0, 0.0f};
    const float q = -p;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        const float lo = direction == Vertical ? c.start + c.length * anchor - c.length : c.start - c.length * anchor;
        const float hi = lo + c.length;
        if (lo <= q && q <= hi) {
            // Zero-length cells match only their own start: fraction 0.
            const float f = c.length > 0.0f ? (direction == Vertical ? (p + c.start) : (q - c.start)) / c.length : 0.0f;
            return {static_cast<std::int32_t>(i), f};
        }
        if (i == 0) {
            const bool before = direction == Vertical ? q > c.start + c.length * anchor : q < c.start - c.length * anchor;
            if (before)
                return {0, 0.0f};
        }
    }
    return {static_cast<std::int32_t>(cells.size()) - 1, 1.0f};
}

std::pair<float, float> ScrollList::boundsLocked() const
{
    // Lower and upper list positions. Horizontal Any allows Ln - T to 0, so the last cell's start
    // can reach the origin. Example: two cells of 50 give [-50, 0]. Under Fill, content shorter
    // than the extent gives equal bounds, so nothing scrolls and acceptsInput refuses input.
    if (cells.empty())
        return {0.0f, 0.0f};
    const float T = totalLength;
    const float A = anchor;
    const float L0 = cells.front().length;
    const float s0 = cells.front().start;
    const float Ln = cells.back().length;
    const Vec2 extent = getSize();
    if (direction == Horizontal) {
        if (focus == Any)
            return {Ln - T, 0.0f};
        if (extent.x > T)
            return {-(T - L0) * A, -(T - L0) * A};
        return {extent.x * (1.0f - A) - T - s0 + A * L0, -A * extent.x - s0 + A * L0};
    }
    if (focus == Any)
        return {0.0f, T - Ln};
    if (extent.y > T)
        return {(T - L0) * A, (T - L0) * A};
    return {A * extent.y - s0 - A * L0, A * extent.y - extent.y - s0 - A * L0 + T};
}

float ScrollList::clampLocked(float p) const
{
    const auto [lower, upper] = boundsLocked();
    // min then max, so when lower exceeds upper the lower bound wins.
    return std::max(std::min(p, upper), lower);
}

void ScrollList::placeCellsLocked()
{
    if (cells.empty())
        return;
    // The focus position plus any pending offset; SnapToCell moves to the located cell at fraction
    // anchor.
    float p = cellPositionLocked(focusIndex, focusFraction) + offset;
    if (behaviour == SnapToCell)
        p = cellPositionLocked(locateLocked(p).first, anchor);
    p = clampLocked(p);
    const Vec2 extent = getSize();
    const float L0 = cells.front().length;
    // Every cell moves by the same list position; the anchor shift (extent - L0) * anchor places
    // the first cell. Example: extent 300, L0 100, anchor 0.5 adds 100, centring the first cell at
    // position 0.
    for (const Cell& c : cells) {
        if (direction == Horizontal)
            c.element->setPosition(Vec2{p + c.start + (extent.x - L0) * anchor, 0.0f});
        else
            c.element->setPosition(Vec2{0.0f, p + c.start + (extent.y - L0) * (1.0f - anchor)});
    }
}

void ScrollList::settleLocked()
{
    // Folds the pending offset into the focus index and fraction, so later re-measuring keeps the
    // same focus; the offset is cleared before placing so the new focus is used alone.
    float p = cellPositionLocked(focusIndex, focusFraction) + offset;
    offset = 0.0f;
    p = clampLocked(p);
    std::tie(focusIndex, focusFraction) = locateLocked(p);
    placeCellsLocked();
}

void ScrollList::layout()
{
    ElementLock lock(*this);
    // The base layout runs first so the contents' sizes are current; starts need lengths and
    // placement needs starts.
    UIElement::layout();
    measureLocked(false);
    computeStartsLocked();
    placeCellsLocked();
}

// --- Motion -------------------------------------------------------------------

void ScrollList::update(double dt)
{
    // The callback is collected under the lock and called only after it is released.
    std::function<void(ScrollList&)> rest;
    {
        ElementLock lock(*this);
        if (cells.empty())
            return;
        const double timer = settleTimer.load();
        // A wheel starts this timer; the list settles and reports rest once it runs out.
        if (timer > 0.0) {
            const double left = timer - dt;
            settleTimer.store(left);
            if (left <= 0.0) {
                settleLocked();
                rest = restLocked();
            }
        }
        if (velocity != 0.0f) {
            const double v = velocity;
            const double a = acceleration;
            const double before = offset;
            // Constant-acceleration step: offset grows by v dt + a dt²/2.
            offset = static_cast<float>(before + v * dt + a * dt * dt / 2.0);
            const double next = v + a * dt;
            // The velocity reaching or crossing zero ends the motion. Example: v 1000, a -2000, dt
            // 0.6 gives next -200, so the offset stops at before + 250. With a target set it lands
            // exactly on the target.
            if ((v <= 0.0 && next >= 0.0) || (v > 0.0 && next <= 0.0)) {
                // The motion stopped inside this frame: stop where the
                // velocity reached 0 rather than drift back by the rest of
                // the frame.
                if (a != 0.0)
                    offset = static_cast<float>(before - v * v / (2.0 * a));
                if (targetSet)
                    offset = target - cellPositionLocked(focusIndex, focusFraction);
                velocity = 0.0f;
                acceleration = 0.0f;
                targetSet = false;
                settleLocked();
                rest = restLocked();
            } else {
                velocity = static_cast<float>(next);
                placeCellsLocked();
            }
        }
        // At rest, including the frame the motion stopped in.
        if (velocity == 0.0f && dynamic && measureLocked(true)) {
            // Dynamic lists re-measure every resting frame, so contents that change size reflow
            // the cells.
            computeStartsLocked();
            placeCellsLocked();
        }
    }
    call(rest, *this);
}

bool ScrollList::acceptsInput(Input& input)
{
    ElementLock lock(*this);
    if (cells.empty())
        return false;
    // Only the left pointer or a wheel, and only when the bounds leave room to scroll.
    if (!isLeftPointer(input) && input.getType() != Input::typeScroll)
        return false;
    const auto [lower, upper] = boundsLocked();
    return upper != lower;
}

void ScrollList::onInputBegan(Input& input)
{
    ElementLock lock(*this);
    // A press stops any motion; a left press with a pending offset settles first, so the drag
    // starts from a clean focus.
    velocity = 0.0f;
    dragging = false;
    if (isLeftPointer(input) && offset != 0.0f)
        settleLocked();
}

void ScrollList::onInputMoved(Input& input)
{
    const std::optional<ScrollMotion> motion = scrollMotion(input, wheelStep);
    if (!motion)
        return;
    const auto& [movement, test, wheel] = *motion;
    bool capture = false;
    {
        ElementLock lock(*this);
        if (!dragging) {
            // Until the along-axis test reaches dragThreshold, drags are ignored while wheel moves
            // still apply. Crossing it claims the input from its other owners after the lock is
            // released. Wheels never set dragging, so each notch is tested on its own.
            const float along = direction == Vertical ? test.y : test.x;
            if (std::fabs(along) >= dragThreshold) {
                dragging = !wheel;
                capture = true;
            } else if (!wheel) {
                return;
            }
        }
        const float step = direction == Vertical ? movement.y : movement.x;
        if (step != 0.0f) {
            offset += step;
            placeCellsLocked();
        }
        // Every notch restarts the timer, so the list settles wheelSettleTime after the last one.
        if (wheel)
            settleTimer.store(wheelSettleTime);
    }
    if (capture)
        input.cancelOtherOwners(this);
}

void ScrollList::onInputEnded(Input& input)
{
    std::function<void(ScrollList&)> rest;
    // The record's own lock is never taken under an element's: read it first.
    auto* mouse = dynamic_cast<MouseInput*>(&input);
    const Vec2 drag = mouse ? mouse->getDragOffset() : Vec2{0.0f, 0.0f};
    {
        ElementLock lock(*this);
        dragging = false;
        if (input.getType() == Input::typeScroll || !mouse || cells.empty())
            return;
        // Release speed is the drag along the axis over the time since the input began, the ticks
        // being divided by 10,000,000 per second. Example: -300 over 0.25 s gives -1200, which
        // Continuous clamps to -1000.
        const double seconds =
            static_cast<double>(clockTicksNow() - input.getCreationTime()) / 10'000'000.0;
        const float along = direction == Vertical ? drag.y : drag.x;
        // An instant release counts as the fastest one.
        float v = seconds > 0.0 ? static_cast<float>(along / seconds) : (along < 0.0f ? -sVelocityMax : sVelocityMax);
        if (!std::isfinite(v))
            v = along < 0.0f ? -sVelocityMax : sVelocityMax;
        auto stopHere = [&] {
            velocity = 0.0f;
            acceleration = 0.0f;
            targetSet = false;
            settleLocked();
            rest = restLocked();
        };
        // Snap finishes and SnapToCell settle at once; Continuous with Decelerate flings with
        // acceleration opposing the velocity.
        if ((behaviour == Continuous && finish == Snap) || behaviour == SnapToCell) {
            settleLocked();
            rest = restLocked();
        } else if (behaviour == Continuous) {
            // The fling carries on the way the drag went and slows down
            // until it stops, then the list settles.
            velocity = std::clamp(v, -sVelocityMax, sVelocityMax);
            acceleration = velocity > 0.0f ? -sAccel : sAccel;
            targetSet = false;
            if (velocity == 0.0f)
                stopHere();
        } else {
            // AnimToCell keeps the speed between the minimum and maximum, aims at the neighbouring
            // cell's start in the motion's direction, and stops at once when already at a bound.
            v = v < 0.0f ? std::clamp(v, -sVelocityMax, -sVelocityMin) : std::clamp(v, sVelocityMin, sVelocityMax);
            const float p = cellPositionLocked(focusIndex, focusFraction) + offset;
            const auto [lower, upper] = boundsLocked();
            if (v == 0.0f || (v < 0.0f && lower >= p) || (v > 0.0f && p >= upper)) {
                stopHere();
            } else {
                const auto [i, f] = locateLocked(p);
                const float c = cellPositionLocked(i, 0.0f);
                std::int32_t next = i;
                if (c > p && v < 0.0f)
                    next = direction == Horizontal ? i + 1 : i - 1;
                else if (p > c && v > 0.0f)
                    next = direction == Horizontal ? i - 1 : i + 1;
                // A cell past either end has no position: aim at the end cell.
                next = std::clamp(next, 0, static_cast<std::int32_t>(cells.size()) - 1);
                const float goal = cellPositionLocked(next, 0.0f);
                // The motion must slow the list down to reach the goal; a goal
                // behind the motion (or here) would never be reached.
                if (c == p || (goal - p) * v <= 0.0f) {
                    stopHere();
                } else {
                    target = goal;
                    targetSet = true;
                    velocity = v;
                    // Chosen so the velocity reaches zero exactly at the goal. Example: v -500
                    // with the goal 100 behind in that direction gives a = 1250, and 500² / 2500 =
                    // 100.
                    acceleration = -v * v / (2.0f * (goal - p));
                }
            }
        }
    }
    call(rest, *this);
}

void ScrollList::onInputCancelled(Input&)
{
    ElementLock lock(*this);
    dragging = false;
    // A cancel drops the pending offset and keeps the focus, clamped to the bounds.
    offset = 0.0f;
    std::tie(focusIndex, focusFraction) = locateLocked(clampLocked(cellPositionLocked(focusIndex, focusFraction)));
    placeCellsLocked();
}

// --- Accessors ----------------------------------------------------------------

float ScrollList::cellPosition(std::int32_t index, float fraction)
{
    // Each public reader takes the lock and calls its locked counterpart; the Locked functions
    // assume the lock is held.
    ElementLock lock(*this);
    return cellPositionLocked(index, fraction);
}

std::pair<std::int32_t, float> ScrollList::locate(float listPosition)
{
    ElementLock lock(*this);
    return locateLocked(listPosition);
}

std::pair<float, float> ScrollList::getBounds()
{
    ElementLock lock(*this);
    return boundsLocked();
}

std::pair<std::int32_t, float> ScrollList::getFocus()
{
    ElementLock lock(*this);
    return {focusIndex, focusFraction};
}

float ScrollList::getOffset()
{
    ElementLock lock(*this);
    return offset;
}

float ScrollList::getVelocity()
{
    ElementLock lock(*this);
    return velocity;
}

float ScrollList::getAcceleration()
{
    ElementLock lock(*this);
    return acceleration;
}

bool ScrollList::isDragging()
{
    ElementLock lock(*this);
    return dragging;
}

std::size_t ScrollList::getCellCount()
{
    ElementLock lock(*this);
    return cells.size();
}

void ScrollList::setDirection(Direction d)
{
    // The setters only store the value; nothing is re-measured or re-placed until the next layout
    // or motion.
    ElementLock lock(*this);
    direction = d;
}

void ScrollList::setBehaviour(Behaviour b)
{
    ElementLock lock(*this);
    behaviour = b;
}

void ScrollList::setFocusMode(Focus f)
{
    ElementLock lock(*this);
    focus = f;
}

void ScrollList::setFinish(Finish f)
{
    ElementLock lock(*this);
    finish = f;
}

void ScrollList::setAnchor(float a)
{
    ElementLock lock(*this);
    anchor = a;
}

} // namespace VQ
