// Floaters: small elements that rise from a piece of the route and fly to a
// HUD counter, which changes only when they land. The jerk-points floater is
// a label flying to the score; the gravy floater an icon flying to the
// controls tab. Each runs by its own UI actions on the draw thread; when it
// is removed before landing (the HUD clears its floaters), its value is never
// delivered.
#pragma once

#include "engine/core/Maths.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Game {

class JerkPointsFloater : public VQ::Label {
public:
    // Start and target are in the coordinates of the element the caller adds
    // the floater to. Plays "points". Draw thread.
    static std::shared_ptr<JerkPointsFloater> create(const std::string& text, std::int32_t total, VQ::Vec2 start,
                                                     VQ::Vec2 target);
    // Triggers JerkPointsTotalChanged with the total, then leaves the tree.
    static void onArrived(const std::weak_ptr<JerkPointsFloater>& floater, std::int32_t total);
};

class GravyFloater : public VQ::Image {
public:
    static std::shared_ptr<GravyFloater> create(const std::string& texturePath, std::int32_t energy, VQ::Vec2 start,
                                                VQ::Vec2 target);
    // Triggers EnergyChanged with the energy, then leaves the tree.
    static void onArrived(const std::weak_ptr<GravyFloater>& floater, std::int32_t energy);
};

// The rise and flight of a floater whose position is already at its start:
// up 60 units over 0.6 s, to the target over 0.2 s, then `landed`.
void flyFloater(const std::shared_ptr<VQ::UIElement>& floater, VQ::Vec2 target, std::function<void()> landed);

} // namespace Game
