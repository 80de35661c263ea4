// A screen of the interface: a named owner of one element tree built from a
// layout file, with a small entering / shown / leaving state machine, laid
// out again whenever the screen size changes. Its size listener and update
// run on the draw thread; its state is atomic.
#pragma once

#include "engine/core/EngineEvents.h"
#include "engine/core/Maths.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace VQ {

class UIController {
public:
    static constexpr std::int32_t stateIdle = 0;
    static constexpr std::int32_t stateEntering = 1;
    static constexpr std::int32_t stateShown = 2;
    static constexpr std::int32_t stateLeaving = 3;

    // Builds the tree from the layout file (an empty path gives a plain
    // element); a file that yields no root element is fatal. The tree is laid
    // out by build, when the screen is pushed. Any thread.
    UIController(std::string name, const std::string& layoutPath, UINodeTypes extraNodeTypes = {});
    UIController(const UIController&) = delete;
    UIController& operator=(const UIController&) = delete;
    virtual ~UIController();

    // Sizes the root to the screen and lays it out; a screen of no size yet
    // (pushed before the first frame) is laid out by the first size event.
    // Called by UIStack::push on the pushing thread.
    virtual void build(Vec2 screenSize);
    virtual void onPush();
    virtual void onPop();
    virtual void onShown();
    virtual void onHidden();
    virtual bool isExitFinished();
    virtual bool isEntryFinished();
    // Draw thread: updates the tree and moves the state machine on; a screen
    // whose exit has finished pops itself (every screen of its name).
    virtual void update(double dt);
    virtual void onRemoved();
    // Draw thread: root sized to the event's size and laid out again.
    virtual void onScreenSizeChanged(ScreenSizeChangedEvent& event);

    const std::string& getName() const { return name; }
    const std::shared_ptr<UIElement>& getRoot() const { return root; }
    bool blocksInput() const { return blocking.load(); }
    std::int32_t getState() const { return state.load(); }
    std::uint64_t getListenerId() const { return listener.id; }
    // Whether another screen stood above this one at the stack's last
    // update (set there, before this screen's update). Any thread.
    bool isCovered() const { return covered.load(); }
    void setCovered(bool coveredNow) { covered.store(coveredNow); }

protected:
    // The root sized and laid out, unless the size is empty.
    void layoutRoot(Vec2 screenSize);

    ManagedEventListener listener;
    std::string name;
    std::shared_ptr<UIElement> root;
    std::atomic<bool> blocking{false};
    std::atomic<std::int32_t> state{stateIdle};
    std::atomic<bool> covered{false};
};

} // namespace VQ
