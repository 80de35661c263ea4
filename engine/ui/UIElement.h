// The node of the 2-D interface tree and base of every widget: children held
// strongly, parent weakly; tag, geometry, layout rules, running actions,
// input flags and an optional shader. Input reaches the tree on the main
// thread; update, layout after a size change and drawing run on the draw
// thread. Each element guards its tree state with its own recursive mutex
// (parent before child); geometric fields are atomics, each vector stored
// whole so a reader never sees a new x with an old y. The parent link has
// a leaf lock of its own, so that walking up the tree (absolute positions)
// takes no ancestor's tree mutex while a descendant's is held.
#pragma once

#include "engine/core/Input.h"
#include "engine/core/Maths.h"
#include "engine/graphics/GraphicsObject.h"

#include <atomic>
#include <bit>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VQ {

class Shader;
class UIAction;
class UIElement;
class UILayout;
class XMLNode;

// A 2-D vector read and written whole, lock-free: both floats travel in
// one 64-bit word, so no reader sees a new x with an old y.
class AtomicVec2 {
public:
    explicit AtomicVec2(Vec2 v) : bits(pack(v)) {}
    Vec2 load() const { return unpack(bits.load(std::memory_order_acquire)); }
    void store(Vec2 v) { bits.store(pack(v), std::memory_order_release); }

private:
    struct Pair {
        float x, y;
    };
    static std::uint64_t pack(Vec2 v) { return std::bit_cast<std::uint64_t>(Pair{v.x, v.y}); }
    static Vec2 unpack(std::uint64_t b)
    {
        const Pair p = std::bit_cast<Pair>(b);
        return Vec2{p.x, p.y};
    }
    std::atomic<std::uint64_t> bits;
};

// The builder step that writes an element's tag (engine/ui/UIBuilder.h).
void buildUINode(const XMLNode& node, const std::shared_ptr<UIElement>& element);

// An action run by one element: advanced by that element's update pass on
// the draw thread, under the element's mutex, and dropped when finished.
class UIAction {
public:
    UIAction() = default;
    UIAction(const UIAction&) = delete;
    UIAction& operator=(const UIAction&) = delete;
    virtual ~UIAction();

    // Stores the target; started := true.
    virtual void start(std::weak_ptr<UIElement> target);
    // Advances by dt seconds; returns the time used (at most dt).
    virtual double update(double dt) = 0;
    // True when the target is gone; actions add their own end.
    virtual bool isFinished();
    // Back to the state before the first update, so it can run again.
    virtual void reset() = 0;
    // A new, unstarted copy.
    virtual std::shared_ptr<UIAction> clone() = 0;
    virtual bool isStarted() { return started; }

protected:
    std::weak_ptr<UIElement> target;
    bool started = false;
};

