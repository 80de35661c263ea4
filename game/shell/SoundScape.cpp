// The soundscape: world sounds, ambient emitters, fades.
#include "game/shell/SoundScape.h"

#include "engine/audio/SoundEngine.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/shell/HexView.h"
#include "game/sound/SoundDefinition.h"
#include "game/world/HexGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Game {
namespace {

// Used to mark "no point": a listener or distance at infinity gives a hearing factor of 0.
constexpr float Infinity = std::numeric_limits<float>::infinity();

float squaredDistance(const VQ::Vec3& a, const VQ::Vec3& b)
{
    const VQ::Vec3 d = a - b;
    return d.dot(d);
}

// With no cells the result is infinity, so the factor is 0 and nothing is heard.
float nearestSquared(const std::vector<VQ::Vec3>& cells, const VQ::Vec3& point)
{
    float best = Infinity;
    for (const VQ::Vec3& c : cells)
        best = std::min(best, squaredDistance(c, point));
    return best;
}

} // namespace

// Falls off linearly from 1 at distance 0 to 0 at the hearing radius. At half the squared radius
// it gives 0.5. At or beyond the radius, or for infinity, it gives 0.
float hearingFactor(float distanceSquared)
{
    if (distanceSquared < SoundScape::HearingRadiusSquared)
        return (SoundScape::HearingRadiusSquared - distanceSquared) / SoundScape::HearingRadiusSquared;
    return 0.0f;
}

SoundScape::SoundScape(SoundScapeServices scapeServices)
    : services(std::move(scapeServices)), ownerId(VQ::takeObjectId())
{
}

SoundScape::~SoundScape()
{
    removeHandlers();
}

void SoundScape::removeHandlers()
{
    // All three listener lists of both events are cleared, whichever ones were used to register.
    VQ::ThreadEventListeners<PlayWorldSound>::immediateListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<PlayWorldSound>::tickListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<PlayWorldSound>::drawListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<StopWorldSound>::immediateListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<StopWorldSound>::tickListeners.removeListener(ownerId);
    VQ::ThreadEventListeners<StopWorldSound>::drawListeners.removeListener(ownerId);
}

void SoundScape::registerHandlers()
{
    // The listeners hold the scape weakly, so an event that comes after the scape is gone is
    // ignored. This needs the scape to be owned by a shared_ptr.
    std::weak_ptr<SoundScape> weak = weak_from_this();
    VQ::ThreadEventListeners<PlayWorldSound>::addImmediateListener(ownerId, [weak](PlayWorldSound& e) {
        if (auto self = weak.lock())
            self->onPlayWorldSound(e);
    });
    VQ::ThreadEventListeners<StopWorldSound>::addImmediateListener(ownerId, [weak](StopWorldSound& e) {
        if (auto self = weak.lock())
            self->onStopWorldSound(e);
    });
}

void SoundScape::startFade(double seconds, bool fadeIn)
{
    std::lock_guard<std::mutex> lock(fadeMutex);
    // Remaining and duration start equal, so update's ratio runs from 1 down to 0. A length of 0
    // or less means no fade runs.
    fadeRemaining = seconds;
    fadeDuration = seconds;
    fadingIn = fadeIn;
}

void SoundScape::startFadingIn(double seconds)
{
    startFade(seconds, true);
}

float SoundScape::getVolume() const
{
    std::lock_guard<std::mutex> lock(fadeMutex);
    return volume;
}

size_t SoundScape::worldSoundCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return worldSounds.size();
}

size_t SoundScape::ambientSoundCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return ambientSounds.size();
}

int32_t SoundScape::ambientSoundId(const std::string& ambientId) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = ambientSounds.find(ambientId);
    return found == ambientSounds.end() ? VQ::SoundEngine::NoSound : found->second.engineId;
}

int32_t SoundScape::worldSoundId(int32_t emitterId) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = worldSounds.find(emitterId);
    return found == worldSounds.end() ? VQ::SoundEngine::NoSound : found->second.engineId;
}

void SoundScape::addAmbient(const RouteAmbient& ambient, const HexGrid& grid)
{
    Emitter emitter;
    emitter.record = ambient;
    emitter.timer = ambient.initial;
    for (const HexCoord& c : ambient.cells)
        emitter.cells.push_back(HexGrid::coordToPoint(c, grid.orientation()));
    std::lock_guard<std::mutex> lock(mutex);
    emitters[ambient.id] = std::move(emitter);
}

