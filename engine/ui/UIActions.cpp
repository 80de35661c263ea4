// The UI actions' timing rules.
#include "engine/ui/UIActions.h"

#include "engine/core/Log.h"

namespace VQ {

namespace {
// The time an interpolating action used of dt: what was left of its duration
// when this step ends it, else all of dt.
double usedOf(double elapsed, double dt, double duration)
{
    // With elapsed 0.9, dt 0.3 and duration 1, the action used only 0.1; Sequence and Repeat pass
    // the other 0.2 to what follows.
    return elapsed + dt > duration ? duration - elapsed : dt;
}
} // namespace

// --- Visibility ---------------------------------------------------------------

Visibility::Visibility(bool show) : visible(show) {}

double Visibility::update(double)
{
    // The change happens at once and takes no time, so a sequence moves on to its next action in
    // the same update.
    if (auto element = target.lock())
        element->setVisible(visible);
    done = true;
    return 0.0;
}

bool Visibility::isFinished() { return done || UIAction::isFinished(); }
void Visibility::reset() { done = false; }
std::shared_ptr<UIAction> Visibility::clone() { return std::make_shared<Visibility>(visible); }

// --- MoveTo -------------------------------------------------------------------

std::shared_ptr<MoveTo> MoveTo::create(Vec2 endPoint, double seconds)
{
    return std::make_shared<MoveTo>(endPoint, seconds);
}

MoveTo::MoveTo(Vec2 endPoint, double seconds) : duration(seconds), end(endPoint) {}

void MoveTo::start(std::weak_ptr<UIElement> newTarget)
{
    if (auto element = newTarget.lock()) {
        startPoint = element->getPosition();
        // The start point is captured when the action starts, not when it is built, so it follows
        // wherever earlier actions left the element.
        current = startPoint;
    }
    UIAction::start(std::move(newTarget));
}

double MoveTo::update(double dt)
{
    // The position is computed from the total time elapsed rather than added up step by step, so
    // uneven frames do not pile up error, and the last step lands exactly on end.
    if (elapsed + dt >= duration) {
        current = end;
    } else {
        const float f = duration == 0.0 ? 1.0f : static_cast<float>((elapsed + dt) / duration);
        current = startPoint + (end - startPoint) * f;
    }
    if (auto element = target.lock()) {
        const Vec2 at = element->getPosition();
        // axisMode 0 keeps the element's current y, so only x moves; 1 keeps x, so only y moves.
        // Another action can then move the other axis at the same time.
        if (axisMode == 0)
            current.y = at.y;
        else if (axisMode == 1)
            current.x = at.x;
        element->setPosition(current);
    }
    const double used = usedOf(elapsed, dt, duration);
    elapsed += dt;
    return used;
}

bool MoveTo::isFinished() { return elapsed >= duration || UIAction::isFinished(); }
void MoveTo::reset() { elapsed = 0.0; }

std::shared_ptr<UIAction> MoveTo::clone()
{
    auto copy = create(end, duration);
    // A clone moves as its template does: an x-only move stays x-only.
    copy->setAxisMode(axisMode);
    return copy;
}

// --- MoveBy -------------------------------------------------------------------

std::shared_ptr<MoveBy> MoveBy::create(Vec2 offset, double seconds)
{
    return std::make_shared<MoveBy>(offset, seconds);
}

MoveBy::MoveBy(Vec2 offset, double seconds) : duration(seconds), delta(offset) {}

double MoveBy::update(double dt)
{
    Vec2 step;
    if (elapsed + dt >= duration) {
        // The last step adds the exact remainder (and a zero duration moves
        // the whole way at once instead of dividing by zero).
        step = delta - moved;
    } else if (duration > 0.0) {
        // Each step adds its share of the whole offset to the element's current position, so the
        // move combines with other movement. With delta (100, 0), a duration of 1 and steps of
        // 0.4, 0.4 and 0.4, it adds 40, 40, then the remaining 20.
        step = delta * static_cast<float>(dt / duration);
    }
    moved += step;
    if (auto element = target.lock())
        element->setPosition(element->getPosition() + step);
    const double used = usedOf(elapsed, dt, duration);
    elapsed += dt;
    return used;
}

bool MoveBy::isFinished() { return elapsed >= duration || UIAction::isFinished(); }

void MoveBy::reset()
{
    elapsed = 0.0;
    moved = Vec2{};
}

std::shared_ptr<UIAction> MoveBy::clone() { return create(delta, duration); }

// --- ScaleTo ------------------------------------------------------------------

std::shared_ptr<ScaleTo> ScaleTo::create(float endScale, double seconds)
{
    return std::make_shared<ScaleTo>(endScale, seconds);
}

ScaleTo::ScaleTo(float endScale, double seconds) : duration(seconds), end(endScale) {}

void ScaleTo::start(std::weak_ptr<UIElement> newTarget)
{
    if (auto element = newTarget.lock()) {
        // Only the x scale is read; both axes are then set to the same value.
        startScale = element->getScale().x;
        current = startScale;
    }
    UIAction::start(std::move(newTarget));
}

double ScaleTo::update(double dt)
{
    const float f = duration == 0.0 ? 1.0f : static_cast<float>(dt / duration);
    if (elapsed + dt >= duration)
        current = end;
    else
        current = current + (end - startScale) * f;
    if (auto element = target.lock())
        element->setScale(Vec2{current, current});
    const double used = usedOf(elapsed, dt, duration);
    elapsed += dt;
    return used;
}

bool ScaleTo::isFinished() { return elapsed >= duration || UIAction::isFinished(); }

void ScaleTo::reset()
{
    current = startScale;
    elapsed = 0.0;
}

std::shared_ptr<UIAction> ScaleTo::clone() { return create(end, duration); }

// --- Delay --------------------------------------------------------------------

Delay::Delay(double seconds) : remaining(seconds), duration(seconds) {}

double Delay::update(double dt)
{
    // The action returns the time it consumed, so the caller can pass the rest on. With 0.5
    // remaining and a dt of 0.8, it uses 0.5.
    if (dt > remaining) {
        const double used = remaining;
        remaining = 0.0;
        return used;
    }
    remaining -= dt;
    return dt;
}

bool Delay::isFinished() { return remaining <= 0.0 || UIAction::isFinished(); }
void Delay::reset() { remaining = duration; }
std::shared_ptr<UIAction> Delay::clone() { return std::make_shared<Delay>(duration); }

// --- CallbackAction -----------------------------------------------------------

std::shared_ptr<CallbackAction> CallbackAction::create(std::function<void()> fn)
{
    return std::make_shared<CallbackAction>(std::move(fn));
}

CallbackAction::CallbackAction(std::function<void()> fn) : function(std::move(fn)) {}

double CallbackAction::update(double)
{
    function();
    done = true;
    return 0.0;
}

bool CallbackAction::isFinished() { return done || UIAction::isFinished(); }
void CallbackAction::reset() { done = false; }
std::shared_ptr<UIAction> CallbackAction::clone() { return create(function); }

// --- Sequence -----------------------------------------------------------------

std::shared_ptr<Sequence> Sequence::create() { return std::make_shared<Sequence>(); }

void Sequence::add(std::shared_ptr<UIAction> action)
{
    // Actions added after `started` is set, and null actions, are dropped.
    if (!started && action)
        pending.push_back(std::move(action));
}

void Sequence::start(std::weak_ptr<UIElement> newTarget)
{
    UIAction::start(newTarget);
    if (!pending.empty())
        pending.front()->start(target);
}

double Sequence::update(double dt)
{
    if (dt <= 0.0)
        return 0.0;
    double used = 0.0;
    double left = dt;
    // One update spends dt across children in turn. With three 0.3 s delays and a dt of 1.0, all
    // three finish and 0.9 is reported as used.
    while (left > 0.0 && !pending.empty()) {
        std::shared_ptr<UIAction> a = pending.front();
        const double u = a->update(left);
        used += u;
        left -= u;
        if (!a->isFinished()) {
            if (u <= 0.0)
                break; // a step that takes no time yet does not end waits for the next frame
            continue;
        }
        // Finished children are kept in done so that reset can bring them back in order.
        done.push_back(a);
        pending.erase(pending.begin());
        if (!pending.empty())
            pending.front()->start(target);
    }
    return used;
}

bool Sequence::isFinished() { return pending.empty() || UIAction::isFinished(); }

void Sequence::reset()
{
    // The finished children come first, followed by those still pending, so their original order
    // is kept. Each one is then reset.
    for (auto& a : pending)
        done.push_back(a);
    pending.swap(done);
    done.clear();
    for (auto& a : pending)
        a->reset();
}

std::shared_ptr<UIAction> Sequence::clone()
{
    auto copy = create();
    // Each child still held in pending is cloned into the copy.
    for (auto& a : pending)
        copy->add(a->clone());
    return copy;
}

// --- Repeat -------------------------------------------------------------------

std::shared_ptr<Repeat> Repeat::create(std::shared_ptr<UIAction> action, std::int32_t times)
{
    if (!action)
        fatalError("Cannot create a repeat without an action.");
    return std::make_shared<Repeat>(std::move(action), times);
}

Repeat::Repeat(std::shared_ptr<UIAction> action, std::int32_t times) : child(std::move(action)), count(times) {}

void Repeat::start(std::weak_ptr<UIElement> newTarget)
{
    UIAction::start(newTarget);
    child->start(target);
}

double Repeat::update(double dt)
{
    if (dt <= 0.0)
        return 0.0;
    double used = 0.0;
    double left = dt;
    // Leftover time runs into the next run. With a 0.3 s delay child, a count of 3 and a dt of
    // 1.0, three runs use 0.9 and the loop stops.
    do {
        const double u = child->update(left);
        used += u;
        left -= u;
        if (child->isFinished()) {
            ++runs;
            // When the count is reached, the loop stops even if time is left. A count of 0 or less
            // still allows one run.
            if (runs >= count)
                break;
            // The child is reset but not started again, so state it captured at start is kept for
            // every run.
            child->reset();
        } else if (u <= 0.0) {
            break; // the child waits for a later frame
        }
    } while (left > 0.0);
    return used;
}

bool Repeat::isFinished()
{
    // The repeat is not finished until count runs have completed.
    if (runs < count)
        return false;
    return child->isFinished() || UIAction::isFinished();
}

void Repeat::reset()
{
    runs = 0;
    child->reset();
}

std::shared_ptr<UIAction> Repeat::clone() { return create(child->clone(), count); }

} // namespace VQ
