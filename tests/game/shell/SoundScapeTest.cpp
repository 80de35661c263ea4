// The soundscape's choices on a fake sound engine with a fixed-seed generator:
// fades, world sounds on and off screen and their limit, ambient loudness by
// distance, the repeat timer, pause and resume, and the faults it survives
// (a random draw of exactly 1, an ambient without cells, a missing sound).
#include "ViewTestSupport.h"

#include "engine/audio/SoundEngine.h"
#include "engine/core/ThreadEventListeners.h"
#include "game/data/GameEvents.h"
#include "game/world/HexGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ViewTest::SoundScapeRig;

// An infinite position stands for a sound with no place; the off-screen test expects such a sound
// to be heard at full volume.
constexpr float Inf = std::numeric_limits<float>::infinity();
// 0.02 s, fifty ticks a second; every fade and interval below is counted in these steps.
constexpr double Tick = 1.0 / 50.0;

Game::PlayWorldSound worldSound(int32_t emitter, const std::string& id, VQ::Vec3 position, bool loop = false)
{
    Game::PlayWorldSound e;
    e.emitterId = emitter;
    e.soundId = id;
    e.loop = loop;
    e.position = position;
    return e;
}

// With replay and range left at 0 the tests use the ambient as a looping one; those given a replay
// are the repeating ones.
Game::RouteAmbient ambient(const std::string& id, const std::string& sound, std::vector<Game::HexCoord> cells,
                           double replay = 0.0, double range = 0.0, bool nearest = false)
{
    Game::RouteAmbient a;
    a.id = id;
    a.soundId = sound;
    a.cells = std::move(cells);
    a.replay = replay;
    a.range = range;
    a.playNearest = nearest;
    return a;
}

TEST(SoundScapeTest, TheRouteStartFadeRisesEachTickAndEndsAtExactlyOne)
{
    SoundScapeRig rig;
    // A fade in of 1.5 s takes 75 ticks of 0.02 s, and the volume starts at 0 as the fade starts.
    rig.scape->startFade(1.5, true);
    float previous = rig.scape->getVolume();
    EXPECT_EQ(previous, 0.0f);
    for (int tick = 1; tick <= 75; ++tick) {
        rig.scape->update(Tick);
        const float v = rig.scape->getVolume();
        // The last tick is left out of the step check because the fade snaps to exactly 1 there
        // rather than adding one more step.
        if (tick < 75) {
            // 1 - remaining / 1.5: up by 0.02 / 1.5 = 0.01333 a tick.
            EXPECT_NEAR(v - previous, Tick / 1.5, 1e-4) << tick;
            EXPECT_NEAR(v, tick * Tick / 1.5, 1e-4) << tick;
        }
        previous = v;
    }
    EXPECT_EQ(rig.scape->getVolume(), 1.0f) << "exactly 1 from the tick the fade ends on";
}

TEST(SoundScapeTest, AFadeOutPausesEverySound)
{
    SoundScapeRig rig;
    rig.addSound("horn");
    // A 0.1 s fade in followed by a 0.2 s update overshoots the fade, so the volume is 1 before
    // the horn starts.
    rig.scape->startFade(0.1, true);
    rig.scape->update(0.2);
    rig.scape->onPlayWorldSound(worldSound(1, "horn", {0, 0, 0}));
    rig.scape->startFade(0.5, false);
    // Halfway through the 0.5 s fade out both the soundscape volume and the playing sound's volume
    // are 0.5; the next 0.25 s ends the fade, and the sound's last call is a pause.
    rig.scape->update(0.25);
    EXPECT_NEAR(rig.scape->getVolume(), 0.5f, 1e-5);
    auto log = rig.effect(rig.scape->worldSoundId(1));
    ASSERT_TRUE(log);
    EXPECT_NEAR(log->volume, 0.5f, 1e-5);
    rig.scape->update(0.25);
    EXPECT_EQ(log->calls.back(), "pause");
}