class UIElement : public GraphicsObject, public InputOwner {
public:
    // Receives the element's pointer notifications (main thread).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onInputBegan(UIElement& element);
        virtual void onInputMoved(UIElement& element);
        virtual void onInputEnded(UIElement& element);
    };

    // Always held by a single-allocation shared pointer (std::make_shared).
    UIElement();
    ~UIElement() override;

    // Clears the invalid flag; widgets with GPU data create it here. Draw thread.
    virtual void prepare();
    // Stores the size whole; marks the transform dirty. Any thread.
    virtual void setSize(Vec2 newSize);
    // Takes effect at the next frame. Any thread.
    virtual void setVisible(bool show);
    virtual bool clipsChildren();
    virtual void setClipsChildren(bool clips);
    // Reads the base XML attributes (TAG, INVISIBLE, CONSUME_ALL, MODAL,
    // NoRespondsToInput, Shader, ZORDER). Widgets call it first.
    virtual void configure(const XMLNode& node);
    // Called by the XML builder once this element and its subtree are built.
    virtual void onLoaded();
    // Lays out the children: each placed by its chosen rule, in placement
    // order, then each laid out in turn. Takes the mutex.
    virtual void layout();
    // "tag x, y width, height".
    virtual std::string describe();
    // Drops the parent link, the listener and every running action.
    virtual void detach();
    // Draws the element itself (nothing here). Draw thread, under the mutex.
    virtual void draw(const Mat4& projection, const Mat4& world, float alpha);
    // Per-frame hook (nothing here). Draw thread, under the mutex.
    virtual void update(double dt);
    virtual bool acceptsInput(Input& input);
    // Visible, answering input, and the pointer (or scroll) on the element
    // (hitsPoint); true for inputs without a position.
    virtual bool hitTest(Input& input);
    // Whether a pointer at the point (UI units from the bottom-left corner)
    // lands on this element: its rectangle here. A button widens it to the
    // whole face it draws. Main thread.
    virtual bool hitsPoint(Vec2 point);
    // Whether the element itself (not its children) draws a picture at the
    // point (UI units): what a player sees there and so presses. Nothing
    // here; pictures (images, sprites, sliced and tiled images, filled
    // shapes) answer for their rectangle, and one with see-through parts may
    // answer for less. Main thread.
    virtual bool showsPictureAt(Vec2 point);
    virtual Vec2 computeSize(const UILayout& rule, Vec2 span);
    virtual Vec2 computePosition(const UILayout& rule, Vec2 span);
    virtual float computeRotation(const UILayout& rule);
    virtual Vec2 computePivot(const UILayout& rule, bool& relative);
    // (0, 0, width, height) in the element's own space.
    virtual Rect2d getClipRect();

    // InputOwner. Main thread. Lock order: an input record's lock before an
    // element's (records tell their owners under their own lock), so no
    // element lock is held while a record is asked for its position or owners.
    void handleInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

    // Tree. Each takes the mutex.
    // Appends the child (moving it from another parent, not detaching it).
    void addChild(const std::shared_ptr<UIElement>& child);
    // Outside an update pass the child is taken out at once; during one it
    // is only marked and taken out at the end of this element's pass.
    void removeChild(const std::shared_ptr<UIElement>& child, bool detachChild);
    void removeAllChildren(bool detachChildren);
    void removeFromParent();
    void bringChildToFront(const std::shared_ptr<UIElement>& child);
    std::shared_ptr<UIElement> findChildByTag(const std::string& searchTag);
    // Breadth of the direct children first, then each child's subtree.
    // Required: a miss or an empty tag is fatal.
    std::shared_ptr<UIElement> findDescendantByTag(const std::string& searchTag, bool required);
    template <class T>
    std::shared_ptr<T> findDescendantByTag(const std::string& searchTag);
    std::string getTag();
    // Children with a ZORDER move to the end in ascending order.
    void applyZOrder();

    // Geometry. Any thread; each value read and written whole.
    Vec2 getPosition() const { return position.load(); }
    void setPosition(Vec2 p);
    Vec2 getSize() const { return size.load(); }
    float getRotation() const { return rotation.load(); }
    void setRotation(float radians);
    Vec2 getScale() const { return scale.load(); }
    void setScale(Vec2 s);
    Vec2 getPivot() const { return pivot.load(); }
    bool isPivotRelative() const { return pivotRelative.load(); }
    void setPivot(Vec2 p, bool relative);
    // The position plus the ancestors' positions (their rotation and scale
    // are not applied).
    Vec2 getAbsolutePosition();
    // Left and bottom edges inside, right and top edges outside.
    bool containsPoint(float x, float y);
    // Rebuilds the local matrix from position, pivot, rotation and scale.
    void updateTransform();
    Mat4 getLocalTransform();

    // Draw thread: draws the element and its subtree.
    void drawTree(const Mat4& projection, const Mat4& parentWorld, float alpha);
    // Draw thread: updates the subtree, then this element, then its actions.
    void updateTree(double dt);
    void setShader(std::shared_ptr<Shader> newShader);
    std::shared_ptr<Shader> getShader();
    // Starts the action on this element; when called during an update pass it
    // is first updated in the next pass. Any thread; takes the mutex.
    void runAction(const std::shared_ptr<UIAction>& action);
    // Starts a clone of the named template, when there is one.
    void runNamedAction(const std::string& name);
    void setNamedAction(const std::string& name, std::shared_ptr<UIAction> action);
    std::size_t getRunningActionCount();

    // Layout rules.
    void setLayout(const std::shared_ptr<UILayout>& rule);
    void addLayout(const std::shared_ptr<UILayout>& rule);
    void updateLayoutOrder();
    void orderChildrenForLayout(UILayout& rule);
    std::shared_ptr<UILayout> selectLayout(Vec2 span);
    void placeChild(const std::shared_ptr<UIElement>& child, Vec2 span);
    void layoutChild(const std::shared_ptr<UIElement>& child);
    void layoutChildByTag(const std::string& childTag);
    std::vector<std::shared_ptr<UILayout>> getLayouts();
    std::vector<std::string> getNeighbourTags();

    // Flags and links.
    std::uint64_t getId() const { return id; }
    std::uint32_t getTagNumber() const { return tagNumber; }
    // Takes only the parent link's leaf lock: callable while any element's
    // mutex is held, so a walk up the tree keeps the lock order. Any thread.
    std::shared_ptr<UIElement> getParent();
    std::vector<std::shared_ptr<UIElement>> getChildren();
    bool isVisible() const { return visible.load(); }
    bool isConsumeAll() const { return consumeAll.load(); }
    void setConsumeAll(bool consume) { consumeAll.store(consume); }
    bool isModal() const { return modal.load(); }
    void setModal(bool isModalElement) { modal.store(isModalElement); }
    bool respondsToInput() const { return respondsInput.load(); }
    void setRespondsToInput(bool responds) { respondsInput.store(responds); }
    std::int32_t getZOrder() const { return zOrder.load(); }
    void setZOrder(std::int32_t z) { zOrder.store(z); }
    float getOpacity() const { return opacity.load(); }
    // Installs the listener and enables it in one step (empty disables).
    void setListener(std::shared_ptr<Listener> newListener);
    bool isUpdating();
    bool isRemovalPending();

    static constexpr std::int32_t zOrderUnset = INT_MIN;

