// Buttons and toggle buttons: press tracking, background switching, clicks.
#include "engine/ui/Button.h"

#include "engine/core/AppServices.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/WidgetSupport.h"

namespace VQ {

namespace {

// Whether the left pointer is over the element's face now; false for other
// inputs.
bool leftPointerInside(UIElement& element, Input& input)
{
    if (!isLeftPointer(input))
        return false;
    auto* mouse = dynamic_cast<MouseInput*>(&input);
    if (!mouse)
        return false;
    const Vec2 p = mouse->getPosition();
    const float scale = currentDisplayScale();
    return element.hitsPoint(Vec2{p.x / scale, p.y / scale});
}

std::shared_ptr<UIElement> lookUp(UIElement& element, const std::string& tag)
{
    return tag.empty() ? nullptr : element.findDescendantByTag(tag, false);
}

// A copy of a field the element's mutex guards (the click callbacks).
template <class T>
T lockedCopy(UIElement& element, const T& field)
{
    ElementLock lock(element);
    return field;
}

// The press tracking both kinds share: a button is pressed while the left
// pointer that began the gesture is over it, and its background follows
// each change. A press begins only inside; with `mayRelease`, a pointer
// that moves off takes the press back (and a return presses again).
template <class B>
void trackPress(B& button, std::atomic<bool>& pressed, Input& input, bool mayRelease)
{
    if (!isLeftPointer(input))
        return;
    const bool inside = leftPointerInside(button, input);
    if (inside == pressed.load() || (!inside && !mayRelease))
        return;
    pressed.store(inside);
    button.refreshBackground();
}

// Ends the press. True when the left pointer is released over the button: a
// click, which a scrolling parent that shares the gesture must not act on too.
template <class B>
bool endPress(B& button, std::atomic<bool>& pressed, Input& input)
{
    if (!isLeftPointer(input))
        return false;
    pressed.store(false);
    button.refreshBackground();
    if (!leftPointerInside(button, input))
        return false;
    input.cancelOtherOwners(&button);
    return true;
}

template <class B>
void cancelPress(B& button, std::atomic<bool>& pressed)
{
    pressed.store(false);
    button.refreshBackground();
}

} // namespace

// --- Button -------------------------------------------------------------------

Button::~Button() = default;

void Button::setCallback(std::function<void(Button&)> newCallback)
{
    ElementLock lock(*this);
    callback = std::move(newCallback);
}

void Button::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    selectedTag = node.getStringAttribute("SELECTED_BG_CHILD");
    unselectedTag = node.getStringAttribute("UNSELECTED_BG_CHILD");
}

void Button::onLoaded() { refreshBackground(); }

void Button::refreshBackground()
{
    std::string selectedName, unselectedName;
    {
        ElementLock lock(*this);
        selectedName = selectedTag;
        unselectedName = unselectedTag;
    }
    const bool down = pressed.load();
    std::shared_ptr<UIElement> selected = lookUp(*this, selectedName);
    std::shared_ptr<UIElement> unselected = lookUp(*this, unselectedName);
    if (selected)
        selected->setVisible(down);
    if (unselected)
        unselected->setVisible(!(down && selected));
}

bool Button::acceptsInput(Input& input) { return isLeftPointer(input); }

bool Button::hitsPoint(Vec2 point) { return onButtonFace(*this, point); }

void Button::onInputBegan(Input& input) { trackPress(*this, pressed, input, false); }

void Button::onInputMoved(Input& input) { trackPress(*this, pressed, input, true); }

void Button::onInputEnded(Input& input)
{
    if (!endPress(*this, pressed, input))
        return;
    if (const auto call = lockedCopy(*this, callback))
        call(*this);
}

void Button::onInputCancelled(Input&) { cancelPress(*this, pressed); }

// --- ToggleButton ---------------------------------------------------------------

ToggleButton::~ToggleButton() = default;

void ToggleButton::setCallback(std::function<void(ToggleButton&, bool)> newCallback)
{
    ElementLock lock(*this);
    callback = std::move(newCallback);
}

void ToggleButton::setToggled(bool toggled)
{
    toggledState.store(toggled);
    refreshBackground();
}

void ToggleButton::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    selectedTag = node.getStringAttribute("SELECTED_BG_CHILD");
    unselectedTag = node.getStringAttribute("UNSELECTED_BG_CHILD");
    toggledTag = node.getStringAttribute("TOGGLED_BG_CHILD");
    toggledDownTag = node.getStringAttribute("TOGGLEDDOWN_BG_CHILD");
}

void ToggleButton::onLoaded() { refreshBackground(); }

void ToggleButton::refreshBackground()
{
    std::string names[4];
    {
        ElementLock lock(*this);
        names[0] = selectedTag;
        names[1] = unselectedTag;
        names[2] = toggledTag;
        names[3] = toggledDownTag;
    }
    std::shared_ptr<UIElement> s = lookUp(*this, names[0]);
    std::shared_ptr<UIElement> u = lookUp(*this, names[1]);
    std::shared_ptr<UIElement> t = lookUp(*this, names[2]);
    std::shared_ptr<UIElement> d = lookUp(*this, names[3]);
    const bool toggled = toggledState.load();
    const std::shared_ptr<UIElement>& rest = toggled && t ? t : u;
    const std::shared_ptr<UIElement>& down = toggled && d ? d : s;
    const std::shared_ptr<UIElement>& shown = pressed.load() && down ? down : rest;
    for (const auto* child : {&s, &u, &t, &d}) {
        if (*child)
            (*child)->setVisible(*child == shown);
    }
}

bool ToggleButton::acceptsInput(Input& input) { return isLeftPointer(input); }

bool ToggleButton::hitsPoint(Vec2 point) { return onButtonFace(*this, point); }

void ToggleButton::onInputBegan(Input& input) { trackPress(*this, pressed, input, false); }

void ToggleButton::onInputMoved(Input& input) { trackPress(*this, pressed, input, true); }

void ToggleButton::onInputEnded(Input& input)
{
    if (!endPress(*this, pressed, input))
        return;
    // Flip atomically: a screen may set the state from the draw thread.
    bool old = toggledState.load();
    while (!toggledState.compare_exchange_weak(old, !old)) {
    }
    const bool now = !old;
    refreshBackground();
    if (const auto call = lockedCopy(*this, callback))
        call(*this, now);
}

void ToggleButton::onInputCancelled(Input&) { cancelPress(*this, pressed); }

} // namespace VQ