TEST(SoundScapeTest, AWorldSoundIsSilentWhileItsPlaceIsOffScreen)
{
    SoundScapeRig rig;
    rig.addSound("bell");
    rig.scape->startFade(0.02, true);
    rig.scape->update(Tick); // volume 1
    struct Case {
        VQ::Vec3 position;
        float expected;
    };
    // The camera looks straight down at the origin from 4 units: the screen
    // spans 4 tan(52.5) = 5.2 units either side on x, 3.9 on y.
    const Case cases[] = {
        {{0, 0, 0}, 1.0f},
        {{5.0f, 0, 0}, 1.0f},
        {{5.4f, 0, 0}, 0.0f},
        {{0, 4.0f, 0}, 0.0f},
        {{Inf, Inf, Inf}, 1.0f}, // no place: always heard
    };
    // Each case gets a fresh emitter, and its sound is stopped and reaped before the next, so the
    // cases don't share a sound.
    int32_t emitter = 10;
    for (const Case& c : cases) {
        rig.scape->onPlayWorldSound(worldSound(emitter, "bell", c.position));
        rig.scape->update(Tick);
        auto log = rig.effect(rig.scape->worldSoundId(emitter));
        ASSERT_TRUE(log) << emitter;
        EXPECT_EQ(log->volume, c.expected) << c.position.x << ", " << c.position.y;
        rig.scape->onStopWorldSound(Game::StopWorldSound{emitter});
        // An update of 0 s lets the fake engine reap the stopped sound without moving time on.
        rig.engine->update(0.0);
        ++emitter;
    }
}

TEST(SoundScapeTest, ASoundComesBackWhenTheCameraReturns)
{
    SoundScapeRig rig;
    rig.addSound("bell");
    rig.scape->startFade(0.02, true);
    rig.scape->update(Tick);
    rig.scape->onPlayWorldSound(worldSound(1, "bell", {0, 0, 0}));
    auto log = rig.effect(rig.scape->worldSoundId(1));
    // With the camera 20 units along x, the origin is far outside the 5.2 units the screen spans
    // either side.
    rig.play->jumpTo({20.0f, 0.0f, 0.0f});
    rig.scape->update(Tick);
    EXPECT_EQ(log->volume, 0.0f);
    rig.play->jumpTo({0.0f, 0.0f, 0.0f});
    rig.scape->update(Tick);
    EXPECT_EQ(log->volume, 1.0f);
}

TEST(SoundScapeTest, TheSixthWorldSoundAndASecondOnOneEmitterAreIgnored)
{
    SoundScapeRig rig;
    rig.addSound("tick");
    // Six different emitters at the origin: five are kept, and the sixth gets no sound at all, not
    // even from the engine.
    for (int32_t e = 1; e <= 6; ++e)
        rig.scape->onPlayWorldSound(worldSound(e, "tick", {0, 0, 0}));
    EXPECT_EQ(rig.scape->worldSoundCount(), 5u);
    EXPECT_EQ(rig.scape->worldSoundId(6), VQ::SoundEngine::NoSound);
    EXPECT_EQ(rig.engine->getLiveSoundCount(), 5u);

    SoundScapeRig other;
    other.addSound("tick");
    other.scape->onPlayWorldSound(worldSound(1, "tick", {0, 0, 0}));
    // A second play on emitter 1 while its sound is live starts nothing new; the live count stays
    // at 1.
    other.scape->onPlayWorldSound(worldSound(1, "tick", {0, 0, 0}));
    EXPECT_EQ(other.engine->getLiveSoundCount(), 1u);
    other.scape->onPlayWorldSound(worldSound(2, "no such sound", {0, 0, 0}));
    EXPECT_EQ(other.scape->worldSoundCount(), 1u) << "an unknown sound id is ignored";
}

