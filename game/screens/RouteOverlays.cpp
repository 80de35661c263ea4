#include "game/screens/RouteOverlays.h"

#include "engine/core/Log.h"
#include "engine/graphics/PNGDecoder.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIBuilder.h"
#include "engine/ui/UILayout.h"
#include "game/data/GameEvents.h"
#include "game/screens/ScreenRules.h"
#include "game/screens/ScreenServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Game {

namespace {

constexpr const char* arrowPicture = "textures/overlay_offscreen_arrow.png";

// The waypoint's arrow: a picture that takes a press only where it is drawn,
// so that a click on the see-through corners of its square reaches the cell
// beneath. Its parent, the overlay, turns it about the overlay's pivot.
class ArrowIcon : public VQ::Image {
public:
    // Reads which pixels of the picture are drawn; a picture that cannot be
    // read (the engine then draws its fallback) answers for its square.
    ArrowIcon() {
        std::vector<uint8_t> pixels;
        uint32_t colourType = 0, channels = 0;
        if (!VQ::decodePNG(arrowPicture, pixels, width, height, colourType, channels) || channels != 4) {
            width = height = 0;
            return;
        }
        drawn.resize(size_t(width) * height);
        for (size_t i = 0; i < drawn.size(); ++i)
            drawn[i] = pixels[i * 4 + 3] >= seeThroughBelow;
    }

    bool showsPictureAt(VQ::Vec2 point) override {
        if (drawn.empty())
            return containsPoint(point.x, point.y);
        // Into the unturned square: the overlay's turn undone about its pivot.
        VQ::Vec2 local{point.x, point.y};
        if (auto overlay = getParent()) {
            const VQ::Vec2 origin = overlay->getAbsolutePosition();
            const VQ::Vec2 span = overlay->getSize();
            VQ::Vec2 turnsAbout = overlay->getPivot();
            if (overlay->isPivotRelative())
                turnsAbout = {turnsAbout.x * span.x, turnsAbout.y * span.y};
            const float c = std::cos(overlay->getRotation()), s = std::sin(overlay->getRotation());
            const VQ::Vec2 q{point.x - origin.x - turnsAbout.x, point.y - origin.y - turnsAbout.y};
            local = {c * q.x + s * q.y + turnsAbout.x, -s * q.x + c * q.y + turnsAbout.y};
            const VQ::Vec2 at = getPosition();
            local = {local.x - at.x, local.y - at.y};
        }
        const VQ::Vec2 square = getSize();
        if (!(local.x >= 0.0f && local.x < square.x && local.y >= 0.0f && local.y < square.y))
            return false;
        // The picture's rows run from its top; the interface's y from the bottom.
        const auto column = static_cast<uint32_t>(local.x / square.x * float(width));
        const auto row = static_cast<uint32_t>((square.y - local.y) / square.y * float(height));
        return drawn[size_t(std::min(row, height - 1)) * width + std::min(column, width - 1)];
    }

private:
    // Alpha below this is the soft rim of the outline, not the arrow.
    static constexpr uint8_t seeThroughBelow = 64;
    uint32_t width = 0, height = 0;
    std::vector<bool> drawn;
};

} // namespace

// Removes the tooltip it watches when a click ends on it. Holds the tooltip
// weakly, so the tooltip and its listener do not keep each other alive.
class RouteTooltip::ClickListener : public VQ::UIElement::Listener {
public:
    explicit ClickListener(std::weak_ptr<RouteTooltip> watched) : tooltip(std::move(watched)) {}
    void onInputEnded(VQ::UIElement&) override {
        if (auto t = tooltip.lock()) {
            VQ::logMessage(VQ::LogInfo, "RouteTooltip: %s closed by a click.", t->messageId.c_str());
            t->removeFromParent();
        }
    }

private:
    std::weak_ptr<RouteTooltip> tooltip;
};

std::shared_ptr<RouteTooltip> RouteTooltip::create(const std::string& messageId, VQ::Vec3 worldPosition,
                                                   double seconds) {
    auto tooltip = std::make_shared<RouteTooltip>();
    VQ::loadUIFromXML("xml/ui/message_tooltip.xml", tooltip);
    std::weak_ptr<RouteTooltip> weak = tooltip;
    tooltip->cameraListener.listen<CameraMoved>([weak](CameraMoved&) {
        if (auto t = weak.lock())
            t->updatePosition();
    });
    tooltip->worldPosition = worldPosition;
    tooltip->messageId = messageId;
    auto message = tooltip->findDescendantByTag<VQ::Label>("Message");
    showLocalised(*message, messageId);
    if (auto holder = message->getParent())
        holder->layoutChild(message);
    tooltip->setListener(std::make_shared<ClickListener>(weak));
    tooltip->secondsLeft = seconds;
    return tooltip;
}

