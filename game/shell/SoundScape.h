// The sounds of a route's world: world sounds that the rules start at a place
// (silent while the place is off screen) and ambient sounds tied to groups of
// cells, whose loudness falls with the squared distance between the nearest
// cell and the ground point at the centre of the screen. It fades everything
// in at the start of a route and after a pause, and starts few sounds at once.
// Threads: update on the tick thread, the event handlers on the triggering
// (tick) thread, pause and resume on the main thread, the fade start on the
// draw thread. `mutex` guards the three maps, `fadeMutex` the fade and volume.
#pragma once

#include "engine/core/Maths.h"
#include "game/data/RouteRecords.h"
#include "game/shell/GridCamera.h"
#include "game/shell/ScreenFlowParts.h"
#include "game/world/WorldPorts.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VQ {
class SoundEngine;
}

namespace Game {

class HexView;
class SoundDefinition;
struct PlayWorldSound;
struct StopWorldSound;

// Where the soundscape finds its services. Any thread.
struct SoundScapeServices {
    // A sound of the sound library; `library` false means the library is not
    // made yet (fatal), an empty definition that the id is unknown.
    std::function<std::shared_ptr<SoundDefinition>(const std::string& id, bool& library)> sound;
    std::function<std::shared_ptr<VQ::SoundEngine>()> engine;
    // The game's random generator's next value.
    std::function<uint32_t()> random;
    // The current hex view (its camera places the sounds); may be empty.
    std::function<std::shared_ptr<HexView>()> view;
    ScreenMetricsSource screen;
};

class SoundScape : public ShellSoundScape, public std::enable_shared_from_this<SoundScape> {
public:
    static constexpr size_t MaxWorldSounds = 5;
    static constexpr size_t MaxSoundsForAmbient = 5;
    static constexpr float HearingRadiusSquared = 25.0f;

    explicit SoundScape(SoundScapeServices services);
    // Unregisters the handlers, so a soundscape dropped without shutdown is
    // never called again.
    ~SoundScape() override;

    // One emitter per ambient of the layout (the route's set-up, before play).
    void addAmbient(const RouteAmbient& ambient, const HexGrid& grid) override;
    // Registers the two event handlers in the immediate sets; they hold the
    // soundscape weakly. Call through a shared pointer. Any thread.
    void registerHandlers() override;
    // Starts a fade: in from 0 to 1 or out from 1 to 0. Any thread.
    void startFade(double seconds, bool fadeIn);
    // The route starts: fade in over `seconds`. Any thread.
    void startFadingIn(double seconds) override;

    // Tick thread.
    void update(double dt) override;
    // The handlers; run inside the trigger on the triggering thread.
    void onPlayWorldSound(const PlayWorldSound& event);
    void onStopWorldSound(const StopWorldSound& event);
    // Main thread.
    void pause() override;
    void resume() override;
    // The route ended: handlers removed, every sound stopped. Any thread.
    void shutdown() override;

    // Any thread (tests and the HUD's settings).
    float getVolume() const;
    size_t worldSoundCount() const;
    size_t ambientSoundCount() const;
    // The engine id of the ambient's live sound, NoSound without one.
    int32_t ambientSoundId(const std::string& ambientId) const;
    int32_t worldSoundId(int32_t emitterId) const;
    // The ground point the ambients are heard from (+infinity when the centre
    // ray misses the ground or there is no view). Any thread.
    VQ::Vec3 listenerPoint() const;

    struct WorldSound {
        std::string soundId;
        int32_t engineId = 0;
        bool restart = false;
        float onScreen = 1.0f;
        VQ::Vec3 position;
    };
    struct AmbientSound {
        int32_t engineId = 0;
        float baseVolume = 1.0f;
        float level = 0.0f;
        VQ::Vec3 position;
    };
    struct Emitter {
        RouteAmbient record;
        std::vector<VQ::Vec3> cells;
        double timer = 0.0;
        // Its sound is missing from the library: it never plays.
        bool disabled = false;
    };

private:
    std::shared_ptr<SoundDefinition> definitionLocked(const std::string& id);
    bool liveLocked(int32_t engineId);
    void setEngineVolume(int32_t engineId, float value);
    void loopingRuleLocked(const std::string& id, Emitter& emitter, const VQ::Vec3& listener, float volume);
    void repeatingRuleLocked(const std::string& id, Emitter& emitter, const VQ::Vec3& listener, float volume);
    // Starts an emitter's sound at the hearing factor, or disables an emitter
    // whose sound the library lacks (with one warning). Mutex held.
    void startAmbientLocked(const std::string& id, Emitter& emitter, bool loop, float factor, const VQ::Vec3& position,
                            float volume);
    float nextUnit();
    void removeHandlers();

    SoundScapeServices services;
    const uint64_t ownerId;
    mutable std::mutex mutex;
    std::map<int32_t, WorldSound> worldSounds;        // guarded by mutex
    std::map<std::string, AmbientSound> ambientSounds; // guarded by mutex
    std::map<std::string, Emitter> emitters;          // guarded by mutex

    mutable std::mutex fadeMutex;
    double fadeRemaining = 0.0; // guarded by fadeMutex
    double fadeDuration = 0.5;  // guarded by fadeMutex
    float volume = 0.0f;        // guarded by fadeMutex
    bool fadingIn = false;      // guarded by fadeMutex
};

// The distance factor of a squared distance: (25 - d2) / 25 inside the
// hearing radius, else 0.
float hearingFactor(float distanceSquared);

} // namespace Game
