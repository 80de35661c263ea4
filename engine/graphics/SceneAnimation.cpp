// Scene animations: timing of the leaves, the containers and the tweens.
#include "engine/graphics/SceneAnimation.h"

#include "engine/core/Log.h"
#include "engine/graphics/Scene.h"

#include <algorithm>

namespace VQ::Scene {

// Records the target and the started flag, which every isFinished shown here builds on.
void Animation::start(Node* node)
{
    target = node;
    started = true;
}

bool Animation::isFinished() const
{
    // An animation with no target is finished at once. An instant one is finished as soon as it
    // has started.
    return target == nullptr || (isInstant() && started);
}

double Delay::update(double dt)
{
    const double old = elapsed;
    elapsed += dt;
    // Returns the part of dt the delay used, so a container can hand the rest on. Example:
    // duration 1, elapsed 0.8, dt 0.5 gives elapsed 1.3 and returns 0.2.
    return elapsed > duration ? duration - old : dt;
}

bool Delay::isFinished() const
{
    return Animation::isFinished() || elapsed >= duration;
}

void MoveTo::start(Node* node)
{
    Animation::start(node);
    if (node != nullptr) {
        // The start position is taken when the move starts, not when it is built, so the move
        // begins wherever the node is at that moment.
        startPosition = node->position;
    }
}

double MoveTo::update(double dt)
{
    if (target == nullptr) {
        return 0.0;
    }
    double result;
    // The last step snaps to the end and reports only the time left. Example: duration 2, elapsed
    // 1.5, dt 1 returns 0.5, so a container keeps 0.5 for the next animation.
    if (elapsed + dt >= duration) {
        result = duration - elapsed;
        elapsed = duration;
        target->position = endPosition;
    } else {
        elapsed += dt;
        const float f = static_cast<float>(elapsed / duration);
        target->position = startPosition + (endPosition - startPosition) * f;
        result = dt;
    }
    // Marking dirty makes the next updateTransforms rebuild this node's world matrix.
    target->dirty = true;
    return result;
}

bool MoveTo::isFinished() const
{
    return Animation::isFinished() || elapsed >= duration;
}

void ScaleTo::start(Node* node)
{
    Animation::start(node);
    if (node != nullptr) {
        startScale = node->scale;
        // The difference is cached once per start, and elapsed restarts from zero at each start.
        difference = endScale - startScale;
    }
    elapsed = 0.0;
}

double ScaleTo::update(double dt)
{
    if (target == nullptr) {
        return 0.0;
    }
    double result;
    if (elapsed + dt >= duration) {
        result = duration - elapsed;
        elapsed = duration;
        target->scale = endScale;
    } else {
        elapsed += dt;
        const float f = static_cast<float>(elapsed / duration);
        target->scale = startScale + difference * f;
        result = dt;
    }
    target->dirty = true;
    return result;
}

bool ScaleTo::isFinished() const
{
    return Animation::isFinished() || elapsed >= duration;
}

// Applies the visibility on every update and reports all of dt as used. In a Sequence, the next
// child is started but gets no time until the next update.
double Visible::update(double dt)
{
    if (target != nullptr) {
        if (visible) {
            target->show();
        } else {
            target->hide();
        }
    }
    return dt;
}

bool Remove::isFinished() const
{
    // Finished as soon as it starts. Removing the node is left to Scene::update through
    // removesTarget.
    return Animation::isFinished() || started;
}

Sequence::~Sequence()
{
    for (Animation* a : animations) {
        delete a;
    }
}

void Sequence::add(Animation* animation)
{
    // The passed-in animation is owned here, so it is deleted before the fatal error.
    if (started) {
        delete animation;
        fatalError("Attempting to add actions to a sequence that has started.");
    }
    animations.push_back(animation);
}

void Sequence::start(Node* node)
{
    Animation::start(node);
    if (!animations.empty()) {
        // Only the first child starts now. Each later child starts when the one before it
        // finishes, on the sequence's target, and reads the node's state at that moment.
        animations.front()->start(node);
    }
}

double Sequence::update(double dt)
{
    // Zero, negative or NaN steps do nothing.
    if (!(dt > 0.0)) {
        return 0.0;
    }
    double used = 0.0;
    double rest = dt;
    // Time flows through the children: each gets what the earlier ones left. Example: a Delay of 1
    // at elapsed 0.9, then a MoveTo, with dt 0.5. The Delay uses 0.1 and finishes, and the MoveTo
    // starts and gets 0.4 in the same call. The sum of the time used is returned.
    while (current < static_cast<int32_t>(animations.size())) {
        Animation* a = animations[static_cast<size_t>(current)];
        const double c = a->update(rest);
        used += c;
        rest -= c;
        if (a->isFinished()) {
            ++current;
            if (current < static_cast<int32_t>(animations.size())) {
                animations[static_cast<size_t>(current)]->start(target);
            }
        }
        if (!(rest > 0.0)) {
            break;
        }
    }
    return used;
}

bool Sequence::isFinished() const
{
    return Animation::isFinished() || current >= static_cast<int32_t>(animations.size());
}

bool Sequence::removesTarget() const
{
    // Only children already passed count. The sequence reports removing its target once a removing
    // child has finished, not before.
    for (int32_t i = 0; i < current && i < static_cast<int32_t>(animations.size()); ++i) {
        if (animations[static_cast<size_t>(i)]->removesTarget()) {
            return true;
        }
    }
    return false;
}

Animation* Sequence::clone() const
{
    // Children are copied through their own clone. The copy is a new, unstarted sequence.
    auto* copy = new Sequence();
    for (const Animation* a : animations) {
        copy->animations.push_back(a->clone());
    }
    return copy;
}

bool Sequence::isInstant() const
{
    // An empty sequence counts as instant, because all_of over no elements is true.
    return std::all_of(animations.begin(), animations.end(), [](const Animation* a) { return a->isInstant(); });
}

Repeat* Repeat::create(Animation* inner, int32_t count)
{
    // A null or instant inner is deleted and rejected with a fatal error.
    if (inner == nullptr || inner->isInstant()) {
        delete inner;
        fatalError("Cannot repeat instant action.");
    }
    return new Repeat(inner, count);
}

Repeat::~Repeat()
{
    delete inner;
}

void Repeat::start(Node* node)
{
    Animation::start(node);
    inner->start(node);
}

double Repeat::update(double dt)
{
    if (!(dt > 0.0)) {
        return 0.0;
    }
    double used = 0.0;
    double rest = dt;
    // Leftover time carries into the next round within one call. Each finish of the inner
    // increments done; until done exceeds count, the finished inner is replaced by a clone started
    // on the same target.
    do {
        const double c = inner->update(rest);
        used += c;
        rest -= c;
        if (inner->isFinished()) {
            ++done;
            if (done > count) {
                break;
            }
            Animation* next = inner->clone();
            next->start(target);
            delete inner;
            inner = next;
        } else if (!(c > 0.0)) {
            break; // the inner animation took no time and is not finished: wait
        }
    } while (rest > 0.0);
    return used;
}

bool Repeat::isFinished() const
{
    return Animation::isFinished() || done > count;
}

// The copy gets a clone of the current inner and the same count; done is not copied.
Animation* Repeat::clone() const
{
    return new Repeat(inner->clone(), count);
}

bool Repeat::isInstant() const
{
    return inner->isInstant();
}

namespace {

template <class T>
void insertKey(std::vector<Tween::Key<T>>& keys, double time, const T& value)
{
    // Inserts after every key whose time is at or before the new one, keeping the track sorted.
    // Equal times keep the order they were added: adding 1 to keys at 0, 1 and 2 lands after the
    // existing 1.
    auto at = std::find_if(keys.begin(), keys.end(), [&](const Tween::Key<T>& k) { return k.time > time; });
    keys.insert(at, Tween::Key<T> {time, value});
}

// The index step of the key search: the key at or before T and whether to
// blend with the next one. Returns the index of the value to use when no
// blend is needed (blend = false), or i with blend = true for ki..ki+1.
template <class T>
size_t findKey(const std::vector<Tween::Key<T>>& keys, double t, bool& blend)
{
    blend = false;
    if (keys.size() == 1) {
        return 0;
    }
    // Finds the first key at or after t. Example: keys 0, 1, 3 and t 2 stop at index 2, which is
    // not equal, so the search steps back to 1 and blends keys 1 and 3. A t past the last key
    // holds the last key.
    size_t i = 0;
    while (i < keys.size() && keys[i].time < t) {
        ++i;
    }
    if (i == keys.size()) {
        return keys.size() - 1;
    }
    if (keys[i].time == t) {
        return i;
    }
    if (i == 0) {
        return keys.size() - 1;
    }
    --i;
    if (i == keys.size() - 1) {
        return i;
    }
    blend = true;
    return i;
}

} // namespace

void Tween::addVisible(double time, bool visible)
{
    // Keys may be added only before start.
    if (started) {
        fatalError("KeyFramingAction::%d Attempting to add actions to a sequence that has started.", 166);
    }
    insertKey(visibility, time, visible);
}

void Tween::addTranslation(double time, Vec3 position)
{
    if (started) {
        fatalError("KeyFramingAction::%d Attempting to add actions to a sequence that has started.", 205);
    }
    insertKey(translation, time, position);
}

void Tween::addRotation(double time, Quaternion r)
{
    if (started) {
        fatalError("KeyFramingAction::%d Attempting to add actions to a sequence that has started.", 215);
    }
    insertKey(rotation, time, r);
}

void Tween::addScale(double time, Vec3 s)
{
    if (started) {
        fatalError("KeyFramingAction::%d Attempting to add actions to a sequence that has started.", 225);
    }
    insertKey(scale, time, s);
}

void Tween::start(Node* node)
{
    // With no node, the tween is only marked started. Its target stays unset, so the base
    // isFinished reports it finished.
    if (node == nullptr) {
        started = true;
        return;
    }
    // A track whose first key is after time 0 gets a key at 0 holding the node's current value, so
    // it blends from where the node is. For visibility, that value is !hidden.
    if (!visibility.empty() && visibility.front().time > 0.0) {
        visibility.insert(visibility.begin(), Key<bool> {0.0, !node->hidden});
    }
    if (!translation.empty() && translation.front().time > 0.0) {
        translation.insert(translation.begin(), Key<Vec3> {0.0, node->position});
    }
    if (!rotation.empty() && rotation.front().time > 0.0) {
        rotation.insert(rotation.begin(), Key<Quaternion> {0.0, node->rotation});
    }
    if (!scale.empty() && scale.front().time > 0.0) {
        scale.insert(scale.begin(), Key<Vec3> {0.0, node->scale});
    }
    Animation::start(node);
}

double Tween::lastKeyTime() const
{
    // Tracks are sorted, so each back() is that track's latest key. The result is 0 when there are
    // no keys.
    double d = 0.0;
    if (!visibility.empty()) {
        d = std::max(d, visibility.back().time);
    }
    if (!translation.empty()) {
        d = std::max(d, translation.back().time);
    }
    if (!rotation.empty()) {
        d = std::max(d, rotation.back().time);
    }
    if (!scale.empty()) {
        d = std::max(d, scale.back().time);
    }
    return d;
}

Vec3 Tween::interpolateVec3(const std::vector<Key<Vec3>>& keys, double t)
{
    bool blend = false;
    const size_t i = findKey(keys, t, blend);
    if (!blend) {
        return keys[i].value;
    }
    // f runs from 0 at key i towards 1 at key i + 1, a linear blend.
    const float f = static_cast<float>((t - keys[i].time) / (keys[i + 1].time - keys[i].time));
    return keys[i].value + (keys[i + 1].value - keys[i].value) * f;
}

Quaternion Tween::interpolateRotation(const std::vector<Key<Quaternion>>& keys, double t)
{
    bool blend = false;
    const size_t i = findKey(keys, t, blend);
    if (!blend) {
        return keys[i].value;
    }
    const double f = (t - keys[i].time) / (keys[i + 1].time - keys[i].time);
    return Quaternion::nlerp(keys[i].value, keys[i + 1].value, f);
}

bool Tween::interpolateVisible(const std::vector<Key<bool>>& keys, double t)
{
    bool blend = false;
    // Visibility steps rather than blends: the blend flag is ignored, and the key at or before t
    // holds.
    return keys[findKey(keys, t, blend)].value;
}

double Tween::update(double dt)
{
    const double d = lastKeyTime();
    // elapsed advances by all of dt while the result is clamped to the time left. Example: last
    // key 2, elapsed 1.5, dt 1 returns 0.5, and t 2.5 applies the last keys. Empty tracks leave
    // the node untouched.
    const double result = std::min(dt, d - elapsed);
    elapsed += dt;
    const double t = elapsed;
    if (target == nullptr) {
        return result;
    }
    if (!visibility.empty()) {
        if (interpolateVisible(visibility, t)) {
            target->show();
        } else {
            target->hide();
        }
    }
    if (!translation.empty()) {
        target->position = interpolateVec3(translation, t);
        target->dirty = true;
    }
    if (!rotation.empty()) {
        target->rotation = interpolateRotation(rotation, t);
        target->dirty = true;
    }
    if (!scale.empty()) {
        target->scale = interpolateVec3(scale, t);
        target->dirty = true;
    }
    return result;
}

bool Tween::isFinished() const
{
    // Finished once elapsed reaches the latest key time.
    return Animation::isFinished() || !(lastKeyTime() > elapsed);
}

Animation* Tween::clone() const
{
    // Copies the key tracks as they stand, including any keys that start prefixed. The copy has
    // not started and keeps its own timing.
    auto* copy = new Tween();
    copy->visibility = visibility;
    copy->translation = translation;
    copy->rotation = rotation;
    copy->scale = scale;
    return copy;
}

bool Tween::isInstant() const
{
    // Instant when no key lies after time 0, for example a tween with no keys at all.
    return !(lastKeyTime() > 0.0);
}

} // namespace VQ::Scene
