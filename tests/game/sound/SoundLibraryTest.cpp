// The sound library: reading "xml/sound.xml" (fixtures written per test into
// a scratch assets folder), playing its definitions on a recording engine,
// and the shipped file: every sound the code or the data names exists and
// loads and plays on OpenAL Soft's null device.
#include "tests/engine/audio/AudioTestSupport.h"
#include "tests/engine/audio/FakeSoundEngine.h"

#include "engine/audio/AudioFile.h"
#include "engine/audio/SoundEngineAL.h"
#include "engine/core/Files.h"
#include "engine/core/XMLFile.h"
#include "game/sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace AudioTest;

namespace {

// Copies the string's characters one per byte into Bytes, the form the fixture writer takes; an
// empty string gives no bytes.
Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Each test gets its own scratch folder and points the asset lookup at it, so the library reads
// only the fixture the test writes. Members are built in declaration order, so the folder exists
// before the override and the engine before the library it is given to.
class SoundLibraryFile : public testing::Test {
protected:
    // The file has to be in place before load, which reads xml/sound.xml from the overridden
    // assets folder; calling this a second time writes the new fixture and loads again.
    void loadXml(const std::string& xml)
    {
        writeFile(folder / "xml/sound.xml", text(xml));
        library.load();
    }
    // Narrows a looked-up definition to the file-backed kind; an unknown id and a definition of
    // another kind both give null, which the callers assert against.
    std::shared_ptr<Game::AssetSoundDefinition> asset(const std::string& id)
    {
        return std::dynamic_pointer_cast<Game::AssetSoundDefinition>(library.getSound(id));
    }