std::shared_ptr<SoundDefinition> SoundScape::definitionLocked(const std::string& id)
{
    bool library = false;
    // The service reports through library whether the sound library exists. Without a service,
    // library stays false and the call is fatal.
    std::shared_ptr<SoundDefinition> definition = services.sound ? services.sound(id, library) : nullptr;
    if (!library)
        VQ::fatalError("Attempting to get sounds library before initialisation.");
    return definition;
}

bool SoundScape::liveLocked(int32_t engineId)
{
    // False when there is no engine, so resume plays the sound again.
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    return engine && engine->hasSound(engineId);
}

void SoundScape::setEngineVolume(int32_t engineId, float value)
{
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    if (engine)
        engine->setVolume(engineId, value);
}

float SoundScape::nextUnit()
{
    const uint32_t r = services.random ? services.random() : 0u;
    // Maps the 32-bit draw onto [0, 1]. Float rounding can give exactly 1. With no random service
    // it always gives 0.
    return static_cast<float>(r) / 4294967295.0f;
}

void SoundScape::onPlayWorldSound(const PlayWorldSound& event)
{
    std::lock_guard<std::mutex> lock(mutex);
    // New sounds are refused once MaxWorldSounds play, and so is a second sound for an emitter
    // that is already sounding.
    if (worldSounds.size() >= MaxWorldSounds || worldSounds.count(event.emitterId) != 0)
        return;
    std::shared_ptr<SoundDefinition> definition = definitionLocked(event.soundId);
    if (!definition)
        return;
    WorldSound sound;
    sound.soundId = event.soundId;
    sound.engineId = definition->play(event.loop);
    // A looping sound is marked to restart; pause keeps only these, and resume plays them again.
    sound.restart = event.loop;
    // A sound counts as on screen until update places it; one at infinity is never placed and
    // keeps this value.
    sound.onScreen = 1.0f;
    sound.position = event.position;
    worldSounds[event.emitterId] = sound;
}

void SoundScape::onStopWorldSound(const StopWorldSound& event)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = worldSounds.find(event.emitterId);
    if (found == worldSounds.end())
        return;
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    if (engine)
        engine->stop(found->second.engineId);
    worldSounds.erase(found);
}

VQ::Vec3 SoundScape::listenerPoint() const
{
    const VQ::Vec3 none{Infinity, Infinity, Infinity};
    std::shared_ptr<HexView> view = services.view ? services.view() : nullptr;
    if (!view || !view->getCamera() || !services.screen)
        return none;
    const ScreenMetrics m = services.screen();
    if (m.width == 0 || m.height == 0)
        return none;
    // Casts a ray through the middle of the screen and meets it with the z = 0 plane.
    const VQ::Ray ray = view->getCamera()->screenPointToRay(static_cast<int32_t>(m.width * 0.5f),
                                                            static_cast<int32_t>(m.height * 0.5f));
    if (std::fabs(ray.direction.z) <= 0.00001f)
        return none;
    // For example, origin z 10 and direction z -0.5 give t 20. A negative t (plane behind the
    // camera) or NaN gives no point.
    const float t = ray.origin.z / -ray.direction.z;
    if (!(t >= 0.0f))
        return none;
    return ray.origin + ray.direction * t;
}