TEST(SoundScapeTest, TheHandlersHearTheRulesEventOnlyOnceRegistered)
{
    SoundScapeRig rig;
    rig.addSound("tick");
    // Before registerHandlers the event reaches no handler of this soundscape, so nothing plays.
    VQ::ThreadEventListeners<Game::PlayWorldSound>::trigger(worldSound(1, "tick", {0, 0, 0}));
    EXPECT_EQ(rig.scape->worldSoundCount(), 0u);
    rig.scape->registerHandlers();
    VQ::ThreadEventListeners<Game::PlayWorldSound>::trigger(worldSound(1, "tick", {0, 0, 0}));
    EXPECT_EQ(rig.scape->worldSoundCount(), 1u);
    VQ::ThreadEventListeners<Game::StopWorldSound>::trigger(Game::StopWorldSound{1});
    EXPECT_EQ(rig.scape->worldSoundCount(), 0u);
}

TEST(SoundScapeTest, ADroppedSoundscapeIsNeverCalledAgain)
{
    SoundScapeRig rig;
    rig.addSound("tick");
    rig.scape->registerHandlers();
    // Released without shutdown, as the game's own shutdown does.
    std::weak_ptr<Game::SoundScape> weak = rig.scape;
    rig.scape.reset();
    EXPECT_TRUE(weak.expired());
    // The event is triggered after destruction; no sound starting shows that the dropped
    // soundscape's handler is no longer reached.
    VQ::ThreadEventListeners<Game::PlayWorldSound>::trigger(worldSound(1, "tick", {0, 0, 0}));
    EXPECT_EQ(rig.engine->getLiveSoundCount(), 0u);
    // Gives the rig a soundscape again, made with empty services, before the rig goes out of
    // scope.
    rig.scape = std::make_shared<Game::SoundScape>(Game::SoundScapeServices{});
}

TEST(SoundScapeTest, ALoopingAmbientIsHeardByTheSquaredDistanceOfItsNearestCell)
{
    SoundScapeRig rig;
    // Base volume 0.5; hearing reaches 5 units, so the squared reach is 25.
    rig.addSound("traffic", 0.5f);
    Game::HexGrid grid(8, 12, false);
    // Cell (0, 4) lies at (0, 3): 3 units from the listener at the origin.
    rig.scape->addAmbient(ambient("road", "traffic", {{0, 4}, {0, 8}}), grid);
    rig.scape->startFade(0.02, true);
    rig.scape->update(Tick);
    const int32_t id = rig.scape->ambientSoundId("road");
    ASSERT_NE(id, VQ::SoundEngine::NoSound);
    auto log = rig.effect(id);
    // At 3 units: (25 - 9) / 25 = 0.64, times the base 0.5, gives 0.32.
    EXPECT_NEAR(log->volume, (25.0f - 9.0f) / 25.0f * 0.5f, 1e-5) << "0.64 of its base volume";
    EXPECT_TRUE(rig.engine->hasSound(id));

    // Listener at (0, -3): 6 units from the nearest cell, out of hearing.
    rig.play->jumpTo({0.0f, -3.0f, 0.0f});
    // The nearest cell is now 6 units away, so 36 is beyond the squared reach of 25.
    rig.scape->update(Tick);
    EXPECT_EQ(rig.scape->ambientSoundId("road"), VQ::SoundEngine::NoSound);
    EXPECT_TRUE(log->stopped) << "a looping ambient out of hearing is stopped";
}

