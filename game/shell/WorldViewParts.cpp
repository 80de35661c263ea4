// The world views and the soundscape of the running game.
#include "game/shell/WorldViewParts.h"

#include "engine/app/Engine.h"
#include "game/shell/CityView.h"
#include "game/shell/GameShaders.h"
#include "game/shell/Libraries.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/RouteView.h"
#include "game/shell/SoundScape.h"
#include "game/shell/TrambeoSim.h"
#include "game/sound/SoundLibrary.h"

namespace Game {

// Each lambda looks up the running game object when it is called, not when the services are made.
// A view made before a game exists, or outliving one, therefore gets an empty mesh library or
// shader table, never a stale one.
ViewServices gameViewServices()
{
    return ViewServices::forGame(
        []() -> std::shared_ptr<const MeshNodeLibrary> {
            TrambeoSim* sim = currentSim();
            return sim ? sim->libraries().meshNodes : nullptr;
        },
        []() -> std::shared_ptr<const Shaders> {
            TrambeoSim* sim = currentSim();
            return sim ? sim->shaders() : nullptr;
        });
}

SoundScapeServices gameSoundScapeServices()
{
    SoundScapeServices s;
    // The out-flag reports separately whether a sound library exists at all. With no game object,
    // both the flag and the result are false and empty. With a library but an unknown id, the flag
    // is true and the result is empty.
    s.sound = [](const std::string& id, bool& library) -> std::shared_ptr<SoundDefinition> {
        TrambeoSim* sim = currentSim();
        const std::shared_ptr<SoundLibrary> sounds = sim ? sim->libraries().sounds : nullptr;
        library = sounds != nullptr;
        return sounds ? sounds->getSound(id) : nullptr;
    };
    s.engine = [] { return VQ::Engine::instance().soundEngine; };
    // With no game object, every draw returns 0, so callers keep running but on a fixed value.
    s.random = []() -> uint32_t {
        TrambeoSim* sim = currentSim();
        return sim ? sim->random().next() : 0u;
    };
    s.view = []() -> std::shared_ptr<HexView> {
        TrambeoSim* sim = currentSim();
        return sim ? sim->getView<HexView>() : nullptr;
    };
    s.screen = engineScreenMetrics;
    return s;
}

std::shared_ptr<WorldView> makeGameRouteView()
{
    return makeView<RouteView>(gameViewServices());
}

std::shared_ptr<WorldView> makeGameCityView()
{
    return makeView<CityView>(gameViewServices());
}

std::shared_ptr<ShellSoundScape> makeGameSoundScape()
{
    return std::make_shared<SoundScape>(gameSoundScapeServices());
}

} // namespace Game
