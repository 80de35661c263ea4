// The UI element: tree operations, geometry, drawing through the clip stack,
// the update pass with deferred removals and actions, and input offering.
#include "engine/ui/UIElement.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <sstream>

namespace VQ {

namespace {
// The default tags count from 0 in the order elements are made.
std::atomic<std::uint32_t> nextTagNumber{0};
// Counts the element locks this thread holds right now, across all elements, so holdsUIElementLock
// can answer without knowing which element is locked.
thread_local int elementLocksHeld = 0;
} // namespace

// Locks the element's mutex and counts it for this thread; the count goes back down only through
// unlock.
ElementLock::ElementLock(const UIElement& element) : mutex(&element.mutex)
{
    mutex->lock();
    ++elementLocksHeld;
}

ElementLock::~ElementLock() { unlock(); }

// Can run more than once: the mutex pointer is cleared after the first call, so an early unlock
// followed by the destructor unlocks and uncounts only once.
void ElementLock::unlock()
{
    if (mutex) {
        --elementLocksHeld;
        mutex->unlock();
        mutex = nullptr;
    }
}

bool holdsUIElementLock() { return elementLocksHeld > 0; }

// Every call ends in a fatal error naming the tag.
void failTypedTagLookup(const std::string& searchTag)
{
    fatalError("Could not find required type tag: %s", searchTag.c_str());
}

// --- UIAction base -------------------------------------------------------

UIAction::~UIAction() = default;

// The target is held weakly, so a running action never keeps its element alive; actions that
// override start still need to set the target and the started flag this way.
void UIAction::start(std::weak_ptr<UIElement> newTarget)
{
    target = std::move(newTarget);
    started = true;
}

// The default end is the target element's destruction; an action that was never started has an
// empty target and so counts as finished at once.
bool UIAction::isFinished() { return target.expired(); }

// --- Listener ---------------------------------------------------------------

void UIElement::Listener::onInputBegan(UIElement&) {}
void UIElement::Listener::onInputMoved(UIElement&) {}
void UIElement::Listener::onInputEnded(UIElement&) {}

// --- Construction -----------------------------------------------------------

UIElement::UIElement() : id(takeObjectId()), tagNumber(nextTagNumber.fetch_add(1))
{
    // The default tag is "___" plus the creation number, e.g. the third element made gets "___2";
    // each element also starts with one layout rule of its own.
    tag = "___" + std::to_string(tagNumber);
    setLayout(std::make_shared<UILayout>(this));
}

UIElement::~UIElement()
{
    // Children are taken from the back and kept alive by the moved pointer while they detach; this
    // element's lock is taken before each child's, the same order addChild uses.
    ElementLock lock(*this);
    while (!children.empty()) {
        std::shared_ptr<UIElement> child = std::move(children.back());
        children.pop_back();
        child->detach();
    }
}

// --- Virtual slots ----------------------------------------------------------

void UIElement::prepare() { invalid.store(false); }

// The transform is marked stale because a relative pivot is scaled by the size.
void UIElement::setSize(Vec2 newSize)
{
    size.store(newSize);
    transformDirty.store(true);
}

void UIElement::setVisible(bool show) { visible.store(show); }

bool UIElement::clipsChildren() { return clips.load(); }

void UIElement::setClipsChildren(bool clip) { clips.store(clip); }

// INVISIBLE, CONSUME_ALL and MODAL act by being present, whatever their value, and
// NoRespondsToInput turns input off. A missing TAG leaves the tag empty, which buildUINode later
// replaces with the default form. A named shader with no current game clears the shader, so the
// element draws nothing itself. A missing or empty ZORDER keeps the element out of applyZOrder.
void UIElement::configure(const XMLNode& node)
{
    ElementLock lock(*this);
    tag = node.getStringAttribute("TAG");
    setVisible(node.findAttribute("INVISIBLE") == nullptr);
    consumeAll.store(node.findAttribute("CONSUME_ALL") != nullptr);
    modal.store(node.findAttribute("MODAL") != nullptr);
    respondsInput.store(node.findAttribute("NoRespondsToInput") == nullptr);
    const std::string shaderKey = node.getStringAttribute("Shader");
    if (!shaderKey.empty()) {
        Game* game = currentGame();
        setShader(game ? game->getShader(shaderKey) : nullptr);
    }
    const std::string* z = node.findAttribute("ZORDER");
    zOrder.store(z && !z->empty() ? stringToInt(*z) : zOrderUnset);
}

void UIElement::onLoaded() {}

// Gives "tag x, y w, h" from the local position and the size.
std::string UIElement::describe()
{
    const Vec2 p = getPosition();
    const Vec2 s = getSize();
    std::ostringstream out;
    out << getTag() << ' ' << p.x << ", " << p.y << ' ' << s.x << ", " << s.y;
    return out.str();
}

// Cuts the element loose: no parent, no listener, no running actions; its own children stay
// attached.
void UIElement::detach()
{
    ElementLock lock(*this);
    setParentLocked({});
    listener.reset();
    runningActions.clear();
}

void UIElement::draw(const Mat4&, const Mat4&, float) {}

void UIElement::update(double) {}

// An input that has already begun is never taken. A consume-all element takes everything else; any
// other element needs an enabled listener, a pointer input (type 0 or mouse) and input id 0.
bool UIElement::acceptsInput(Input& input)
{
    if (input.hasBegun())
        return false;
    if (consumeAll.load())
        return true;
    const bool pointer = input.getType() == 0 || input.getType() == Input::typeMouse;
    ElementLock lock(*this);
    return listenerEnabled.load() && listener && pointer && input.getId() == 0;
}

// Device coordinates are divided by the display scale, e.g. a scale of 2 turns a pointer at (200,
// 100) into (100, 50). Scroll positions count only when scrollsToo is set; other types, or a
// failed cast, give false.
bool UIElement::logicalPointerPosition(Input& input, Vec2& out, bool scrollsToo)
{
    const float displayScale = currentDisplayScale();
    if (input.getType() == 0 || input.getType() == Input::typeMouse) {
        auto* mouse = dynamic_cast<MouseInput*>(&input);
        if (!mouse)
            return false;
        const Vec2 p = mouse->getPosition();
        out = Vec2{p.x / displayScale, p.y / displayScale};
        return true;
    }
    if (scrollsToo && input.getType() == Input::typeScroll) {
        auto* scroll = dynamic_cast<ScrollInput*>(&input);
        if (!scroll)
            return false;
        out = Vec2{scroll->position.x / displayScale, scroll->position.y / displayScale};
        return true;
    }
    return false;
}

// Pointer and scroll inputs must land inside the element's box; any other input type counts as a
// hit whenever the element is visible and responds to input.
bool UIElement::hitTest(Input& input)
{
    if (!visible.load() || !respondsInput.load())
        return false;
    const std::int32_t type = input.getType();
    if (type == 0 || type == Input::typeMouse || type == Input::typeScroll) {
        Vec2 p;
        if (!logicalPointerPosition(input, p, true))
            return false;
        return hitsPoint(p);
    }
    return true;
}

bool UIElement::hitsPoint(Vec2 point)
{
    return containsPoint(point.x, point.y);
}

// Returns false here; drawing subclasses can override it.
bool UIElement::showsPictureAt(Vec2)
{
    return false;
}

// Local coordinates from the origin; drawTree adds the absolute position before pushing the
// scissor.
Rect2d UIElement::getClipRect()
{
    const Vec2 s = getSize();
    return Rect2d{0.0f, 0.0f, s.x, s.y};
}

// --- Input ------------------------------------------------------------------

void UIElement::handleInput(Input& input)
{
    if (!visible.load() || !respondsInput.load())
        return;
    // A clipping element drops pointer input outside its box, edges included, before its children
    // see it; if the position can't be read, the input is not filtered.
    if (clipsChildren() && (input.getType() == 0 || input.getType() == Input::typeMouse)) {
        Vec2 p;
        if (logicalPointerPosition(input, p, false)) {
            const Vec2 a = getAbsolutePosition();
            const Vec2 s = getSize();
            if (!(a.x <= p.x && p.x <= a.x + s.x && a.y <= p.y && p.y <= a.y + s.y))
                return;
        }
    }
    // The children are offered outside this element's lock: an input record
    // takes its own lock first and the owners' locks inside it when it tells
    // them of a change, so the records' locks are never taken under an
    // element's.
    std::vector<std::shared_ptr<UIElement>> offered;
    {
        ElementLock lock(*this);
        offered = children;
    }
    // Children are offered from the back of the list, the ones drawn on top, first; a visible
    // consume-all child stops the ones beneath it.
    for (auto it = offered.rbegin(); it != offered.rend(); ++it) {
        (*it)->handleInput(input);
        if ((*it)->consumeAll.load() && (*it)->visible.load())
            break;
    }
    // The children come before this element, so they are added as owners first; the second
    // argument is false for a modal element.
    const bool take = consumeAll.load() || (acceptsInput(input) && hitTest(input));
    if (take)
        input.addOwner(InputOwner::weak_from_this(), !modal.load());
}

// The listener is copied under the lock and called without it held.
void UIElement::onInputBegan(Input&)
{
    std::shared_ptr<Listener> l;
    {
        ElementLock lock(*this);
        l = listener;
    }
    if (listenerEnabled.load() && l)
        l->onInputBegan(*this);
}

void UIElement::onInputMoved(Input&)
{
    std::shared_ptr<Listener> l;
    {
        ElementLock lock(*this);
        l = listener;
    }
    if (listenerEnabled.load() && l)
        l->onInputMoved(*this);
}

// After its listener handles the end, this element cancels the input's other owners.
void UIElement::onInputEnded(Input& input)
{
    std::shared_ptr<Listener> l;
    {
        ElementLock lock(*this);
        l = listener;
    }
    if (listenerEnabled.load() && l) {
        l->onInputEnded(*this);
        input.cancelOtherOwners(this);
    }
}

void UIElement::onInputCancelled(Input&) {}

// A null listener also disables listener calls until one is set again.
void UIElement::setListener(std::shared_ptr<Listener> newListener)
{
    ElementLock lock(*this);
    listenerEnabled.store(newListener != nullptr);
    listener = std::move(newListener);
}

// --- Tree -------------------------------------------------------------------

void UIElement::addChild(const std::shared_ptr<UIElement>& child)
{
    // A null child, this element itself or a child already held is ignored. Moving a child from
    // another parent does not detach it, so its listener and actions survive; the parent's lock is
    // taken before the child's.
    if (!child || child.get() == this)
        return;
    std::shared_ptr<UIElement> oldParent = child->getParent();
    if (oldParent.get() == this)
        return;
    if (oldParent)
        oldParent->removeChild(child, false);
    ElementLock lock(*this);
    {
        ElementLock childLock(*child);
        child->setParentLocked(std::static_pointer_cast<UIElement>(InputOwner::shared_from_this()));
    }
    children.push_back(child);
    updateLayoutOrder();
}

// During this element's update pass the child is only marked, and it is taken out at the end of
// the pass; a pointer that isn't one of the children does nothing.
void UIElement::removeChild(const std::shared_ptr<UIElement>& child, bool detachChild)
{
    if (!child)
        return;
    ElementLock lock(*this);
    if (updating.load()) {
        if (std::find(children.begin(), children.end(), child) != children.end()) {
            child->removalPending.store(true);
            child->detachOnRemoval.store(detachChild);
        }
        return;
    }
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    children.erase(found);
    {
        ElementLock childLock(*child);
        child->setParentLocked({});
    }
    if (detachChild)
        child->detach();
    updateLayoutOrder();
}

// Like removeChild: during an update pass every child is only marked, with the same detach choice.
void UIElement::removeAllChildren(bool detachChildren)
{
    ElementLock lock(*this);
    if (updating.load()) {
        for (auto& child : children) {
            child->removalPending.store(true);
            child->detachOnRemoval.store(detachChildren);
        }
        return;
    }
    std::vector<std::shared_ptr<UIElement>> old;
    old.swap(children);
    for (auto& child : old) {
        {
            ElementLock childLock(*child);
            child->setParentLocked({});
        }
        if (detachChildren)
            child->detach();
    }
    updateLayoutOrder();
}

// Removal through the parent always detaches.
void UIElement::removeFromParent()
{
    std::shared_ptr<UIElement> p = getParent();
    if (p)
        p->removeChild(std::static_pointer_cast<UIElement>(InputOwner::shared_from_this()), true);
}

// Moves the child to the end, drawn last and offered input first; a pointer that isn't a child is
// not added.
void UIElement::bringChildToFront(const std::shared_ptr<UIElement>& child)
{
    ElementLock lock(*this);
    const auto before = children.size();
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
    if (children.size() != before)
        children.push_back(child);
}

// Searches direct children only; an empty tag finds nothing.
std::shared_ptr<UIElement> UIElement::findChildByTag(const std::string& searchTag)
{
    if (searchTag.empty())
        return nullptr;
    ElementLock lock(*this);
    for (auto& child : children) {
        if (child->getTag() == searchTag)
            return child;
    }
    return nullptr;
}

// Each level's direct children are checked before any deeper level, then the search recurses into
// each child in order on a copied list, so no lock is held while it descends.
std::shared_ptr<UIElement> UIElement::findDescendantByTag(const std::string& searchTag, bool required)
{
    if (searchTag.empty()) {
        if (required)
            fatalError("Invalid descendant tag. Is empty.");
        return nullptr;
    }
    std::vector<std::shared_ptr<UIElement>> list = getChildren();
    for (auto& child : list) {
        if (child->getTag() == searchTag)
            return child;
    }
    for (auto& child : list) {
        if (auto hit = child->findDescendantByTag(searchTag, false))
            return hit;
    }
    if (required)
        fatalError("Could not find required tag: %s", searchTag.c_str());
    return nullptr;
}

std::string UIElement::getTag()
{
    ElementLock lock(*this);
    return tag;
}

void UIElement::setTag(const std::string& newTag)
{
    ElementLock lock(*this);
    tag = newTag;
}

// Children with a z-order move to the end in ascending z; unset ones keep their order in front.
// E.g. A(5), B(unset), C(1) become B, C, A. Of two children with the same z, only the later one is
// moved.
void UIElement::applyZOrder()
{
    ElementLock lock(*this);
    std::map<std::int32_t, std::shared_ptr<UIElement>> ordered;
    for (auto& child : children) {
        const std::int32_t z = child->zOrder.load();
        if (z != zOrderUnset)
            ordered[z] = child;
    }
    for (auto& [z, child] : ordered) {
        auto found = std::find(children.begin(), children.end(), child);
        if (found != children.end())
            children.erase(found);
        children.push_back(child);
    }
}

// A separate mutex guards the parent link, so it can be read without the element lock; a parent
// already destroyed reads as null.
std::shared_ptr<UIElement> UIElement::getParent()
{
    std::lock_guard<std::mutex> lock(parentMutex);
    return parent.lock();
}

// The callers in this file hold the element's lock as well.
void UIElement::setParentLocked(std::weak_ptr<UIElement> newParent)
{
    std::lock_guard<std::mutex> lock(parentMutex);
    parent = std::move(newParent);
}

std::vector<std::shared_ptr<UIElement>> UIElement::getChildren()
{
    ElementLock lock(*this);
    return children;
}

bool UIElement::isUpdating() { return updating.load(); }

bool UIElement::isRemovalPending() { return removalPending.load(); }

// --- Geometry ---------------------------------------------------------------

void UIElement::setPosition(Vec2 p)
{
    position.store(p);
    transformDirty.store(true);
}

void UIElement::setRotation(float radians)
{
    rotation.store(radians);
    transformDirty.store(true);
}

void UIElement::setScale(Vec2 s)
{
    scale.store(s);
    transformDirty.store(true);
}

void UIElement::setPivot(Vec2 p, bool relative)
{
    pivot.store(p);
    pivotRelative.store(relative);
    transformDirty.store(true);
}

// Adds up the plain positions up the parent chain, ignoring scale, rotation and pivot, e.g. (10,
// 5) inside a parent at (100, 50) gives (110, 55).
Vec2 UIElement::getAbsolutePosition()
{
    Vec2 p = getPosition();
    std::shared_ptr<UIElement> up = getParent();
    while (up) {
        p += up->getPosition();
        up = up->getParent();
    }
    return p;
}

bool UIElement::containsPoint(float x, float y)
{
    const Vec2 a = getAbsolutePosition();
    const Vec2 s = getSize();
    // The right and bottom edges are outside, unlike the inclusive test in handleInput.
    return a.x <= x && x < a.x + s.x && a.y <= y && y < a.y + s.y;
}

void UIElement::updateTransform()
{
    const Vec2 s = getSize();
    Vec2 p = getPivot();
    // A relative pivot is a fraction of the size, e.g. (0.5, 0.5) on a 200 by 100 element gives
    // (100, 50).
    if (pivotRelative.load())
        p = Vec2{p.x * s.x, p.y * s.y};
    const Vec2 at = getPosition();
    const Vec2 k = getScale();
    const float r = getRotation();
    Mat4 m = Mat4::translation(Vec3{at.x, at.y, 0.0f});
    // Rotation and scale turn about the pivot: move to the pivot, rotate, scale, move back;
    // without them only the position translation is used.
    if (!(k.x == 1.0f && k.y == 1.0f && r == 0.0f)) {
        m = m * Mat4::translation(Vec3{p.x, p.y, 0.0f});
        if (r != 0.0f)
            m = m * Mat4::rotation(r, 0.0f, 0.0f, 1.0f);
        if (!(k.x == 1.0f && k.y == 1.0f))
            m = m * Mat4::scaling(Vec3{k.x, k.y, 1.0f});
        m = m * Mat4::translation(Vec3{-p.x, -p.y, 0.0f});
    }
    ElementLock lock(*this);
    localTransform = m;
}

Mat4 UIElement::getLocalTransform()
{
    ElementLock lock(*this);
    // The matrix is rebuilt only when a setter has marked it stale.
    if (transformDirty.exchange(false))
        updateTransform();
    return localTransform;
}

// --- Draw and update ----------------------------------------------------------

void UIElement::drawTree(const Mat4& projection, const Mat4& parentWorld, float alpha)
{
    // An invisible element hides its whole subtree.
    if (!visible.load())
        return;
    ElementLock lock(*this);
    if (transformDirty.exchange(false))
        updateTransform();
    const bool clipping = clipsChildren();
    GraphicsEngine* graphics = currentGraphics();
    if (clipping) {
        Rect2d r = getClipRect();
        // An empty clip rectangle skips the element and all its children.
        if (r.x1 - r.x0 <= 0.0f || r.y1 - r.y0 <= 0.0f)
            return;
        const Vec2 a = getAbsolutePosition();
        if (graphics)
            graphics->pushScissor(ViewportRect{r.x0 + a.x, r.y0 + a.y, r.x1 + a.x, r.y1 + a.y});
    }
    const Mat4 world = Mat4::multiply(parentWorld, localTransform);
    // Opacity multiplies down the tree, e.g. 0.5 on a parent and 0.5 here give 0.25 for this
    // element and its children.
    const float shown = alpha * opacity.load();
    // An element without a shader draws nothing itself, but its children are still drawn.
    if (shader) {
        if (isInvalid())
            prepare();
        draw(projection, world, shown);
    }
    for (auto& child : children)
        child->drawTree(projection, world, shown);
    if (clipping && graphics)
        graphics->popScissor();
}

void UIElement::updateTree(double dt)
{
    ElementLock lock(*this);
    // While the flag is set, removals from this element are only marked.
    updating.store(true);
    // Children update first, on a copy of the list, then this element, then its actions.
    const std::vector<std::shared_ptr<UIElement>> walked = children;
    for (auto& child : walked)
        child->updateTree(dt);
    update(dt);
    const std::vector<std::shared_ptr<UIAction>> actions = runningActions;
    for (auto& action : actions) {
        // Once this element is marked for removal, its remaining actions are skipped for this
        // frame.
        if (removalPending.load())
            break;
        action->update(dt);
    }
    runningActions.erase(std::remove_if(runningActions.begin(), runningActions.end(),
                             [](const std::shared_ptr<UIAction>& a) { return a->isFinished(); }),
        runningActions.end());
    // The updating flag stays set, so removals still only mark; the parent's take-out clears it.
    if (removalPending.load()) {
        // The parent takes this element out at the end of its own pass.
        return;
    }
    updating.store(false);
    takeOutMarkedChildrenLocked();
}

void UIElement::takeOutMarkedChildrenLocked()
{
    // Nothing changes unless some child is marked, so most frames leave the list alone.
    if (std::none_of(children.begin(), children.end(),
            [](const std::shared_ptr<UIElement>& c) { return c->removalPending.load(); }))
        return;
    std::vector<std::shared_ptr<UIElement>> kept;
    std::vector<std::shared_ptr<UIElement>> out;
    for (auto& child : children)
        (child->removalPending.load() ? out : kept).push_back(child);
    if (out.empty())
        return;
    children.swap(kept);
    for (auto& child : out) {
        // Taken out for good: the marks go, so the element can be added again
        // later and run its actions.
        const bool detachIt = child->detachOnRemoval.exchange(false);
        child->removalPending.store(false);
        child->updating.store(false);
        {
            ElementLock childLock(*child);
            // The parent link is cleared only if it still points here, since addChild may already
            // have moved the child elsewhere.
            if (child->getParent().get() == this)
                child->setParentLocked({});
        }
        if (detachIt)
            child->detach();
    }
    updateLayoutOrder();
}

void UIElement::setShader(std::shared_ptr<Shader> newShader)
{
    ElementLock lock(*this);
    shader = std::move(newShader);
}

std::shared_ptr<Shader> UIElement::getShader()
{
    ElementLock lock(*this);
    return shader;
}

void UIElement::startActionLocked(const std::shared_ptr<UIAction>& action)
{
    // The action is listed before it starts, and the caller holds this element's lock.
    runningActions.push_back(action);
    action->start(std::static_pointer_cast<UIElement>(InputOwner::shared_from_this()));
}

void UIElement::runAction(const std::shared_ptr<UIAction>& action)
{
    if (!action)
        return;
    ElementLock lock(*this);
    startActionLocked(action);
}

void UIElement::runNamedAction(const std::string& name)
{
    ElementLock lock(*this);
    auto found = namedActions.find(name);
    // A clone runs, so each run has its own progress and the stored action stays unstarted; an
    // unknown name or an empty entry is ignored.
    if (found != namedActions.end() && found->second)
        startActionLocked(found->second->clone());
}

void UIElement::setNamedAction(const std::string& name, std::shared_ptr<UIAction> action)
{
    ElementLock lock(*this);
    namedActions[name] = std::move(action);
}

std::size_t UIElement::getRunningActionCount()
{
    // Includes actions that finished during the last pass only if they are still listed; finished
    // ones are erased at the end of each update pass.
    ElementLock lock(*this);
    return runningActions.size();
}

} // namespace VQ
