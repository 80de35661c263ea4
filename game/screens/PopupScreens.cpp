/*
 * Builds the collected-item and ability-unlocked pop-ups. Each stores its id and the route's pause
 * lock. build fills the layout's tagged children before calling the base build and wires the
 * centre button through wireClose, which holds the screen weakly. close calls onRemoved and then
 * pops the screen by name. The ability screen uses AbilityUnlockedPane as its root, which sizes
 * the message box before laying out.
 */
#include "game/screens/PopupScreens.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/PieceLibrary.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/ScreenWidgets.h"
#include "game/world/RouteEvents.h"

#include <cmath>

namespace Game {

namespace {

// Closes the screen from its button (main thread), holding it weakly.
template <class S>
void wireClose(S& screen, const std::shared_ptr<VQ::Button>& button) {
    // S must derive from enable_shared_from_this; when the screen is not held by a shared_ptr, the
    // button does nothing.
    std::weak_ptr<S> self = screen.weak_from_this();
    button->setCallback([self](VQ::Button&) {
        if (auto s = self.lock())
            s->close();
    });
}

void showKeyOrNothing(VQ::Label& label, const std::string& key) {
    // An empty key clears the label rather than being looked up.
    if (key.empty())
        label.setText("");
    else
        showLocalised(label, key);
}

} // namespace

// ---- Collected item ----

CollectedItemScreen::CollectedItemScreen(std::string itemId, std::shared_ptr<PlayerPauseLock> lock)
    : VQ::UIController("CollectedItem", "xml/ui/collected.xml"), data(std::move(itemId)), pauseLock(std::move(lock)) {}

CollectedItemScreen::~CollectedItemScreen() = default;

void CollectedItemScreen::build(VQ::Vec2 screenSize) {
    const Item& item = screenServices().pieces().getItem(data);
    auto itemName = root->findDescendantByTag<VQ::Label>("Name");
    auto box = root->findDescendantByTag("MessageBox", true);
    auto icon = root->findDescendantByTag<VQ::Image>("Icon");
    icon->loadTexture(item.Icon, false);
    showLocalised(*itemName, item.Name);
    if (auto holder = itemName->getParent())
        holder->layout();
    // The box is 10 units wider than the name and keeps its height: a name 120 wide gives a box
    // 130 wide.
    box->setSize({itemName->getSize().x + 10.0f, box->getSize().y});
    auto button = root->findDescendantByTag<VQ::Button>("CentreButton");
    auto caption = root->findDescendantByTag<VQ::Label>("CentreButtonLbl");
    fitButtonToLabel(*button, caption, 8.0f, 1.0f);
    wireClose(*this, button);
    // The base build comes last, after the sizes and texts are set.
    VQ::UIController::build(screenSize);
}

void CollectedItemScreen::close() {
    // onRemoved runs before the pop, while the screen is still on the stack.
    onRemoved();
    screenServices().popScreen(name);
}

// ---- Ability unlocked ----

std::shared_ptr<AbilityUnlockedPane> AbilityUnlockedPane::create() {
    return std::make_shared<AbilityUnlockedPane>();
}

void AbilityUnlockedPane::layout() {
    auto box = findDescendantByTag("MessageBox", true);
    // The box is laid out first, so the button's and description's sizes are current.
    layoutChild(box);
    auto button = box->findDescendantByTag("CentreButton", true);
    auto description = box->findDescendantByTag("Description", true);
    // The height is button + 8 + 79 + description: a 40-high button and a 60-high description give
    // 187. The width is kept.
    box->setSize({box->getSize().x, button->getSize().y + 8.0f + 79.0f + description->getSize().y});
    VQ::UIElement::layout();
}

AbilityUnlockedScreen::AbilityUnlockedScreen(std::string ability, std::shared_ptr<PlayerPauseLock> lock)
    : VQ::UIController("AbilityUnlocked", ""), data(std::move(ability)), pauseLock(std::move(lock)) {
    // The custom pane becomes root before the XML is loaded into it, so its layout override
    // applies; the base gets an empty file name.
    root = AbilityUnlockedPane::create();
    VQ::loadUIFromXML("xml/ui/ability_unlocked.xml", root);
}

AbilityUnlockedScreen::~AbilityUnlockedScreen() = default;

void AbilityUnlockedScreen::build(VQ::Vec2 screenSize) {
    // One look supplies the icon, its colour, and the title and text keys, either of which may be
    // empty.
    const AbilityLook look = abilityLook(data);
    auto icon = root->findDescendantByTag<VQ::Image>("Icon");
    icon->loadTexture(look.icon, false);
    icon->setColour(look.colour);
    showKeyOrNothing(*root->findDescendantByTag<VQ::Label>("Name"), look.titleKey);
    showKeyOrNothing(*root->findDescendantByTag<VQ::Label>("Description"), look.textKey);
    showLocalised(*root->findDescendantByTag<VQ::Label>("CentreButtonLbl"), "UI_OK");
    wireClose(*this, root->findDescendantByTag<VQ::Button>("CentreButton"));
    VQ::UIController::build(screenSize);
    screenServices().playSound("page_turn");
}

void AbilityUnlockedScreen::close() {
    onRemoved();
    screenServices().popScreen(name);
}

} // namespace Game
