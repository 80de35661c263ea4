// The three small screens of the game shell: the loading screen shown while
// the first tick loads the data, a message that goes by itself (or, for a
// save's wait, when told), and the two-button confirmation (leave the game,
// restart the route).
#pragma once

#include "engine/ui/UIController.h"
#include "game/data/GameEvents.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VQ {
class Label;
class UIStack;
} // namespace VQ

namespace Game {

// The loading screen's root: a plain pane of its own type.
class LoadingScreenPane : public VQ::Pane {
public:
    static std::shared_ptr<LoadingScreenPane> create();
};

// Shown from the game's initialisation until the screen flow clears the
// stack; it never leaves by itself.
class LoadingScreen : public VQ::UIController {
public:
    // Main thread (the game's initialise), before the tick thread starts.
    LoadingScreen();
    ~LoadingScreen() override;

    void build(VQ::Vec2 screenSize) override;
    // Draw thread: shows the localised "LOADING_LOADING", whatever the
    // layout's own text; the tree is not updated and the screen's state does
    // not move on.
    void update(double dt) override;

private:
    std::shared_ptr<VQ::Label> generatingLabel;
};

// A message that removes itself, and no other screen, once its display time
// has run out; one whose time is infinite stays until it is taken down (the
// screen flow times the plain messages it shows itself).
class MessageScreen : public VQ::UIController, public std::enable_shared_from_this<MessageScreen> {
public:
    // message: a localisation key; arguments fill its "%0%", "%1%", ...
    // The first form is named "Message"; the second takes a name of its own
    // (the save wait's message, which the flow takes down by that name).
    // Draw thread.
    MessageScreen(std::string message, std::vector<std::string> arguments, double displaySeconds);
    MessageScreen(const std::string& screenName, std::string message, std::vector<std::string> arguments,
                  double displaySeconds);
    ~MessageScreen() override;

    void build(VQ::Vec2 screenSize) override;
    // Draw thread: counts the time down; the first frame at which it is
    // below 0 the screen removes itself from the game's stack.
    void update(double dt) override;

    double getDisplayTime() const { return displayTime; }

private:
    std::string message;
    std::vector<std::string> arguments;
    double displayTime;
};

// A modal question with a confirming ("RightButton") and a cancelling
// ("LeftButton") button. Either button runs its action (when it has one) and
// removes every "Confirmation" screen. One shows at a time.
class ConfirmationScreen : public VQ::UIController, public std::enable_shared_from_this<ConfirmationScreen> {
public:
    // Draw thread (the screen flow).
    explicit ConfirmationScreen(const ShowConfirmation& event);
    ~ConfirmationScreen() override;

    void build(VQ::Vec2 screenSize) override;

    // The buttons' actions: the stored action (when there is one), then
    // every "Confirmation" screen leaves the game's stack. Main thread
    // (pointer input).
    void confirm();
    void cancel();

    // The question showing on `stack` (the topmost one); empty when none
    // shows. Any thread; takes the stack's mutex.
    static std::shared_ptr<ConfirmationScreen> showingOn(VQ::UIStack& stack);
    // The question's localisation key. Any thread.
    const std::string& getMessageId() const { return messageId; }

private:
    void close();

    std::string messageId;
    std::string confirmLabelId;
    std::string cancelLabelId;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
};

} // namespace Game