RouteTooltip::~RouteTooltip() {
    cameraListener.removeAll();
}

void RouteTooltip::layout() {
    VQ::UIElement::layout();
    if (updateMessage())
        VQ::UIElement::layout();
    updatePosition();
}

bool RouteTooltip::updateMessage() {
    auto message = findDescendantByTag<VQ::Label>("Message");
    message->setSize({tooltipWrapWidth, 0.0f});
    const std::string text = screenServices().localise(message->getTextId());
    const VQ::Vec2 measured = message->measureText(text);
    // measureText gives one line's height; a message that wraps needs all of
    // its lines, which its own rule's size holds.
    const float wrappedHeight = std::max(measured.y, sizeByRule(message).y);
    setSize(tooltipSize({measured.x, wrappedHeight}));
    return true;
}

void RouteTooltip::update(double dt) {
    updatePosition();
    if (std::isinf(secondsLeft) || !clockRunning.load())
        return;
    secondsLeft -= dt;
    if (secondsLeft <= 0.0 && getParent()) {
        VQ::logMessage(VQ::LogInfo, "RouteTooltip: %s timed out.", messageId.c_str());
        removeFromParent();
    }
}

void RouteTooltip::updatePosition() {
    VQ::Vec2 s;
    if (!screenServices().worldToScreen(worldPosition, s)) {
        // The view went away: hide rather than stand somewhere unrelated.
        setVisible(false);
        return;
    }
    setVisible(true);
    if (auto holder = getParent()) {
        const VQ::Vec2 origin = holder->getAbsolutePosition();
        s = {s.x - origin.x, s.y - origin.y};
    }
    setPosition(tooltipPosition(s, getSize(), screenServices().screenSize()));
}

std::shared_ptr<RouteWaypointOverlay> RouteWaypointOverlay::create(VQ::Vec3 worldPosition, std::int32_t cellIndex) {
    auto overlay = std::make_shared<RouteWaypointOverlay>();
    overlay->worldPosition = worldPosition;
    overlay->cellIndex = cellIndex;
    overlay->buildIcon();
    return overlay;
}

void RouteWaypointOverlay::buildIcon() {
    auto icon = std::make_shared<ArrowIcon>();
    configureInCode(icon, {{"TAG", "Icon"}, {"FILE", arrowPicture}}, "Image");
    addChild(icon);
    auto rule = std::make_shared<VQ::UILayout>(this);
    rule->noXSize = false;
    rule->noYSize = false;
    rule->hasXSize = true;
    rule->hasYSize = true;
    // Unit sizes: the rule reads sizes of 1 or less as fractions of the span.
    rule->xSize = std::max(icon->getSize().x, 1.001f);
    rule->ySize = std::max(icon->getSize().y, 1.001f);
    setLayout(rule);
    setSize(icon->getSize());
}

void RouteWaypointOverlay::update(double) {
    switch (screenServices().tileSight(cellIndex)) {
    case ScreenServices::TileSight::NoRouteView:
        return;
    case ScreenServices::TileSight::Shown:
        setVisible(false);
        return;
    case ScreenServices::TileSight::Culled:
    case ScreenServices::TileSight::NoTile:
        setVisible(true);
        break;
    }
    VQ::Vec2 s;
    if (!screenServices().worldToScreen(worldPosition, s))
        return;
    const VQ::Vec2 e = clampToScreenEdge(s);
    const VQ::Vec2 own = getSize();
    const VQ::Vec2 at{e.x - own.x / 2.0f, e.y - own.y / 2.0f};
    setPosition(at);
    auto holder = getParent();
    setRotation(waypointArrowAngle(at, holder ? holder->getSize() : VQ::Vec2{0, 0}));
}

VQ::Vec2 RouteWaypointOverlay::clampToScreenEdge(VQ::Vec2 point) {
    auto holder = getParent();
    return Game::clampToScreenEdge(point, holder ? holder->getSize() : VQ::Vec2{0, 0}, getSize());
}

} // namespace Game
