// The screen flow's stack over the UI toolkit's: screens made with a UI
// controller go on the UI stack; screens that are only a name (the ones not
// built yet) are kept in order beside it, so that pops and clears by name
// work the same for both.
#pragma once

#include "game/shell/BlankShellParts.h"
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

    void push(std::shared_ptr<ShellScreen> screen) override;
    void pop(const std::string& screenName) override;
    void clear() override;
    void update(double dt) override;
    void draw() override;
    void invalidateGraphics() override;
    void restoreGraphics() override;
    void handleInput(VQ::Input& input) override;

    const std::shared_ptr<VQ::UIStack>& getUIStack() const { return stack_; }
    // The name-only screens, bottom first.
    std::vector<std::string> namedScreens() const { return named_.names(); }

private:
    std::shared_ptr<VQ::UIStack> stack_;
    ListScreenStack named_;
};

} // namespace Game
