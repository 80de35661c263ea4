/*
 * Answers the screens' questions from the running game object found by currentSim(), and from the
 * engine's graphics and sound engines and the preferences. The player, the libraries, sounds and
 * texts go through sim() and stop the program when no game runs. The other calls do nothing, or
 * return an empty or fallback answer, when the game or the view they need is absent.
 */
#include "game/app/GameScreenServices.h"

#include "engine/app/Engine.h"
#include "engine/audio/SoundEngine.h"
#include "engine/core/FileBlock.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/graphics/GraphicsEngine.h"
#include "engine/graphics/Scene.h"
#include "engine/platform/Platform.h"
#include "game/data/Player.h"
#include "game/shell/Libraries.h"
#include "game/shell/RouteView.h"
#include "game/shell/TrambeoSim.h"
#include "game/sound/SoundDefinition.h"
#include "game/sound/SoundLibrary.h"
#include "game/world/Route.h"

namespace Game {

namespace {

// Fatal when no game object exists; every service that cannot give a sensible empty answer comes
// through here.
TrambeoSim& sim() {
    TrambeoSim* s = currentSim();
    if (!s)
        VQ::fatalError("GameScreenServices: no game is running.");
    return *s;
}

} // namespace

// Null both when no game runs and when the current space is not a Route, since the dynamic cast
// fails.
std::shared_ptr<Route> GameScreenServices::currentRoute() {
    TrambeoSim* s = currentSim();
    return s ? std::dynamic_pointer_cast<Route>(s->currentSpace()) : nullptr;
}

// Progress not yet loaded is fatal rather than an empty player, so no screen ever edits a
// throwaway profile.
Player& GameScreenServices::player() {
    auto p = sim().player();
    if (!p)
        VQ::fatalError("GameScreenServices: the player's progress is not loaded.");
    return *p;
}

const PieceLibrary& GameScreenServices::pieces() {
    return sim().libraries().getPieces();
}

const RouteLibrary& GameScreenServices::routes() {
    return sim().libraries().getRoutes();
}

void GameScreenServices::playSound(const std::string& soundId) {
    if (auto sound = sim().libraries().getSounds().getSound(soundId))
        sound->play(false);
}

std::string GameScreenServices::localise(const std::string& key) {
    return sim().localise(key);
}

void GameScreenServices::popScreen(const std::string& name) {
    if (TrambeoSim* s = currentSim())
        if (TSViewManager* flow = s->screenFlow())
            flow->screens().pop(name);
}

// Leaves screen untouched and returns false when there is no game or no HexView.
bool GameScreenServices::worldToScreen(const VQ::Vec3& world, VQ::Vec2& screen) {
    if (TrambeoSim* s = currentSim()) {
        if (auto view = s->getView<HexView>()) {
            screen = view->worldToScreen(world);
            return true;
        }
    }
    return false;
}

// NoRouteView is returned when there is no game as well as when the route view is missing.
ScreenServices::TileSight GameScreenServices::tileSight(std::int32_t cellIndex) {
    if (TrambeoSim* s = currentSim()) {
        if (auto view = s->getView<RouteView>()) {
            // The tile nodes are keyed by their cell index; the flag is the
            // view's last draw's.
            const VQ::Scene::Node* tile = view->findTileNode(cellIndex);
            if (!tile)
                return TileSight::NoTile;
            return tile->culled ? TileSight::Culled : TileSight::Shown;
        }
    }
    return TileSight::NoRouteView;
}

VQ::Vec2 GameScreenServices::screenSize() {
    VQ::GraphicsEngine* graphics = VQ::Engine::instance().graphicsEngine.get();
    if (!graphics)
        return {0.0f, 0.0f};
    // A display scale of zero or less counts as 1; for example, 2560x1440 pixels at scale 2 gives
    // 1280x720.
    const float scale = graphics->getDisplayScale() > 0.0f ? graphics->getDisplayScale() : 1.0f;
    return {float(graphics->getPixelWidth()) / scale, float(graphics->getPixelHeight()) / scale};
}

void GameScreenServices::keepRouteClearOf(const VQ::Rect2d& area) {
    if (TrambeoSim* s = currentSim()) {
        if (auto view = s->getView<RouteView>())
            view->keepClearOf(area);
    }
}

void GameScreenServices::showNextWaitingScreen() {
    if (TrambeoSim* s = currentSim())
        if (TSViewManager* flow = s->screenFlow())
            flow->showNextWaitingScreen();
}

// A saved preference wins; otherwise the sound engine's current volume, or 1 without a sound
// engine.
float GameScreenServices::systemVolume() {
    auto& sound = VQ::Engine::instance().soundEngine;
    return VQ::getFloatPreference("SystemVolume", sound ? sound->getSystemVolume() : 1.0f);
}

// Saved as a preference first, so the choice holds even when no sound engine is running.
void GameScreenServices::setSystemVolume(float volume) {
    VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", volume));
    if (auto& sound = VQ::Engine::instance().soundEngine)
        sound->setSystemVolume(volume);
}

std::string GameScreenServices::productVersion() {
    return VQ::getProductVersion();
}

} // namespace Game