protected:
    friend void buildUINode(const XMLNode& node, const std::shared_ptr<UIElement>& element);
    friend class UILayout;
    friend class ElementLock;

    // The pointer of an input in logical units; false for inputs that are
    // not pointers or scrolls.
    static bool logicalPointerPosition(Input& input, Vec2& out, bool scrollsToo);
    void setTag(const std::string& newTag);
    // Takes every marked child out (the end of an update pass). Mutex held.
    void takeOutMarkedChildrenLocked();
    void startActionLocked(const std::shared_ptr<UIAction>& action);
    // Sets the parent link. The element's own mutex must be held, so that a
    // holder of that mutex sees the link stay put; readers need either lock.
    void setParentLocked(std::weak_ptr<UIElement> newParent);

    const std::uint64_t id;
    mutable std::recursive_mutex mutex;
    // A leaf lock: taken after any element mutex, and nothing is taken while
    // it is held.
    mutable std::mutex parentMutex;
    std::weak_ptr<UIElement> parent;                   // written under mutex and parentMutex
    std::vector<std::shared_ptr<UIElement>> children;  // guarded by mutex
    std::atomic<bool> updating{false};
    std::atomic<bool> removalPending{false};           // written under the parent's mutex
    std::atomic<bool> detachOnRemoval{false};          // written under the parent's mutex
    std::vector<std::shared_ptr<UILayout>> layouts;    // guarded by mutex
    std::vector<std::string> neighbourTags;            // guarded by mutex
    const std::uint32_t tagNumber;
    std::string tag;                                   // guarded by mutex
    AtomicVec2 position{Vec2{0.0f, 0.0f}};
    AtomicVec2 size{Vec2{0.0f, 0.0f}};
    std::atomic<float> rotation{0.0f};
    AtomicVec2 scale{Vec2{1.0f, 1.0f}};
    std::atomic<bool> pivotRelative{true};
    AtomicVec2 pivot{Vec2{0.5f, 0.5f}};
    std::atomic<bool> transformDirty{true};
    Mat4 localTransform;                               // guarded by mutex
    std::atomic<std::int32_t> zOrder{zOrderUnset};
    std::atomic<float> opacity{1.0f};
    std::atomic<bool> visible{true};
    std::atomic<bool> consumeAll{false};
    std::atomic<bool> modal{false};
    std::shared_ptr<Listener> listener;                // guarded by mutex
    std::atomic<bool> listenerEnabled{false};
    std::atomic<bool> respondsInput{true};
    std::atomic<bool> clips{false};
    std::shared_ptr<Shader> shader;                    // guarded by mutex
    std::vector<std::shared_ptr<UIAction>> runningActions;            // guarded by mutex
    std::map<std::string, std::shared_ptr<UIAction>> namedActions;    // guarded by mutex
};

// The plain container: the XML node "Pane" and the base of the game's panes.
class Pane : public UIElement {};

// Fatal "Could not find required type tag: <tag>" (the typed look-up's failure).
[[noreturn]] void failTypedTagLookup(const std::string& searchTag);

template <class T>
std::shared_ptr<T> UIElement::findDescendantByTag(const std::string& searchTag)
{
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(findDescendantByTag(searchTag, true));
    if (!typed)
        failTypedTagLookup(searchTag);
    return typed;
}

// Whether the calling thread holds some element's mutex (through the tree's
// own locking). The UI stack uses it to keep its lock order. Any thread.
bool holdsUIElementLock();

} // namespace VQ
