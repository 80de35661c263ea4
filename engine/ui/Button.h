// Push buttons and two-state toggle buttons. Neither draws itself: the
// layout file names descendant elements (images, labels) that the button
// shows or hides by its state. Input slots and callbacks run on the main
// thread; the toggled state is atomic because screens set it from the draw
// thread too.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <functional>
#include <string>

namespace VQ {

class Button : public UIElement {
public:
    ~Button() override;
    // Replaces the click callback. Any thread before input can arrive.
    void setCallback(std::function<void(Button&)> callback);
    // Shows the pressed or the rest background child, hides the other.
    void refreshBackground();
    bool isPressed() const { return pressed.load(); }

    // Base attributes, then SELECTED_BG_CHILD and UNSELECTED_BG_CHILD.
    void configure(const XMLNode& node) override;
    void onLoaded() override;
    // A left-button pointer, nothing else.
    bool acceptsInput(Input& input) override;
    // The whole face it draws (onButtonFace): a press, a move and a release
    // all go by it, so that what looks like the button is the button.
    bool hitsPoint(Vec2 point) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

private:
    std::function<void(Button&)> callback; // guarded by mutex
    std::atomic<bool> pressed{false};
    std::string selectedTag;   // guarded by mutex
    std::string unselectedTag; // guarded by mutex
};

class ToggleButton : public UIElement {
public:
    ~ToggleButton() override;
    void setCallback(std::function<void(ToggleButton&, bool)> callback);
    // Stores the state and refreshes; calls no callback. Any thread.
    void setToggled(bool toggled);
    bool isToggled() const { return toggledState.load(); }
    void refreshBackground();
    bool isPressed() const { return pressed.load(); }

    // Base attributes, then the four background tags.
    void configure(const XMLNode& node) override;
    void onLoaded() override;
    bool acceptsInput(Input& input) override;
    // As Button's.
    bool hitsPoint(Vec2 point) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

private:
    std::function<void(ToggleButton&, bool)> callback; // guarded by mutex
    std::atomic<bool> pressed{false};
    std::atomic<bool> toggledState{false};
    std::string selectedTag;    // guarded by mutex
    std::string unselectedTag;  // guarded by mutex
    std::string toggledTag;     // guarded by mutex
    std::string toggledDownTag; // guarded by mutex
};

} // namespace VQ
