// An action run on an element that its starter can stop later, unfinished:
// the screens slide panes with these and drop the running slide when a new
// one begins, wherever the old one stands. Once stopped, the wrapped action
// is not advanced again and the element drops the wrapper at its next update
// pass. Update runs on the draw thread; stop may be called from any thread.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <memory>

namespace Game {

class StoppableAction : public VQ::UIAction {
public:
    static std::shared_ptr<StoppableAction> create(std::shared_ptr<VQ::UIAction> inner);
    explicit StoppableAction(std::shared_ptr<VQ::UIAction> inner);

    void start(std::weak_ptr<VQ::UIElement> newTarget) override;
    double update(double dt) override;
    bool isFinished() override;
    void reset() override;
    std::shared_ptr<VQ::UIAction> clone() override;

    void stop() { stopped.store(true); }
    bool isStopped() const { return stopped.load(); }

private:
    std::shared_ptr<VQ::UIAction> inner;
    std::atomic<bool> stopped{false};
};

} // namespace Game
