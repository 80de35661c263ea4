// The pop-ups a route opens while its side waits: an item just collected,
// and a newly unlocked ability. Each holds the route's pause lock for as long
// as it exists and closes with its centre button, or Escape. Built on the
// draw thread; the button and Escape act on the main thread.
#pragma once

#include "engine/ui/UIController.h"
#include "game/shell/ControllerScreen.h"

#include <memory>
#include <string>

namespace Game {

class PlayerPauseLock;

class CollectedItemScreen : public VQ::UIController,
                            public ClosesOnEscape,
                            public std::enable_shared_from_this<CollectedItemScreen> {
public:
    CollectedItemScreen(std::string itemId, std::shared_ptr<PlayerPauseLock> pauseLock);
    ~CollectedItemScreen() override;
    void build(VQ::Vec2 screenSize) override;
    void close();
    void closeOnEscape() override { close(); }

private:
    std::string data;
    std::shared_ptr<PlayerPauseLock> pauseLock;
};

// The ability screen's root: fits its message box to the description and
// the button before laying out.
class AbilityUnlockedPane : public VQ::Pane {
public:
    static std::shared_ptr<AbilityUnlockedPane> create();
    void layout() override;
};

class AbilityUnlockedScreen : public VQ::UIController,
                              public ClosesOnEscape,
                              public std::enable_shared_from_this<AbilityUnlockedScreen> {
public:
    AbilityUnlockedScreen(std::string ability, std::shared_ptr<PlayerPauseLock> pauseLock);
    ~AbilityUnlockedScreen() override;
    void build(VQ::Vec2 screenSize) override;
    void close();
    void closeOnEscape() override { close(); }

private:
    std::string data;
    std::shared_ptr<PlayerPauseLock> pauseLock;
};

} // namespace Game