TEST(SoundScapeTest, ARepeatingAmbientWaitsReplayPlusAFractionOfRange)
{
    const uint32_t seed = 11;
    // A fixed seed makes the soundscape's draws repeatable, so a second generator with the same
    // seed can predict them.
    SoundScapeRig rig(seed);
    rig.addSound("bird");
    Game::HexGrid grid(4, 4, false);
    rig.scape->addAmbient(ambient("birds", "bird", {{0, 0}, {1, 0}, {2, 0}}, 2.0, 3.0), grid);
    rig.scape->startFade(0.02, true);

    // The same generator, drawn the same way: the timer, then the cell.
    VQ::RandomNumber expected(seed);
    // Dividing by the largest 32-bit value maps each draw into [0, 1]; the first draw sets the
    // timer, the second picks the cell.
    const float r = static_cast<float>(expected.next()) / 4294967295.0f;
    const float rCell = static_cast<float>(expected.next()) / 4294967295.0f;
    // interval = 2 + 3r, so it lies between replay (2 s) and replay plus range (5 s).
    const double interval = static_cast<double>(r * 3.0f) + 2.0;
    ASSERT_GE(interval, 2.0);
    ASSERT_LE(interval, 5.0);
    // The cell index is the floor of 3 times the draw, over the three cells at x = 0, 1 and 2.
    const size_t cell = static_cast<size_t>(3.0f * rCell);

    rig.scape->update(Tick); // initial 0: plays at once
    const int32_t first = rig.scape->ambientSoundId("birds");
    ASSERT_NE(first, VQ::SoundEngine::NoSound);
    const float x = Game::HexGrid::coordToPoint({static_cast<int32_t>(cell), 0}, false).x;
    EXPECT_NEAR(rig.effect(first)->volume, (25.0f - x * x) / 25.0f, 1e-5) << "heard from the random cell";

    // The sound ends quickly; the next starts when the interval is over.
    rig.effect(first)->stopped = true;
    rig.engine->update(0.0);
    // t starts at one tick, which the first update already used; the loop gives up after 10 s.
    double t = Tick;
    int32_t second = VQ::SoundEngine::NoSound;
    while (t < 10.0 && second == VQ::SoundEngine::NoSound) {
        rig.scape->update(Tick);
        t += Tick;
        second = rig.scape->ambientSoundId("birds");
    }
    // The repeat comes within one tick of the first tick plus the interval.
    EXPECT_NEAR(t, Tick + interval, Tick + 1e-6);
}

TEST(SoundScapeTest, ADrawOfExactlyOnePicksTheLastCell)
{
    Game::HexGrid grid(4, 4, false);
    // The rig's services with a generator that always answers the largest value.
    Game::SoundScapeServices s;
    SoundScapeRig maxed;
    maxed.addSound("bird");
    auto engine = maxed.engine;
    s.sound = [&maxed](const std::string& id, bool& made) {
        made = true;
        return maxed.library.count(id) ? maxed.library[id] : nullptr;
    };
    s.engine = [engine] { return std::shared_ptr<VQ::SoundEngine>(engine); };
    // Every draw returns the largest value, so r is exactly 1: over two cells, 2 * 1 = 2, one past
    // the last index; the expected volume is that of cell (3, 0).
    s.random = [] { return 4294967295u; };
    auto view = maxed.view;
    s.view = [view] { return std::shared_ptr<Game::HexView>(view); };
    s.screen = [] { return Game::ScreenMetrics{800, 600, 1.0f}; };
    auto scape = std::make_shared<Game::SoundScape>(s);
    scape->addAmbient(ambient("birds", "bird", {{0, 0}, {3, 0}}, 1.0, 0.0), grid);
    scape->startFade(0.02, true);
    scape->update(Tick);
    const int32_t id = scape->ambientSoundId("birds");
    ASSERT_NE(id, VQ::SoundEngine::NoSound);
    const float x = Game::HexGrid::coordToPoint({3, 0}, false).x;
    EXPECT_NEAR(maxed.effect(id)->volume, (25.0f - x * x) / 25.0f, 1e-5);
    // This soundscape is not the rig's, so the test shuts it down itself.
    scape->shutdown();
}

