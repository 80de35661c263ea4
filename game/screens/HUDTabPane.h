// A panel that slides up from the bottom edge of the screen: its "Page" (the
// body) and its "Tab" (a handle holding a "Button"). Four states: 0 hidden
// (page and handle out of sight), 1 closed and invisible, 2 closed (only the
// handle shows, half of it above the edge), 3 open. The owning screen decides
// which panes close when another opens (toggle). The settings, map,
// collections and info panes derive from it.
// Threads: setState, layout and toggle run on the draw thread (screens'
// listeners, layout) or the main thread (tab buttons); the elements' own
// locks and atomic fields keep the two apart.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Game {

class StoppableAction;

class HUDTabPane : public VQ::Pane {
public:
    // The XML node creator ("HUDTabPane"): a new pane in state 0.
    static std::shared_ptr<VQ::UIElement> create();

    // Slides "Page" and "Tab" to the state's offsets over 0.4 s (after
    // `delay` seconds), showing or hiding them as the state asks, and stores
    // the state; the open state plays "page_turn" at once. Any running slide
    // of the pane is dropped where it stands.
    void setState(std::int32_t newState, float delay);
    float pageOffset(std::int32_t forState);
    float tabOffset(std::int32_t forState);
    std::int32_t getState() const { return state.load(); }

    // Places the children, then snaps page and handle to the current state's
    // offsets and visibility (ending any slide).
    void layout() override;

    // Opens or closes `pane`: a closed or hidden pane opens and the others'
    // closed handles hide; an open pane closes and the others' hidden handles
    // come back. The pane is brought to the front of its siblings.
    static void toggle(const std::shared_ptr<HUDTabPane>& pane, const std::vector<std::shared_ptr<HUDTabPane>>& others);

protected:
    std::shared_ptr<VQ::UIElement> page();
    std::shared_ptr<VQ::UIElement> tab();
    void stopSlides();

    std::atomic<std::int32_t> state{0};

private:
    std::mutex slidesMutex;
    std::vector<std::weak_ptr<StoppableAction>> slides; // guarded by slidesMutex
};

} // namespace Game