    ScratchFolder folder{"sound-library"};
    AssetsFolderOverride assets{folder.path()};
    std::shared_ptr<FakeSoundEngine> engine = std::make_shared<FakeSoundEngine>();
    Game::SoundLibrary library{engine};
};

TEST_F(SoundLibraryFile, ReadsSoundsWithTheirPathAndVolume)
{
    loadXml(R"(<Sounds>
        <Sound ID="a" Path="sounds/a.wav"/>
        <Sound ID="b" Path="sounds/b.wav" Volume=""/>
        <Sound ID="c" Path="sounds/c.wav" Volume="0.25"/>
        <Sound ID="d" Path="sounds/d.wav" Generator="tune"/>
        <Sound ID="e" Generator="tune"/>
        <Sound ID="twice" Path="first.wav"/>
        <Sound ID="twice" Path="second.wav" Volume="0.5"/>
        <Sound Path="noid.wav"/>
        <Music ID="f" Path="sounds/f.wav"/>
        <Group><Sound ID="nested" Path="sounds/n.wav"/></Group>
    </Sounds>)");

    struct Case {
        const char* id;
        const char* path; // nullptr: no such sound
        float volume;
    };
    // Each row traces one element of the fixture. An empty Volume falls back to 1. A Generator
    // beside a Path still gives a plain file sound, but a Generator with no Path gives nothing.
    // The later of two duplicate ids wins with its own path and volume. A missing ID files the
    // sound under the empty id. Music elements, Sounds nested in a Group and a differently cased
    // id give nothing.
    const Case cases[] = {
        {"a", "sounds/a.wav", 1.0f}, {"b", "sounds/b.wav", 1.0f}, {"c", "sounds/c.wav", 0.25f},
        {"d", "sounds/d.wav", 1.0f}, {"e", nullptr, 0}, {"twice", "second.wav", 0.5f}, {"", "noid.wav", 1.0f},
        {"f", nullptr, 0}, {"nested", nullptr, 0}, {"A", nullptr, 0},
    };
    for (const Case& c : cases) {
        auto definition = library.getSound(c.id);
        // Presence must match the table both ways, so an unexpected definition fails here as well
        // as a missing one.
        EXPECT_EQ(static_cast<bool>(definition), c.path != nullptr) << c.id;
        // Details are checked only where a sound is expected and was found; the mismatch above has
        // already failed.
        if (!c.path || !definition)
            continue;
        auto file = asset(c.id);
        ASSERT_TRUE(file) << c.id;
        EXPECT_EQ(file->getPath(), c.path) << c.id;
        EXPECT_EQ(file->getVolume(), c.volume) << c.id;
        // No element makes a looping sound: looping is chosen per play call, as the play test
        // shows.
        EXPECT_FALSE(file->isLooping()) << c.id;
    }
    // Six distinct ids: a, b, c, d, twice and the empty one; the duplicate counts once.
    EXPECT_EQ(library.getSounds().size(), 6u);
}

TEST_F(SoundLibraryFile, ReadsAmbientsWithLoopCountingByPresence)
{
    loadXml(R"(<Sounds>
        <Ambient ID="traffic" SoundId="hum" Loop="true"/>
        <Ambient ID="park" SoundId="wind" Loop="false" DelayMin="2.5" DelayMax="7"/>
        <Ambient ID="birds" SoundId="chirp" DelayMin="" DelayMax="x"/>
        <Ambient ID="park" SoundId="wind2" DelayMin="1"/>
    </Sounds>)");
    struct Case {
        const char* id;
        const char* soundId;
        double minDelay;
        double maxDelay;
        bool loop;
    };
    // The second park element replaces the first as a whole, not field by field: it has no
    // DelayMax, which reads 0, and its DelayMin of 1 stands. The birds row shows that an empty or
    // non-numeric delay reads as 0.
    const Case cases[] = {
        {"traffic", "hum", 0.0, 0.0, true}, {"park", "wind2", 1.0, 0.0, false}, {"birds", "chirp", 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        auto ambient = library.getAmbient(c.id);
        ASSERT_TRUE(ambient) << c.id;
        EXPECT_EQ(ambient->id, c.id);
        EXPECT_EQ(ambient->soundId, c.soundId) << c.id;
        EXPECT_EQ(ambient->minDelay, c.minDelay) << c.id;
        EXPECT_EQ(ambient->maxDelay, c.maxDelay) << c.id;
        EXPECT_EQ(ambient->loop, c.loop) << c.id;
    }
    // Three, not four: the duplicate park id keeps a single entry.
    EXPECT_EQ(library.getAmbients().size(), 3u);
    // Ambients are looked up by their own ID, never by the SoundId they play.
    EXPECT_FALSE(library.getAmbient("hum"));
}

TEST_F(SoundLibraryFile, ReloadingReplacesEverything)
{
    // The first file holds a sound and an ambient. After the second load neither is left, so load
    // replaces both tables rather than merging into them.
    loadXml(R"(<Sounds><Sound ID="old" Path="old.wav"/><Ambient ID="old"/></Sounds>)");
    loadXml(R"(<Sounds><Sound ID="new" Path="new.wav"/></Sounds>)");
    EXPECT_FALSE(library.getSound("old"));
    EXPECT_FALSE(library.getAmbient("old"));
    EXPECT_TRUE(library.getSound("new"));
}

TEST_F(SoundLibraryFile, PlayStartsTheFileOnTheEngineWithoutItsVolume)
{
    loadXml(R"(<Sounds><Sound ID="a" Path="a.wav" Volume="0.3"/><Sound ID="gone" Path="missing.wav"/></Sounds>)");
    engine->initialise();
    auto a = library.getSound("a");
    // The fake engine hands out ids counting up from FirstSoundId, one per started play, so three
    // plays give FirstSoundId, +1 and +2.
    EXPECT_EQ(a->play(false), VQ::SoundEngine::FirstSoundId);
    EXPECT_EQ(a->play(true), VQ::SoundEngine::FirstSoundId + 1);
    EXPECT_EQ(a->playAtRate(false, 2.0f), VQ::SoundEngine::FirstSoundId + 2);
    ASSERT_EQ(engine->effects.size(), 3u);
    // Each play leaves its calls, in order, on its own effect log: volume then play, with loop
    // first only for a looping play.
    EXPECT_EQ(engine->effects[0]->calls, (std::vector<std::string>{"volume", "play"}));
    EXPECT_EQ(engine->effects[1]->calls, (std::vector<std::string>{"loop", "volume", "play"}));
    EXPECT_EQ(engine->effects[0]->volume, 1.0f) << "the definition's volume is the caller's to apply";
    EXPECT_EQ(library.getSound("gone")->play(false), VQ::SoundEngine::NoSound);

    // Once the engine is gone nothing plays and nothing breaks.
    engine->uninitialise();
    // This drops the test's own reference to the engine after uninitialising it; the definition
    // made earlier must then report NoSound.
    engine.reset();
    EXPECT_EQ(a->play(false), VQ::SoundEngine::NoSound);
}

TEST(SoundLibraryDeathTest, AMissingSoundFileIsFatalAndNamesTheFile)
{
    // The folder stays empty, so there is no xml/sound.xml to read.
    ScratchFolder folder("sound-library-missing");
    AssetsFolderOverride assets(folder.path());
    // No engine is needed to reach the failure: the library gets an empty engine reference.
    Game::SoundLibrary library{std::weak_ptr<VQ::SoundEngine>()};
    // The pattern is anchored with $ and its dots are escaped, so it must be the last line printed
    // and match it exactly.
    EXPECT_EXIT(library.load(), testing::ExitedWithCode(1), "SoundLibrary: Cannot read xml/sound\\.xml; reinstall the game's assets\\.\n$");
}

// ------------------------------------------------------- the shipped sounds

// Every id the code plays and every id the shipped data may name.
const char* const shippedIds[] = {
    "button2", "page_turn", "points", "finish", "tile unlock", "tile slide", "step_sidewalk", "step_road",
    "step_grass", "car_horn", "bike_bell", "police_whistle", "pickup", "shove", "bump", "door", "crossing_beep",
    "splash", "ambient_traffic", "ambient_park", "ambient_birds",
};

class ShippedSounds : public testing::Test {
protected:
    // Set once for the suite before any test builds an engine, so OpenAL Soft opens its null
    // backend and needs no audio hardware.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }
    AssetsFolderOverride assets{VQ_TEST_ASSETS_DIR};
};

TEST_F(ShippedSounds, EveryNamedSoundExistsAndDecodes)
{
    // Loading and reading the files needs no engine, so an empty engine reference is enough here.
    Game::SoundLibrary library{std::weak_ptr<VQ::SoundEngine>()};
    library.load();
    for (const char* id : shippedIds) {
        auto definition = std::dynamic_pointer_cast<Game::AssetSoundDefinition>(library.getSound(id));
        ASSERT_TRUE(definition) << id;
        EXPECT_GT(definition->getVolume(), 0.0f) << id;
        EXPECT_LE(definition->getVolume(), 1.0f) << id;
        // Decodes the file directly rather than through an engine, so its format can be inspected.
        auto file = VQ::loadAudioFile(definition->getPath());
        ASSERT_TRUE(file) << id << ": " << definition->getPath();
        // Every shipped file must be mono, 16-bit and 22050 Hz.
        EXPECT_EQ(file->getChannels(), 1) << id;
        EXPECT_EQ(file->getBitsPerSample(), 16) << id;
        EXPECT_EQ(file->getSampleRate(), 22050u) << id;
        // Length in seconds; for example, 11025 samples at 22050 Hz is 0.5 s, which lies inside
        // the 0.03 to 4 s window.
        double seconds = static_cast<double>(file->getSampleCount()) / file->getSampleRate();
        EXPECT_GT(seconds, 0.03) << id;
        EXPECT_LT(seconds, 4.0) << id;
        // Largest absolute sample value, taken as int so that the most negative sample is not
        // negated within its own type. The 8000 to 32000 window catches near-silent files and
        // clipping ones.
        int peak = 0;
        for (uint64_t i = 0; i < file->getSampleCount(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(file->getSamples()[i])));
        EXPECT_GT(peak, 8000) << id << " is (nearly) silent";
        EXPECT_LT(peak, 32000) << id << " clips";
    }
    // All listed ids were found above, so an equal count means the library holds no sound outside
    // the list.
    EXPECT_EQ(library.getSounds().size(), std::size(shippedIds)) << "a sound nothing names";

    const char* const ambients[] = {"ambient_traffic", "ambient_park", "ambient_birds"};
    for (const char* id : ambients) {
        auto ambient = library.getAmbient(id);
        ASSERT_TRUE(ambient) << id;
        // Each shipped ambient plays the sound of its own id.
        EXPECT_EQ(ambient->soundId, id);
        EXPECT_LE(ambient->minDelay, ambient->maxDelay) << id;
    }
}

// Every SoundId the shipped rule data uses has a sound.
TEST_F(ShippedSounds, EverySoundIdOfTheRuleDataIsDefined)
{
    Game::SoundLibrary library{std::weak_ptr<VQ::SoundEngine>()};
    library.load();
    std::set<std::string> named;
    // A rule file missing from the assets is skipped rather than failed; the count check below
    // still fails if no SoundId is found at all.
    for (const char* file : {"xml/tiles.xml", "xml/pieces.xml", "xml/stories.xml"}) {
        auto root = VQ::XMLFile::load(file);
        if (!root)
            continue;
        // A depth-first walk with an explicit stack over every node of each tree, collecting every
        // SoundId attribute; the set drops repeats.
        std::vector<std::shared_ptr<VQ::XMLNode>> open{root};
        while (!open.empty()) {
            auto node = open.back();
            open.pop_back();
            // Tests for the attribute's presence, so an empty SoundId is collected too and must
            // then exist as a sound.
            if (node->attributes.count("SoundId"))
                named.insert(node->getStringAttribute("SoundId"));
            open.insert(open.end(), node->children.begin(), node->children.end());
        }
    }
    EXPECT_GE(named.size(), 5u) << "the rule data names sounds by SoundId";
    for (const std::string& id : named)
        EXPECT_TRUE(library.getSound(id)) << "no sound \"" << id << "\"";
}

TEST_F(ShippedSounds, EverySoundPlaysOnTheNullDevice)
{
    // A real OpenAL engine, on the null device chosen for the suite.
    auto engine = std::make_shared<VQ::SoundEngineAL>();
    engine->initialise();
    ASSERT_TRUE(engine->isInitialised());
    Game::SoundLibrary library{engine};
    library.load();
    for (const char* id : shippedIds) {
        auto definition = library.getSound(id);
        ASSERT_TRUE(definition) << id;
        int32_t playing = definition->play(false);
        EXPECT_NE(playing, VQ::SoundEngine::NoSound) << id;
        // The definition's volume is the caller's to apply, as the fake-engine test shows, so it
        // is set on the playing id here.
        engine->setVolume(playing, definition->getVolume());
        // Stops each sound before the next one starts.
        engine->stopAll();
    }
    engine->uninitialise();
}

} // namespace