TEST(SoundScapeTest, AmbientsWithoutCellsOrWithAMissingSoundStaySilent)
{
    SoundScapeRig rig;
    rig.addSound("bird");
    Game::HexGrid grid(4, 4, false);
    // Two ambients have no cells and two name an unknown sound, in both looping and repeating
    // forms; 100 ticks (2 s) start none of them.
    rig.scape->addAmbient(ambient("empty loop", "bird", {}), grid);
    rig.scape->addAmbient(ambient("empty repeat", "bird", {}, 1.0, 1.0), grid);
    rig.scape->addAmbient(ambient("lost", "no such sound", {{0, 0}}), grid);
    rig.scape->addAmbient(ambient("lost repeat", "no such sound", {{0, 0}}, 0.5, 0.0), grid);
    for (int i = 0; i < 100; ++i)
        rig.scape->update(Tick);
    EXPECT_EQ(rig.scape->ambientSoundCount(), 0u);
    EXPECT_EQ(rig.engine->getLiveSoundCount(), 0u);
}

TEST(SoundScapeTest, NewAmbientsWaitWhileSixSoundsPlay)
{
    SoundScapeRig rig;
    rig.addSound("tick");
    rig.addSound("traffic");
    // Five world sounds already play, and no fade has started; the limit counts these sounds
    // together with the ambients.
    for (int32_t e = 1; e <= 5; ++e)
        rig.scape->onPlayWorldSound(worldSound(e, "tick", {0, 0, 0}));
    Game::HexGrid grid(4, 4, false);
    rig.scape->addAmbient(ambient("a", "traffic", {{0, 0}}), grid);
    rig.scape->addAmbient(ambient("b", "traffic", {{0, 0}}), grid);
    rig.scape->update(Tick);
    // Five world sounds: one ambient may still start (5 <= 5), the next not.
    EXPECT_EQ(rig.scape->ambientSoundCount(), 1u);
    EXPECT_NE(rig.scape->ambientSoundId("a"), VQ::SoundEngine::NoSound);
}

TEST(SoundScapeTest, PauseStopsEverythingAndResumeReplaysOnlyTheLoops)
{
    SoundScapeRig rig;
    rig.addSound("siren");
    rig.addSound("tick");
    rig.addSound("traffic");
    Game::HexGrid grid(4, 4, false);
    rig.scape->addAmbient(ambient("road", "traffic", {{0, 0}}), grid);
    rig.scape->startFade(0.02, true);
    rig.scape->update(Tick);
    rig.scape->onPlayWorldSound(worldSound(1, "siren", {0, 0, 0}, true));
    rig.scape->onPlayWorldSound(worldSound(2, "tick", {0, 0, 0}, false));
    const int32_t siren = rig.scape->worldSoundId(1);
    const int32_t road = rig.scape->ambientSoundId("road");

    // Pause drops the volume to 0 and stops every sound; of the world sounds, only the looping
    // siren stays in the list, so it can play again.
    rig.scape->pause();
    EXPECT_EQ(rig.scape->getVolume(), 0.0f);
    EXPECT_TRUE(rig.effect(siren)->stopped);
    EXPECT_TRUE(rig.effect(road)->stopped);
    EXPECT_EQ(rig.scape->worldSoundCount(), 1u) << "only the looping sound is kept";
    rig.engine->update(0.0); // the device reaps the stopped sounds

    // Resume starts the kept loop and the looping ambient again under new ids; the one-shot tick
    // is not replayed.
    rig.scape->resume();
    const int32_t sirenAgain = rig.scape->worldSoundId(1);
    EXPECT_NE(sirenAgain, siren);
    EXPECT_TRUE(rig.engine->hasSound(sirenAgain));
    EXPECT_TRUE(rig.effect(sirenAgain)->calls.front() == "loop");
    EXPECT_NE(rig.scape->ambientSoundId("road"), road);
    EXPECT_EQ(rig.effect(sirenAgain)->volume, 0.0f) << "silent until the fade brings it up";
    // 40 ticks of 0.02 s make the 0.8 s fade in, which ends at exactly 1.
    for (int i = 0; i < 40; ++i)
        rig.scape->update(Tick);
    EXPECT_EQ(rig.scape->getVolume(), 1.0f) << "0.8 s fade";
    EXPECT_EQ(rig.effect(sirenAgain)->volume, 1.0f);
}

} // namespace
