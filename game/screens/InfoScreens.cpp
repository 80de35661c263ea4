/*
 * Implements the story-complete notice and the About and Screen settings screens. StoryComplete
 * fills in its layout and wires its centre button to close it through a weak pointer. It then
 * removes itself from the screen stack by name. About and Screen are blocking controllers whose
 * root is a ClosingPane. A primary mouse release outside "MessageBox", or closeOnEscape, triggers
 * TransitionOutScreen with the pane's closes value. Each build plays "page_turn".
 */
#include "game/screens/InfoScreens.h"

#include "engine/app/Engine.h"
#include "engine/core/AppServices.h"
#include "engine/core/Input.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/Button.h"
#include "engine/ui/UITable.h"
#include "engine/ui/Scrollable.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/GameEvents.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/ScreenWidgets.h"

#include <algorithm>

namespace Game {

// ---- Story complete ----

StoryComplete::StoryComplete(std::string story, std::set<std::string> unlocked)
    : VQ::UIController("StoryComplete", "xml/ui/story_complete.xml"),
      storyId(std::move(story)),
      unlockedStoryIds(std::move(unlocked)) {}

StoryComplete::~StoryComplete() = default;

void StoryComplete::build(VQ::Vec2 screenSize) {
    VQ::UIController::build(screenSize);
    auto unlocked = root->findDescendantByTag<VQ::Label>("Unlocked");
    // The label text is replaced only when no stories were unlocked; otherwise the layout's own
    // text stays.
    if (unlockedStoryIds.empty())
        showLocalised(*unlocked, "STORY_NOSTORIES_UNLOCKED");
    auto button = root->findDescendantByTag<VQ::Button>("CentreButton");
    auto caption = button->findDescendantByTag<VQ::Label>("Label");
    fitButtonToLabel(*button, caption, 4.0f, 6.0f);
    // The button holds the screen weakly, so a press after the screen is gone does nothing.
    std::weak_ptr<StoryComplete> self = weak_from_this();
    button->setCallback([self](VQ::Button&) {
        if (auto s = self.lock())
            s->close();
    });
    root->layout();
    screenServices().playSound("page_turn");
}

void StoryComplete::close() {
    // onRemoved runs before the pop, and the pop uses this controller's own name.
    onRemoved();
    screenServices().popScreen(name);
}

// ---- Closing panes ----

void ClosingPane::onInputEnded(VQ::Input& input) {
    // Only pointer id 0 of input type 0 or mouse is handled; the cast below drops any of these
    // that is not a MouseInput.
    if (!((input.getType() == 0 || input.getType() == VQ::Input::typeMouse) && input.getId() == 0))
        return;
    auto* mouse = dynamic_cast<VQ::MouseInput*>(&input);
    if (!mouse)
        return;
    // Positions are divided by the display scale before the hit test; for example, a release at
    // (400, 300) with scale 2 is tested at (200, 150).
    const float displayScale = VQ::currentDisplayScale();
    const VQ::Vec2 p = mouse->getPosition();
    auto box = findDescendantByTag("MessageBox", true);
    if (!box->containsPoint(p.x / displayScale, p.y / displayScale))
        askToClose();
}

void ClosingPane::askToClose() {
    // Closing goes through an event naming closes, rather than this pane removing its own screen.
    VQ::ThreadEventListeners<TransitionOutScreen>::trigger(TransitionOutScreen{closes});
}

// ---- About ----

AboutScreen::AboutScreen() : VQ::UIController("About", "") {
    blocking.store(true);
    // The root is created as the pane subclass before the XML is loaded into it, which
    // closeOnEscape's static cast relies on.
    root = AboutScreenPane::create();
    VQ::loadUIFromXML("xml/ui/about.xml", root);
}

void AboutScreen::closeOnEscape() {
    std::static_pointer_cast<ClosingPane>(root)->askToClose();
}

void AboutScreen::build(VQ::Vec2 screenSize) {
    auto box = root->findDescendantByTag("MessageBox", true);
    auto page = box->findDescendantByTag("Page", true);
    page->findDescendantByTag<VQ::Label>("Version")->setText(screenServices().productVersion());
    // The box is laid out after the version text is set, so the heights summed below are current.
    root->layoutChild(box);
    float height = 0.0f;
    const std::pair<const char*, float> parts[] = {
        {"Title", 20.0f}, {"About", 15.0f}, {"Copyright", 15.0f}, {"FreeType", 15.0f}, {"Version", 15.0f}};
    // Each part adds its height plus the gap after it; parts of 30, 100, 20, 20 and 20 give
    // 30+20+100+15+20+15+20+15+20+15 = 255.
    for (const auto& [tag, gap] : parts)
        height += page->findDescendantByTag(tag, true)->getSize().y + gap;
    page->setSize({page->getSize().x, height});
    // Show the top of the page (its title); the pane keeps the move within
    // its bounds. The page height is taken off too: half the view minus the
    // offset alone leaves a tall page at offset 0, which shows its end.
    auto scroll = box->findDescendantByTag<VQ::Scrollable>("Scroll");
    const VQ::Vec2 view = scroll->getSize();
    const VQ::Vec2 at = scroll->getScrollOffset();
    scroll->scrollBy({view.x / 2.0f + at.x, view.y / 2.0f - at.y - height});
    VQ::UIController::build(screenSize);
    screenServices().playSound("page_turn");
}

// ---- Screen settings ----

ScreenScreen::ScreenScreen() : VQ::UIController("Screen", "") {
    blocking.store(true);
    root = ScreenScreenPane::create();
    VQ::loadUIFromXML("xml/ui/screen.xml", root);
}

void ScreenScreen::closeOnEscape() {
    std::static_pointer_cast<ClosingPane>(root)->askToClose();
}

void ScreenScreen::build(VQ::Vec2 screenSize) {
    auto toggle = root->findDescendantByTag<VQ::ToggleButton>("FullScreen");
    auto label = toggle->findDescendantByTag<VQ::Label>("Label");
    const VQ::Vec2 on = label->measureText(screenServices().localise("SCREEN_FULLSCREEN_ON"));
    const VQ::Vec2 off = label->measureText(screenServices().localise("SCREEN_FULLSCREEN_OFF"));
    // The toggle fits the wider and taller of the two captions plus 8, so flipping the text never
    // resizes it; widths of 120 and 140 give 148.
    toggle->setSize({std::max({on.x, off.x, 0.0f}) + 8.0f, std::max({on.y, off.y, 0.0f}) + 8.0f});
    updateFullScreenLabel();
    std::weak_ptr<ScreenScreen> self = weak_from_this();
    toggle->setCallback([self](VQ::ToggleButton&, bool) {
        // The window follows the flag, whatever state the toggle gave itself.
        VQ::fullScreen.exchange(!VQ::fullScreen.load());
        // The engine is asked to apply the flag, and the label then follows the flag, not the
        // toggle's own state.
        VQ::fullScreenChangeRequested.exchange(true);
        if (auto s = self.lock())
            s->updateFullScreenLabel();
    });
    VQ::UIController::build(screenSize);
    screenServices().playSound("page_turn");
}

void ScreenScreen::updateFullScreenLabel() {
    auto toggle = root->findDescendantByTag<VQ::ToggleButton>("FullScreen");
    auto label = toggle->findDescendantByTag<VQ::Label>("Label");
    const bool full = VQ::fullScreen.load();
    showLocalised(*label, full ? "SCREEN_FULLSCREEN_ON" : "SCREEN_FULLSCREEN_OFF");
    // The toggle is forced to match the flag and its background is redrawn, so a toggle that
    // flipped itself out of step is brought back in line.
    toggle->setToggled(full);
    toggle->refreshBackground();
    toggle->layoutChild(label);
}

} // namespace Game
