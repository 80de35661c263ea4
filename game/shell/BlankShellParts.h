// Stand-ins the program runs with where the real views, screens and
// soundscape are not built yet: views that show nothing and take no time to
// appear or go, screens that are only a name on the stack, a stack that keeps
// them in order. The rules run behind them exactly as behind the real ones.
#pragma once

#include "game/shell/ScreenFlowParts.h"

#include <mutex>
#include <string>
#include <vector>

namespace Game {

// A view that draws nothing; every operation of the rules is accepted and
// dropped.
class BlankRouteView : public WorldView, public RouteViewPort {
public:
    void update(double) override {}
    void draw() override {}
    void handleInput(VQ::Input&) override {}
    void hide() override {}
    void show() override {}
    double getTransitionTimer() const override { return 0.0; }
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void flushQueuedWork() override {}

    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2&) override { return std::nullopt; }
    void setLight(const VQ::Vec3&, const RGBA&) override {}
    void buildRoute(const std::vector<std::vector<std::shared_ptr<HexCell>>>&,
                    const std::shared_ptr<HexGrid>&) override
    {
    }
    void setCameraSpeed(float, float) override {}
    void jumpCameraTo(const VQ::Vec3&) override {}
    void moveCameraTo(const VQ::Vec3&) override {}
    void queueSwitchToPlayCamera() override {}
    void playIntroCutscene(const std::vector<CutscenePoint>&) override {}
    void queueKeepPieceOnScreen(const VQ::Vec3&) override {}
    void setTileMesh(int32_t, const std::string&) override {}
    void playTileAnimation(int32_t, const std::string&, const std::string&, bool) override {}
    void addPieceNode(uint64_t) override {}
    void setPieceMesh(uint64_t, const PieceStateDefinition&) override {}
    void setPieceTransform(uint64_t, const VQ::Vec3&, const VQ::Quaternion&) override {}
    void playPieceAnimation(uint64_t, const std::string&, const std::string&, bool) override {}
    void removePiece(uint64_t) override {}
    void showExitOverlay(int32_t) override {}
    void showStepsRemainingOverlay(int32_t, bool) override {}
    void removeOverlay(int32_t) override {}
    void clearOverlays() override {}
    void clearTemporaryOverlays() override {}
    void clearMovementOverlay() override {}
    void showMovementOverlay(const std::vector<MovementOverlayEntry>&) override {}
};

class BlankCityView : public WorldView, public CityViewPort {
public:
    void update(double) override {}
    void draw() override {}
    void handleInput(VQ::Input&) override {}
    void hide() override {}
    void show() override {}
    double getTransitionTimer() const override { return 0.0; }
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void flushQueuedWork() override {}

    std::optional<VQ::Ray> screenPointToRay(const VQ::Vec2&) override { return std::nullopt; }
    void setLight(const VQ::Vec3&, const RGBA&) override {}
    void resetCamera() override {}
    void addTileNode(const std::string&, const VQ::Vec3&, uint32_t) override {}
    void removeTileNode(uint32_t, double) override {}
    void animateTile(uint32_t, const VQ::Vec3&, const std::vector<int32_t>&) override {}
    void setTileMarker(uint32_t, const std::string&) override {}
    void moveCameraTo(const VQ::Vec3&) override {}
};

// A screen that is only its name.
class NamedScreen : public ShellScreen {
public:
    explicit NamedScreen(std::string name) : name_(std::move(name)) {}
    std::string screenName() const override { return name_; }

private:
    std::string name_;
};

// The screens in push order, top last. Any thread; takes its mutex.
class ListScreenStack : public ScreenStack {
public:
    void push(std::shared_ptr<ShellScreen> screen) override;
    void pop(const std::string& screenName) override;
    void clear() override;
    void update(double) override {}
    void draw() override {}
    void invalidateGraphics() override {}
    void restoreGraphics() override {}
    void handleInput(VQ::Input&) override {}

    // The names, bottom first.
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ShellScreen>> screens_; // guarded by mutex_
};

// Blank views, named screens, no soundscape. Every screen it makes is
// logged, so a run shows the flow it went through.
class BlankShellFactory : public ShellFactory {
public:
    std::shared_ptr<WorldView> makeRouteView() override;
    std::shared_ptr<WorldView> makeCityView() override;
    std::shared_ptr<ShellSoundScape> makeSoundScape() override { return nullptr; }
    std::shared_ptr<ShellScreen> makeHUD() override;
    std::shared_ptr<ShellScreen> makeMapScreen() override;
    std::shared_ptr<ShellScreen> makeLoadingScreen() override;
    std::shared_ptr<ShellScreen> makeConfirmation(const ShowConfirmation& event) override;
    std::shared_ptr<ShellScreen> makeMessage(const std::string& message, double displaySeconds) override;
    std::shared_ptr<ShellScreen> makeLevelComplete(const ShowLevelCompleteScreen& event) override;
    std::shared_ptr<ShellScreen> makeStoryComplete(const ShowStoryComplete& event) override;
    std::shared_ptr<ShellScreen> makeCollectedItem(const std::string& itemId,
                                                   std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbilityUnlocked(const std::string& ability,
                                                     std::shared_ptr<PlayerPauseLock> pauseLock) override;
    std::shared_ptr<ShellScreen> makeAbout() override;
    std::shared_ptr<ShellScreen> makeScreenSettings() override;
};

} // namespace Game
