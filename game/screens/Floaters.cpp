/*
 * Builds the two floater kinds from their UI layouts and starts each on the shared rise-and-fly
 * action sequence. On landing, each raises its event with the value captured when it was created.
 * The landing callback holds the floater only weakly. onArrived raises the event first and then
 * removes the floater, but only if the floater still exists.
 */
#include "game/screens/Floaters.h"

#include "engine/core/ThreadEventListeners.h"
#include "engine/ui/UIActions.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/GameEvents.h"
#include "game/screens/ScreenServices.h"

namespace Game {

void flyFloater(const std::shared_ptr<VQ::UIElement>& floater, VQ::Vec2 target, std::function<void()> landed) {
    auto flight = VQ::Sequence::create();
    // The three actions run one after another: the rise, the flight to the target, then the
    // callback.
    flight->add(VQ::MoveBy::create({0.0f, 60.0f}, 0.6));
    flight->add(VQ::MoveTo::create(target, 0.2));
    flight->add(VQ::CallbackAction::create(std::move(landed)));
    floater->runAction(flight);
}

std::shared_ptr<JerkPointsFloater> JerkPointsFloater::create(const std::string& text, std::int32_t total,
                                                             VQ::Vec2 start, VQ::Vec2 target) {
    auto floater = std::make_shared<JerkPointsFloater>();
    VQ::loadUIFromXML("xml/ui/jerk_floater.xml", floater);
    floater->setText(text);
    // The label is sized to its measured text, so the centring below uses the real width of this
    // text.
    floater->setSize(floater->measureText(text));
    // The x position is moved back by half the width to centre the floater on start.x; the y
    // position is used as given.
    floater->setPosition({start.x - floater->getSize().x / 2.0f, start.y});
    std::weak_ptr<JerkPointsFloater> weak = floater;
    // The callback captures a weak pointer, so the action stored on the floater does not also own
    // the floater.
    flyFloater(floater, target, [weak, total] { onArrived(weak, total); });
    screenServices().playSound("points");
    return floater;
}

void JerkPointsFloater::onArrived(const std::weak_ptr<JerkPointsFloater>& floater, std::int32_t total) {
    // The event goes out before the floater leaves the tree. It is raised even if the floater has
    // already been destroyed.
    VQ::ThreadEventListeners<JerkPointsTotalChanged>::trigger(JerkPointsTotalChanged{total});
    if (auto f = floater.lock())
        f->removeFromParent();
}

std::shared_ptr<GravyFloater> GravyFloater::create(const std::string& texturePath, std::int32_t energy, VQ::Vec2 start,
                                                   VQ::Vec2 target) {
    auto floater = std::make_shared<GravyFloater>();
    VQ::loadUIFromXML("xml/ui/icon_floater.xml", floater);
    floater->loadTexture(texturePath, true);
    // Here the size comes from the layout and the texture rather than from measured text.
    floater->setPosition({start.x - floater->getSize().x / 2.0f, start.y});
    std::weak_ptr<GravyFloater> weak = floater;
    flyFloater(floater, target, [weak, energy] { onArrived(weak, energy); });
    return floater;
}

void GravyFloater::onArrived(const std::weak_ptr<GravyFloater>& floater, std::int32_t energy) {
    VQ::ThreadEventListeners<EnergyChanged>::trigger(EnergyChanged{energy});
    if (auto f = floater.lock())
        f->removeFromParent();
}

} // namespace Game
