// What a screen made with the UI toolkit needs of the screen flow: the
// wrapper that puts a UI controller on the flow's stack, and the mark of a
// box that Escape closes. The screens include this, not the flow.
#pragma once

#include "game/shell/ScreenFlowParts.h"

#include <memory>
#include <string>

namespace VQ {
class UIController;
}

namespace Game {

// A screen of the UI toolkit, as the screen flow sees it.
class ControllerScreen : public ShellScreen {
public:
    explicit ControllerScreen(std::shared_ptr<VQ::UIController> controller);
    std::string screenName() const override;
    const std::shared_ptr<VQ::UIController>& getController() const { return controller_; }

private:
    std::shared_ptr<VQ::UIController> controller_;
};

// A box that Escape closes as its own close button (or a click outside it)
// does: the about page, the screen settings, a pop-up with one button. The
// game offers Escape to the topmost such screen of the UI stack, and asks
// whether to leave only when none shows.
class ClosesOnEscape {
public:
    virtual ~ClosesOnEscape() = default;
    // Main thread (key input); the screen may leave the stack on a later frame.
    virtual void closeOnEscape() = 0;
};

} // namespace Game