void SoundScape::update(double dt)
{
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    std::shared_ptr<HexView> view = services.view ? services.view() : nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Sounds that the engine no longer has (finished or stopped) are dropped first. Without an
        // engine every entry is dropped.
        for (auto it = worldSounds.begin(); it != worldSounds.end();)
            it = (engine && engine->hasSound(it->second.engineId)) ? std::next(it) : worldSounds.erase(it);
        for (auto it = ambientSounds.begin(); it != ambientSounds.end();)
            it = (engine && engine->hasSound(it->second.engineId)) ? std::next(it) : ambientSounds.erase(it);

        const ScreenMetrics m = services.screen ? services.screen() : ScreenMetrics{};
        // Screen coordinates are divided by the scale, so the on-screen test compares against the
        // unscaled size.
        const float scale = m.scale > 0.0f ? m.scale : 1.0f;
        const float w = static_cast<float>(m.width) / scale;
        const float h = static_cast<float>(m.height) / scale;
        if (view) {
            for (auto& [id, sound] : worldSounds) {
                (void)id;
                if (sound.position.x == Infinity)
                    continue;
                const VQ::Vec2 s = view->worldToScreen(sound.position);
                // A world sound off screen is set to volume 0 below, but it keeps playing.
                sound.onScreen = (s.x >= 0.0f && s.x <= w && s.y >= 0.0f && s.y <= h) ? 1.0f : 0.0f;
            }
        }
    }

    // The fade: its fields change together, under their own lock.
    bool apply = true;
    bool pauseAll = false;
    bool ambientsToo = true;
    float current = 0.0f;
    {
        std::lock_guard<std::mutex> lock(fadeMutex);
        // With no fade running, ambient volumes are left to the emitter rules, which already apply
        // the current volume.
        if (fadeRemaining <= 0.0) {
            ambientsToo = false;
        } else {
            fadeRemaining -= dt;
            // For example, a 2 s fade-in after 0.5 s has 1.5 left: t is 0.75 and the volume is
            // 0.25. At the end, a fade-in sets 1; a fade-out keeps its last volume, sets nothing
            // and pauses every sound.
            if (fadeRemaining <= 0.0) {
                if (fadingIn) {
                    volume = 1.0f;
                } else {
                    apply = false;
                    pauseAll = true;
                }
            } else {
                const float t = static_cast<float>(fadeRemaining / fadeDuration);
                volume = fadingIn ? 1.0f - t : t;
            }
        }
        current = volume;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (apply && engine) {
            for (const auto& [id, sound] : worldSounds) {
                (void)id;
                engine->setVolume(sound.engineId, current * sound.onScreen);
            }
            if (ambientsToo)
                for (const auto& [id, sound] : ambientSounds) {
                    (void)id;
                    engine->setVolume(sound.engineId, current * sound.level);
                }
        }
        if (pauseAll && engine) {
            for (const auto& [id, sound] : worldSounds) {
                (void)id;
                engine->pause(sound.engineId);
            }
            for (const auto& [id, sound] : ambientSounds) {
                (void)id;
                engine->pause(sound.engineId);
            }
        }
    }

    const VQ::Vec3 listener = listenerPoint();
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [id, emitter] : emitters) {
        // Timers run down even for disabled emitters and for those whose sound is still playing.
        emitter.timer -= dt;
        if (emitter.disabled || emitter.cells.empty())
            continue; // nothing to place it on: an ambient without cells is silent
        // A replay of 0 selects the looping rule; any other value selects the repeating rule.
        if (emitter.record.replay == 0.0)
            loopingRuleLocked(id, emitter, listener, current);
        else
            repeatingRuleLocked(id, emitter, listener, current);
    }
}

void SoundScape::loopingRuleLocked(const std::string& id, Emitter& emitter, const VQ::Vec3& listener, float current)
{
    const float f = hearingFactor(nearestSquared(emitter.cells, listener));
    auto found = ambientSounds.find(id);
    // Out of hearing, a playing loop is stopped and forgotten; it starts again when the listener
    // comes back in range.
    if (f == 0.0f) {
        if (found != ambientSounds.end()) {
            std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
            if (engine)
                engine->stop(found->second.engineId);
            ambientSounds.erase(found);
        }
        return;
    }
    if (found != ambientSounds.end()) {
        found->second.level = f * found->second.baseVolume;
        setEngineVolume(found->second.engineId, found->second.level * current);
        return;
    }
    // A new loop starts only while the world and ambient sounds together number no more than
    // MaxSoundsForAmbient.
    if (worldSounds.size() + ambientSounds.size() > MaxSoundsForAmbient)
        return;
    startAmbientLocked(id, emitter, true, f, {}, current);
}

void SoundScape::repeatingRuleLocked(const std::string& id, Emitter& emitter, const VQ::Vec3& listener,
                                     float current)
{
    auto found = ambientSounds.find(id);
    if (found != ambientSounds.end()) {
        AmbientSound& sound = found->second;
        // While a one-shot plays, its level follows the listener: by the nearest cell, or by the
        // cell where it started.
        const float d2 = emitter.record.playNearest ? nearestSquared(emitter.cells, listener)
                                                    : squaredDistance(listener, sound.position);
        sound.level = hearingFactor(d2) * sound.baseVolume;
        setEngineVolume(sound.engineId, sound.level * current);
        return;
    }
    if (emitter.timer > 0.0)
        return;
    // The next turn waits replay plus a random part of range: replay 5, range 3 and a draw of 0.5
    // give 6.5 s. The timer is reset before the cap check, so a refused turn waits a full
    // interval.
    emitter.timer = static_cast<double>(nextUnit() * static_cast<float>(emitter.record.range)) + emitter.record.replay;
    if (worldSounds.size() + ambientSounds.size() > MaxSoundsForAmbient)
        return;
    float f = 0.0f;
    VQ::Vec3 position;
    if (emitter.record.playNearest) {
        f = hearingFactor(nearestSquared(emitter.cells, listener));
    } else {
        // A draw of exactly 1 would index one past the last cell.
        const size_t count = emitter.cells.size();
        // For example, 4 cells and a draw of 0.6 pick index 2.
        const size_t index = std::min(static_cast<size_t>(static_cast<float>(count) * nextUnit()), count - 1);
        position = emitter.cells[index];
        f = hearingFactor(squaredDistance(listener, position));
    }
    startAmbientLocked(id, emitter, false, f, position, current);
}

