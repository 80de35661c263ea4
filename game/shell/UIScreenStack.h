// The screen flow's stack over the UI toolkit's: every screen the program
// makes is a UI controller (ControllerScreen), and goes on the UI stack.
#pragma once

#include "game/shell/ControllerScreen.h"
#include "game/shell/ScreenFlowParts.h"

#include <memory>
#include <string>

namespace VQ {
class UIStack;
}

namespace Game {

class UIScreenStack : public ScreenStack {
public:
    explicit UIScreenStack(std::shared_ptr<VQ::UIStack> stack);

    // A screen that is not a UI controller has nothing to show: it is
    // logged and dropped.
    void push(std::shared_ptr<ShellScreen> screen) override;
    void pop(const std::string& screenName) override;
    void remove(const std::shared_ptr<ShellScreen>& screen) override;
    void clear() override;
    void update(double dt) override;
    void draw() override;
    void invalidateGraphics() override;
    void restoreGraphics() override;
    void handleInput(VQ::Input& input) override;

    const std::shared_ptr<VQ::UIStack>& getUIStack() const { return stack_; }

private:
    std::shared_ptr<VQ::UIStack> stack_;
};

} // namespace Game
