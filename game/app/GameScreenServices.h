// The screen services of the running program: answers from the game object
// (its current space, player, libraries, texts, screen flow and views), the
// engine's graphics and sound engines and the preferences. It belongs to the
// program, which alone knows both the shell and the screens.
#pragma once

#include "game/screens/ScreenServices.h"

namespace Game {

class GameScreenServices : public ScreenServices {
public:
    std::shared_ptr<Route> currentRoute() override;
    Player& player() override;
    const PieceLibrary& pieces() override;
    const RouteLibrary& routes() override;
    void playSound(const std::string& soundId) override;
    std::string localise(const std::string& key) override;
    void popScreen(const std::string& name) override;
    bool worldToScreen(const VQ::Vec3& world, VQ::Vec2& screen) override;
    TileSight tileSight(std::int32_t cellIndex) override;
    VQ::Vec2 screenSize() override;
    void keepRouteClearOf(const VQ::Rect2d& area) override;
    void showNextWaitingScreen() override;
    float systemVolume() override;
    void setSystemVolume(float volume) override;
    std::string productVersion() override;
};

} // namespace Game