void SoundScape::startAmbientLocked(const std::string& id, Emitter& emitter, bool loop, float factor,
                                    const VQ::Vec3& position, float current)
{
    std::shared_ptr<SoundDefinition> definition = definitionLocked(emitter.record.soundId);
    if (!definition) {
        VQ::logMessage(3, "SoundScape: ambient '%s' names the sound '%s', which the sound library lacks; it stays silent",
                       id.c_str(), emitter.record.soundId.c_str());
        // The emitter is skipped from now on, until shutdown clears the emitters.
        emitter.disabled = true;
        return;
    }
    AmbientSound sound;
    sound.engineId = definition->play(loop);
    sound.baseVolume = definition->getVolume();
    sound.level = factor * sound.baseVolume;
    sound.position = position;
    // The engine volume is the distance level times the current fade volume, the same product that
    // update and the rules apply.
    setEngineVolume(sound.engineId, sound.level * current);
    ambientSounds[id] = sound;
}

void SoundScape::pause()
{
    {
        std::lock_guard<std::mutex> lock(fadeMutex);
        // With the volume at 0, sounds that the rules start while paused stay silent until resume
        // fades in.
        volume = 0.0f;
    }
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = worldSounds.begin(); it != worldSounds.end();) {
        if (engine)
            engine->stop(it->second.engineId);
        // Looping world sounds keep their entries so that resume can play them again; one-shots
        // are forgotten.
        it = it->second.restart ? std::next(it) : worldSounds.erase(it);
    }
    for (auto it = ambientSounds.begin(); it != ambientSounds.end();) {
        if (engine)
            engine->stop(it->second.engineId);
        auto emitter = emitters.find(it->first);
        // Only ambients of looping emitters (replay 0) are kept; repeating ones start again on
        // their own timers.
        const bool looping = emitter != emitters.end() && emitter->second.record.replay == 0.0;
        it = looping ? std::next(it) : ambientSounds.erase(it);
    }
}

void SoundScape::resume()
{
    float current = 0.0f;
    {
        std::lock_guard<std::mutex> lock(fadeMutex);
        // Resume always fades in over 0.8 s from the current volume, which is 0 after pause.
        fadingIn = true;
        fadeDuration = 0.8;
        fadeRemaining = 0.8;
        // Restarted sounds take this starting volume; update raises it as the fade goes on.
        current = volume;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& [id, sound] : worldSounds) {
        (void)id;
        if (liveLocked(sound.engineId))
            continue;
        std::shared_ptr<SoundDefinition> definition = definitionLocked(sound.soundId);
        if (!definition)
            continue;
        // Every sound kept is played again as a loop.
        sound.engineId = definition->play(true);
        setEngineVolume(sound.engineId, current);
    }
    for (auto& [id, sound] : ambientSounds) {
        if (liveLocked(sound.engineId))
            continue;
        auto emitter = emitters.find(id);
        if (emitter == emitters.end())
            continue; // pause kept only the ambients that have an emitter
        std::shared_ptr<SoundDefinition> definition = definitionLocked(emitter->second.record.soundId);
        if (!definition)
            continue;
        sound.engineId = definition->play(true);
        setEngineVolume(sound.engineId, current * sound.level);
    }
}

void SoundScape::shutdown()
{
    // Listeners are removed first, so no world sound event can add a sound after the clear.
    removeHandlers();
    std::shared_ptr<VQ::SoundEngine> engine = services.engine ? services.engine() : nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // With no emitters left, update places no more ambients; registerHandlers must be called again
    // before world sound events are heard.
    emitters.clear();
    if (engine) {
        for (const auto& [id, sound] : worldSounds) {
            (void)id;
            engine->stop(sound.engineId);
        }
        for (const auto& [id, sound] : ambientSounds) {
            (void)id;
            engine->stop(sound.engineId);
        }
    }
    worldSounds.clear();
    ambientSounds.clear();
}

} // namespace Game
