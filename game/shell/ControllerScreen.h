// What a screen made with the UI toolkit needs of the screen flow: the
// wrapper that puts a UI controller on the flow's stack. The screens include
// this, not the flow.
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

} // namespace Game
