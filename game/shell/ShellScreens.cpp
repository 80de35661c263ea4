// The loading, message and confirmation screens.
#include "game/shell/ShellScreens.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UIStack.h"

#include <algorithm>

namespace Game {

namespace {

// Gives an empty string when no game is current, so a label set from it shows no text rather than
// failing.
std::string localise(const std::string& id)
{
    VQ::Game* game = VQ::currentGame();
    return game ? game->localise(id) : std::string();
}

// Null when there is no current game, view manager or stack; callers check before using it.
VQ::UIStack* gameStack()
{
    VQ::Game* game = VQ::currentGame();
    VQ::ViewManager* views = game ? game->getViewManager() : nullptr;
    return views ? views->getUIStack().get() : nullptr;
}

void popFromGameStack(const std::string& name)
{
    if (VQ::UIStack* stack = gameStack())
        stack->pop(name);
}

// Lays the element out again inside its parent (its rule places it).
void relayout(const std::shared_ptr<VQ::UIElement>& element)
{
    // An element without a parent is left as it is.
    if (auto parent = element->getParent())
        parent->layoutChild(element);
}

} // namespace

std::shared_ptr<LoadingScreenPane> LoadingScreenPane::create()
{
    return std::make_shared<LoadingScreenPane>();
}

LoadingScreen::LoadingScreen() : VQ::UIController("LoadingScreen", "")
{
    // The root pane must exist before the XML is loaded into it, because the loader fills this
    // root.
    root = LoadingScreenPane::create();
    VQ::loadUIFromXML("xml/ui/loading.xml", root);
}

LoadingScreen::~LoadingScreen()
{
    generatingLabel.reset();
}

void LoadingScreen::build(VQ::Vec2 screenSize)
{
    layoutRoot(screenSize);
    // The label is looked up after the layout is built; until then update does nothing.
    generatingLabel = root->findDescendantByTag<VQ::Label>("Generating");
}

void LoadingScreen::update(double)
{
    if (!generatingLabel)
        return;
    // The text is set again on every frame, so a change of language shows on the next frame.
    generatingLabel->setLocalisedText("LOADING_LOADING", localise("LOADING_LOADING"));
    // The label's parent is laid out again inside its own parent, so the container resizes to the
    // new text.
    if (auto parent = generatingLabel->getParent())
        relayout(parent);
}

MessageScreen::MessageScreen(std::string messageIn, std::vector<std::string> argumentsIn, double displaySeconds)
    : MessageScreen("Message", std::move(messageIn), std::move(argumentsIn), displaySeconds)
{
}

MessageScreen::MessageScreen(const std::string& screenName, std::string messageIn,
                             std::vector<std::string> argumentsIn, double displaySeconds)
    : VQ::UIController(screenName, "xml/ui/message.xml"), message(std::move(messageIn)),
      arguments(std::move(argumentsIn)), displayTime(displaySeconds)
{
}

MessageScreen::~MessageScreen() = default;

void MessageScreen::build(VQ::Vec2 screenSize)
{
    auto label = root->findDescendantByTag<VQ::Label>("Message");
    // The key is localised first, then its "%0%", "%1%", ... markers are filled from arguments.
    label->setLocalisedText(message, VQ::fillInArguments(localise(message), arguments));
    relayout(label);
    auto box = root->findDescendantByTag("MessageBox", true);
    const VQ::Vec2 labelSize = label->getSize();
    // The box is 12 larger than the label on each axis: a 100 by 20 label gets a 112 by 32 box.
    box->setSize(VQ::Vec2{labelSize.x + 12.0f, labelSize.y + 12.0f});
    layoutRoot(screenSize);
}

void MessageScreen::update(double dt)
{
    // An infinite time stays infinite: such a message waits to be taken down.
    displayTime -= dt;
    if (displayTime < 0.0) {
        // onRemoved runs before removal. When no shared_ptr owns this screen, or there is no
        // stack, nothing is removed.
        onRemoved();
        // Alone: another message of the same name keeps its own time.
        VQ::UIStack* stack = gameStack();
        if (auto self = weak_from_this().lock(); stack && self)
            stack->remove(self);
    }
}

ConfirmationScreen::ConfirmationScreen(const ShowConfirmation& event)
    : VQ::UIController("Confirmation", "xml/ui/confirm.xml"), messageId(event.messageId),
      confirmLabelId(event.confirmLabelId), cancelLabelId(event.cancelLabelId), onConfirm(event.onConfirm),
      onCancel(event.onCancel)
{
    // Nothing below the question takes input while it is up.
    blocking.store(true);
}

ConfirmationScreen::~ConfirmationScreen() = default;

void ConfirmationScreen::build(VQ::Vec2 screenSize)
{
    auto message = root->findDescendantByTag<VQ::Label>("Message");
    // The message is first given a width of 150 so the question can be measured and wrapped at
    // that width.
    message->setSize(VQ::Vec2{150.0f, 0.0f});
    const std::string question = localise(messageId);
    const VQ::Vec2 measured = message->measureText(question);
    auto box = root->findDescendantByTag("MessageBox", true);
    box->setSize(VQ::Vec2{std::min(150.0f, measured.x + 8.0f), box->getSize().y});
    message->setLocalisedText(messageId, question);
    relayout(message);

    // A click arrives on the main thread while the draw thread may clear
    // the stack and drop this screen: the buttons hold it weakly.
    std::weak_ptr<ConfirmationScreen> self = weak_from_this();
    auto fitButton = [this, self](const char* tag, const std::string& labelId,
                                  void (ConfirmationScreen::*action)()) {
        auto button = root->findDescendantByTag<VQ::Button>(tag);
        auto label = button->findDescendantByTag<VQ::Label>("Label");
        label->setLocalisedText(labelId, localise(labelId));
        button->layoutChild(label);
        const VQ::Vec2 size = label->getSize();
        button->setSize(VQ::Vec2{size.x + 8.0f, size.y + 8.0f});
        // The callback holds a weak pointer and the member to run, so a click after the screen is
        // gone does nothing.
        button->setCallback([self, action](VQ::Button&) {
            if (auto screen = self.lock())
                ((*screen).*action)();
        });
        return button;
    };
    auto right = fitButton("RightButton", confirmLabelId, &ConfirmationScreen::confirm);
    auto left = fitButton("LeftButton", cancelLabelId, &ConfirmationScreen::cancel);

    const VQ::Vec2 messageSize = message->getSize();
    // Both buttons are fitted first, so the taller one sets the row height.
    const float buttons = std::max(right->getSize().y, left->getSize().y);
    // A gap between the question's last line and the buttons' frames, which
    // reach out a little beyond the buttons.
    constexpr float questionGap = 10.0f;
    // For example, a 140 by 40 message and 24-high buttons give a box of 148 by 82 (40 + 8 + 10 +
    // 24).
    box->setSize(VQ::Vec2{messageSize.x + 8.0f, messageSize.y + 8.0f + questionGap + buttons});
    layoutRoot(screenSize);
}

void ConfirmationScreen::confirm()
{
    // The action runs before the screen closes, so it still sees the question on the stack.
    if (onConfirm)
        onConfirm();
    close();
}

void ConfirmationScreen::cancel()
{
    if (onCancel)
        onCancel();
    close();
}

std::shared_ptr<ConfirmationScreen> ConfirmationScreen::showingOn(VQ::UIStack& stack)
{
    // Works on a copy of the screen list and walks it from the top (last) down, so the topmost
    // question is found.
    const auto screens = stack.getScreens();
    for (auto screen = screens.rbegin(); screen != screens.rend(); ++screen) {
        if (auto question = std::dynamic_pointer_cast<ConfirmationScreen>(*screen))
            return question;
    }
    return nullptr;
}

void ConfirmationScreen::close()
{
    onRemoved();
    // Pops by name, so every screen named like this one leaves the stack, not only this one.
    popFromGameStack(getName());
}

} // namespace Game
