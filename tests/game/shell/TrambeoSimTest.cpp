// The game object headless, over fake views and screens and the shipped
// content: what each state's tick does, the one transition after loading and
// where it leads, Escape, input order, and the window handlers.
#include "MeshTestSupport.h"
#include "SimFixture.h"

#include "tests/engine/audio/FakeSoundEngine.h"

#include "engine/app/Engine.h"
#include "engine/audio/SoundEngine.h"
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"
#include "engine/text/Font.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/UIStack.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/shell/ControllerScreen.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/ShellScreens.h"
#include "game/world/City.h"
#include "game/world/Route.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace Game {
namespace {

using Lines = std::vector<std::string>;

using TrambeoSimTest = SimFixture;

TEST_F(TrambeoSimTest, TicksInEachState)
{
    makeSim();
    // Created: a tick does nothing.
    sim->tick(0.02);
    EXPECT_EQ(sim->state(), TrambeoSim::Created);
    EXPECT_EQ(loads.load(), 0);

    sim->initialise();
    EXPECT_EQ(sim->state(), TrambeoSim::Initialised);
    EXPECT_EQ(screens->names(), Lines{"LoadingScreen"});
    EXPECT_FALSE(sim->player());

    // The first tick loads everything and announces it once.
    sim->tick(0.02);
    EXPECT_EQ(sim->state(), TrambeoSim::Running);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_TRUE(sim->player());
    EXPECT_TRUE(sim->libraries().routes && sim->libraries().tiles && sim->libraries().pieces
                && sim->libraries().sounds);
    EXPECT_EQ(fromInitialisation, std::vector<bool>{true});
    sim->tick(0.02);
    sim->tick(0.02);
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(fromInitialisation.size(), 1u);

    // Running: the flow reaches the first route; ticks drive its soundscape
    // and close the view's batch of work.
    frames(5);
    ASSERT_EQ(sim->screenFlow()->transitionState(), TSViewManager::Arrived);
    EXPECT_EQ(sim->routeView(), std::dynamic_pointer_cast<RouteViewPort>(factory->routeView));
    EXPECT_FALSE(sim->cityView());
    ASSERT_TRUE(factory->soundScape);
    EXPECT_EQ(sim->soundScape(), factory->soundScape);
    // The route started, then its soundscape faded in and began to listen.
    auto route = std::dynamic_pointer_cast<Route>(sim->currentSpace());
    ASSERT_TRUE(route);
    EXPECT_TRUE(route->isStarted());
    route.reset();
    EXPECT_EQ(journal.take(), (Lines{"make LoadingScreen", "make route view", "make soundscape", "make HUD", "route view show",
                                     "soundscape fade in 1.50", "soundscape hears world sounds"}));
    const int updates = factory->soundScape->updates.load();
    const int flushes = factory->routeView->timing.flushes.load();
    sim->tick(0.02);
    EXPECT_EQ(factory->soundScape->updates.load(), updates + 1);
    EXPECT_EQ(factory->routeView->timing.flushes.load(), flushes + 1);

    // Ended (the flow is leaving): the soundscape stops, and the space and
    // soundscape tick no more.
    sim->endGameSpace();
    EXPECT_EQ(journal.take(), Lines{"soundscape shutdown"});
    sim->tick(0.02);
    sim->tick(0.02);
    EXPECT_EQ(factory->soundScape->updates.load(), updates + 1);

    // Shut down: everything released, ticks do nothing.
    sim->shutdown();
    EXPECT_EQ(sim->state(), TrambeoSim::ShutDown);
    EXPECT_EQ(sim->screenFlow(), nullptr);
    EXPECT_FALSE(sim->currentSpace());
    EXPECT_FALSE(sim->player());
    EXPECT_FALSE(sim->routeView());
    EXPECT_FALSE(sim->soundScape());
    sim->tick(0.02);
    EXPECT_EQ(loads.load(), 1);
}

// Each message is one line that begins with who reports it, so that a log
// read line by line (or filtered by a name) keeps every message whole.
TEST_F(TrambeoSimTest, ItsMessagesAreOneLineEach)
{
    static std::vector<std::string> lines;
    lines.clear();
    VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
    makeSim();
    VQ::setLogObserver(nullptr);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("TrambeoSim: ", 0), 0u) << line;
    const auto scale = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return line.find("Scale: ") != std::string::npos; });
    ASSERT_NE(scale, lines.end());
    EXPECT_NE(scale->find("expected formats: none"), std::string::npos) << *scale;
}

TEST_F(TrambeoSimTest, TheProgressChoosesTheIntroductionOrTheCityMap)
{
    struct Case {
        const char* name;
        bool introCompleted;
        bool playIntro;
    };
    const Case cases[] = {
        {"fresh profile", false, true},
        {"intro_1 completed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.reset();
        fromInitialisation.clear();
        std::filesystem::remove(preferences / "player.fb");
        if (c.introCompleted)
            writeProgressWithIntroCompleted();
        makeSim();
        startAndArrive();
        EXPECT_EQ(fromInitialisation, std::vector<bool>{c.playIntro});
        if (c.playIntro) {
            auto route = std::dynamic_pointer_cast<Route>(sim->currentSpace());
            ASSERT_TRUE(route);
            EXPECT_EQ(route->storyRoute().id, "intro_1");
            EXPECT_TRUE(route->isStarted());
            EXPECT_EQ(screens->names(), Lines{"HUD"});
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<City>(sim->currentSpace()));
            EXPECT_TRUE(sim->cityView());
            EXPECT_FALSE(sim->soundScape());
            EXPECT_EQ(screens->names(), Lines{"MapScreen"});
        }
    }
}

TEST_F(TrambeoSimTest, EscapeAsksBeforeQuittingUnlessSomethingOwnsIt)
{
    makeSim();
    startAndArrive();
    class Owner : public VQ::InputOwner {};
    auto owner = std::make_shared<Owner>();
    struct Case {
        const char* name;
        int32_t action;
        bool owned;
        size_t confirmations;
        int offeredToScreens;
    };
    const Case cases[] = {
        {"Escape, no owner", 0, false, 1, 0},
        {"Escape, owned", 0, true, 0, 0},
        {"Space, no owner", 1, false, 0, 1},
        {"Space, owned", 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confirmations.clear();
        const int before = screens->inputs.load();
        VQ::KeyInput input(c.action);
        if (c.owned)
            input.addOwner(owner, true);
        sim->handleInput(input);
        EXPECT_EQ(confirmations.size(), c.confirmations);
        EXPECT_EQ(screens->inputs.load() - before, c.offeredToScreens);
    }
    // One press of Escape asks once, however long the key is held: its
    // repeats and its release offer the same record again once it has begun.
    confirmations.clear();
    VQ::KeyInput press(0);
    sim->handleInput(press);
    press.notifyBegan();
    sim->handleInput(press); // repeat
    sim->handleInput(press); // repeat
    sim->handleInput(press); // release
    ASSERT_EQ(confirmations.size(), 1u);
    // The next press asks again.
    VQ::KeyInput again(0);
    sim->handleInput(again);
    EXPECT_EQ(confirmations.size(), 2u);
    const ShowConfirmation& asked = confirmations[0];
    EXPECT_EQ(asked.messageId, "UI_CONFIRM_EXIT");
    EXPECT_EQ(asked.confirmLabelId, "UI_OK");
    EXPECT_EQ(asked.cancelLabelId, "UI_CANCEL");
    EXPECT_FALSE(asked.onCancel);
    ASSERT_TRUE(asked.onConfirm);
    // The screen flow shows it.
    runDrawQueue();
    EXPECT_EQ(journal.count("make Confirmation UI_CONFIRM_EXIT UI_OK UI_CANCEL"), 3u);
    // OK quits.
    ASSERT_FALSE(VQ::quitRequested.load());
    asked.onConfirm();
    EXPECT_TRUE(VQ::quitRequested.load());
    VQ::quitRequested.store(false);
}

// While a question shows, Escape answers it as Cancel, whichever question it
// is, and raises no other over it; a box it closes; once none shows, Escape
// asks again.
TEST_F(TrambeoSimTest, EscapeAnswersAShowingQuestionWithCancel)
{
    makeSim();
    startAndArrive();
    // The real question screens on the screen flow's own UI stack: this
    // thread plays the draw thread for the test's length (the stack's
    // changes happen at once; a thread that has ended takes the part back, so
    // no later GL work runs here), the game is the engine's (the screens pop
    // themselves from its stack) and the fonts are loaded.
    VQ::Engine& engine = VQ::Engine::instance();
    struct PlaysTheDrawThread {
        PlaysTheDrawThread() { VQ::Engine::instance().graphicsEngine->recordRenderThread(); }
        ~PlaysTheDrawThread()
        {
            std::thread([] { VQ::Engine::instance().graphicsEngine->recordRenderThread(); }).join();
        }
    } drawThread;
    if (!engine.fontLibrary.getFreeType())
        engine.fontLibrary.initialiseFreeType();
    for (const auto& [name, path] : {std::pair{"LibraSans", "fonts/LibraSans/LibraSans.otf"},
                                     std::pair{"Slapa", "fonts/Slapa/Slapa.otf"}}) {
        auto font = engine.fontLibrary.load(name, path);
        ASSERT_TRUE(font) << path;
        font->getLineHeight(VQ::TextSettings{}, false); // waits for the load
    }
    struct Installed {
        std::unique_ptr<TrambeoSim>& sim;
        explicit Installed(std::unique_ptr<TrambeoSim>& s) : sim(s) { VQ::Engine::instance().game = std::move(s); }
        ~Installed() { sim.reset(static_cast<TrambeoSim*>(VQ::Engine::instance().game.release())); }
    };
    TrambeoSim& game = *sim;
    Installed installed(sim);
    VQ::UIStack& stack = *game.screenFlow()->getUIStack();

    for (const char* messageId : {"UI_CONFIRM_EXIT", "UI_CONFIRM_RESET"}) {
        SCOPED_TRACE(messageId);
        int confirms = 0, cancels = 0;
        stack.push(std::make_shared<ConfirmationScreen>(ShowConfirmation{
            messageId, "UI_OK", "UI_CANCEL", [&] { ++confirms; }, [&] { ++cancels; }}));
        ASSERT_TRUE(ConfirmationScreen::showingOn(stack));
        confirmations.clear();
        VQ::KeyInput escape(0);
        game.handleInput(escape);
        EXPECT_TRUE(confirmations.empty()) << "a question over the question";
        EXPECT_EQ(cancels, 1);
        EXPECT_EQ(confirms, 0);
        EXPECT_FALSE(ConfirmationScreen::showingOn(stack));
        // Its repeats and release answer nothing more.
        escape.notifyBegan();
        game.handleInput(escape);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(confirmations.empty());
        // With nothing showing, the next press asks whether to leave.
        VQ::KeyInput again(0);
        game.handleInput(again);
        ASSERT_EQ(confirmations.size(), 1u);
        EXPECT_EQ(confirmations[0].messageId, "UI_CONFIRM_EXIT");
    }

    // A box (the about page, a pop-up) is closed by Escape as by its own
    // button, the topmost first, and nothing is asked while one shows.
    struct Box : VQ::UIController, ClosesOnEscape {
        explicit Box(const char* boxName) : VQ::UIController(boxName, "") {}
        void closeOnEscape() override { ++closes; }
        int closes = 0;
    };
    auto lower = std::make_shared<Box>("Lower");
    auto upper = std::make_shared<Box>("Upper");
    stack.push(lower);
    stack.push(upper);
    confirmations.clear();
    VQ::KeyInput escape(0);
    game.handleInput(escape);
    EXPECT_EQ(upper->closes, 1);
    EXPECT_EQ(lower->closes, 0);
    EXPECT_TRUE(confirmations.empty()) << "a question over the box";
    stack.pop("Upper");
    VQ::KeyInput next(0);
    game.handleInput(next);
    EXPECT_EQ(lower->closes, 1);
    EXPECT_TRUE(confirmations.empty());
    stack.pop("Lower");
    VQ::KeyInput last(0);
    game.handleInput(last);
    ASSERT_EQ(confirmations.size(), 1u) << "with no box left, Escape asks";
    EXPECT_EQ(confirmations[0].messageId, "UI_CONFIRM_EXIT");
}

TEST_F(TrambeoSimTest, WindowHandlersPauseAndResumeTheSoundScape)
{
    ASSERT_TRUE(VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.5f)));
    auto sound = VQ::Engine::instance().soundEngine;
    sound->setSystemVolume(1.0f);

    // On a route (with a soundscape).
    makeSim();
    startAndArrive();
    EXPECT_FLOAT_EQ(sound->getSystemVolume(), 0.5f); // initialise applied it
    sound->setSystemVolume(1.0f);
    journal.take();
    sim->windowFocusLost();
    sim->windowFocusGained();
    EXPECT_FLOAT_EQ(sound->getSystemVolume(), 0.5f);
    sim->windowIconified();
    sim->windowRestored();
    EXPECT_EQ(journal.take(),
              (Lines{"soundscape pause", "soundscape resume", "soundscape pause", "soundscape resume"}));

    // On the city map (no soundscape): regaining focus changes nothing.
    sim.reset();
    writeProgressWithIntroCompleted();
    makeSim();
    startAndArrive();
    ASSERT_FALSE(sim->soundScape());
    sound->setSystemVolume(1.0f);
    journal.take();
    sim->windowFocusLost();
    sim->windowFocusGained();
    EXPECT_FLOAT_EQ(sound->getSystemVolume(), 1.0f);
    sim->windowIconified();
    sim->windowRestored();
    EXPECT_FLOAT_EQ(sound->getSystemVolume(), 0.5f);
    EXPECT_TRUE(journal.take().empty());
}

// A profile without a "SystemVolume" setting (a fresh one, or one with other
// settings only) plays at the full volume: the game's start sets the sound
// engine's volume to 1, whatever it was before. A stored setting wins.
TEST_F(TrambeoSimTest, WithoutASystemVolumeSettingTheSoundPlaysAtFullVolume)
{
    auto sound = VQ::Engine::instance().soundEngine;
    ASSERT_TRUE(sound);
    const struct {
        const char* profile;
        std::function<void()> settings;
        float volume;
    } cases[] = {
        {"fresh", [] {}, 1.0f},
        {"other settings only", [] { ASSERT_TRUE(VQ::addDefaultWindowPreferences()); }, 1.0f},
        {"sound turned off",
         [] { ASSERT_TRUE(VQ::setPreference(std::make_shared<VQ::FloatBlock>("SystemVolume", 0.0f))); }, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        sim.reset();
        std::error_code ignored;
        std::filesystem::remove(preferences / VQ::preferencesFileName, ignored);
        VQ::loadPreferences(); // the settings in memory are the file's: none
        c.settings();
        sound->setSystemVolume(0.3f);
        makeSim();
        sim->initialise();
        EXPECT_FLOAT_EQ(sound->getSystemVolume(), c.volume);
    }
    sound->setSystemVolume(1.0f);
}

// Progress that could not be read is told to the player once play has
// started: over the route, not behind the loading screen that the first
// transition clears.
TEST_F(TrambeoSimTest, ProgressThatCouldNotBeReadIsToldOnceOverThePlay)
{
    VQ::resetSaveProblems();
    std::filesystem::create_directories(preferences / "player.fb" / "inside");
    makeSim();
    startAndArrive();
    frames(3);
    const Lines made = journal.take();
    const auto hud = std::find(made.begin(), made.end(), "make HUD");
    const auto message = std::find(made.begin(), made.end(), "make Message SAVE_PROGRESS_UNREADABLE inf");
    ASSERT_NE(message, made.end()) << ::testing::PrintToString(made);
    EXPECT_LT(hud, message) << ::testing::PrintToString(made);
    EXPECT_EQ(std::count(made.begin(), made.end(), *message), 1);
    EXPECT_TRUE(std::filesystem::is_directory(preferences / "player.fb" / "inside"));
    sim->shutdown();
    VQ::resetSaveProblems();
}

// Damaged progress set aside is told to the player once play has started,
// by the name it is kept under: here the second name, since an earlier
// damaged file holds the first.
TEST_F(TrambeoSimTest, DamagedProgressIsToldByTheNameItIsKeptUnder)
{
    VQ::resetSaveProblems();
    std::ofstream(preferences / "player.fb.bad") << "an earlier damaged file";
    std::ofstream(preferences / "player.fb") << std::string(40, '\xff');
    makeSim();
    startAndArrive();
    frames(3);
    const Lines made = journal.take();
    const auto hud = std::find(made.begin(), made.end(), "make HUD");
    const auto message = std::find(made.begin(), made.end(), "make Message SAVE_PROGRESS_SET_ASIDE player.fb.bad-2 inf");
    ASSERT_NE(message, made.end()) << ::testing::PrintToString(made);
    EXPECT_LT(hud, message) << ::testing::PrintToString(made);
    EXPECT_EQ(std::count(made.begin(), made.end(), *message), 1);
    std::ifstream earlier(preferences / "player.fb.bad");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier damaged file");
    EXPECT_TRUE(std::filesystem::exists(preferences / "player.fb.bad-2"));
    sim->shutdown();
    VQ::resetSaveProblems();
}

// A save's wait for another copy of the game is told over the play until it
// ends, and its end takes down its own message only: a failed save told
// meanwhile waits for the end, then shows for its own time.
TEST_F(TrambeoSimTest, AFailedSaveToldDuringASavesWaitShowsWhenTheWaitEnds)
{
    VQ::resetSaveProblems();
    makeSim();
    startAndArrive();
    VQ::tellSaveWait(VQ::SavedFile::Progress, VQ::SaveWait::Started);
    frames(1);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
    VQ::reportSaveProblem(VQ::SavedFile::Settings, VQ::SaveProblem::NoSpace);
    frames(40);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "WaitMessage"}));
    VQ::tellSaveWait(VQ::SavedFile::Progress, VQ::SaveWait::Ended);
    frames(1);
    EXPECT_EQ(screens->names(), (Lines{"HUD", "Message"}));
    frames(35);
    EXPECT_EQ(screens->names(), Lines{"HUD"});
    const Lines made = journal.take();
    EXPECT_NE(std::find(made.begin(), made.end(), "make WaitMessage SAVE_PROGRESS_WAITING"), made.end())
        << ::testing::PrintToString(made);
    sim->shutdown();
    VQ::resetSaveProblems();
}

// A strings file that holds none of the game's texts would leave every label
// empty: the start stops and names the file.
TEST_F(TrambeoSimTest, AStringsFileWithoutTheGamesTextsStopsTheStart)
{
    std::filesystem::create_directories(preferences / "xml");
    std::ofstream(preferences / "xml" / "strings.xml") << "<Strings></Strings>";
    makeSim();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(sim->initialise(),
                 "TrambeoSim: xml/strings\\.xml holds none of the game's texts in enCA \\(such as LOADING_LOADING\\); "
                 "reinstall the game\\.");
}

TEST_F(TrambeoSimTest, ShaderKeysGoToTheGamesTableAndUnknownKeysStopTheProgram)
{
    makeSim();
    EXPECT_EQ(sim->getShader("ui_texture_greyscale"), sim->shaders()->greyscale);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(sim->getShader("no_such_shader"), "Trambeo: Unknown shader: no_such_shader");
}

// The game's mesh library draws its parts with the game's own shader table,
// which the game hands it as its lookup once the content is loaded (the game
// need not run as the engine's: here it does not); a key the table does not
// know draws with the pass's default, logged once.
TEST_F(TrambeoSimTest, AMeshPartWithAnUnknownShaderKeyDrawsWithThePassDefault)
{
    const std::string meshes = R"X(<Meshes><Mesh Id="odd" Source="Invalid" Shader="no_such_shader"/>
        <Mesh Id="lit" Source="Invalid" Shader="geometry"/></Meshes>)X";
    makeSim({}, [&meshes](Libraries& libraries) {
        VQ::MemoryReader reader(meshes.data(), meshes.size());
        auto document = VQ::XMLFile::parse(reader);
        ASSERT_TRUE(document);
        auto library = std::make_shared<MeshNodeLibrary>();
        library->load(*document, nullptr, nullptr);
        libraries.meshNodes = library;
        libraries.meshBounds = library;
    });
    ASSERT_FALSE(currentSim()) << "the engine runs no game in this test";
    sim->initialise();
    sim->tick(0.02);
    ASSERT_EQ(sim->state(), TrambeoSim::Running);
    ASSERT_TRUE(sim->libraries().meshNodes);
    const MeshNodeLibrary& library = *sim->libraries().meshNodes;
    MeshTest::LoggedProblems problems;
    VQ::Scene::Scene scene;
    auto passDefault = std::make_shared<VQ::Shader>("v", "f");
    for (uint32_t pass : {0u, 1u, 2u})
        scene.addRenderPass(pass, passDefault, 0);
    VQ::Scene::Node* root = scene.addRootNode();
    VQ::Scene::Node* odd = library.createNode(scene, root, "odd");
    library.createNode(scene, root, "odd");
    VQ::Scene::Node* lit = library.createNode(scene, root, "lit");
    ASSERT_TRUE(odd && lit);
    ASSERT_EQ(odd->renderEntries.size(), 2u);
    EXPECT_EQ(odd->renderEntries[1].passId, 1u);
    EXPECT_EQ(odd->renderEntries[1].shaderIndex, 0u) << "no shader of its own: the pass's default draws it";
    const auto& slots = scene.getRenderPasses()[1]->extraSlots;
    ASSERT_EQ(slots.size(), 1u) << "only the known key brought a shader of its own";
    const std::shared_ptr<VQ::Shader> geometry = sim->shaders()->get("geometry");
    ASSERT_TRUE(geometry);
    EXPECT_EQ(slots[0].second, geometry);
    ASSERT_EQ(lit->renderEntries.size(), 2u);
    EXPECT_EQ(lit->renderEntries[1].shaderIndex, slots[0].first);
    EXPECT_EQ(problems.count("unknown shader 'no_such_shader'"), 1) << "logged once, naming the key";
}

// Losing focus stops every live sound at once (the soundscape's loops and
// the interface's one-shots alike), on a route and on the city map; the
// soundscape is paused where there is one.
TEST_F(TrambeoSimTest, LosingFocusStopsEverySound)
{
    struct SwappedSoundEngine {
        SwappedSoundEngine() : saved(VQ::Engine::instance().soundEngine)
        {
            fake->initialise();
            VQ::Engine::instance().soundEngine = fake;
        }
        ~SwappedSoundEngine() { VQ::Engine::instance().soundEngine = saved; }
        std::shared_ptr<VQ::SoundEngine> saved;
        std::shared_ptr<AudioTest::FakeSoundEngine> fake = std::make_shared<AudioTest::FakeSoundEngine>();
    } sound;
    const struct {
        const char* where;
        bool introDone;
        Lines journalled;
    } cases[] = {{"on a route", false, {"soundscape pause"}}, {"on the city map", true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        sim.reset();
        if (c.introDone)
            writeProgressWithIntroCompleted();
        makeSim();
        startAndArrive();
        const std::size_t before = sound.fake->effects.size();
        const std::size_t playing = sound.fake->getLiveSoundCount(); // the game's own, if any
        ASSERT_NE(sound.fake->playAsset("sounds/ambient.wav", true), VQ::SoundEngine::NoSound);
        ASSERT_NE(sound.fake->playAsset("sounds/click.wav", false), VQ::SoundEngine::NoSound);
        ASSERT_EQ(sound.fake->getLiveSoundCount(), playing + 2);
        journal.take();
        sim->windowFocusLost();
        EXPECT_EQ(sound.fake->getLiveSoundCount(), 0u);
        ASSERT_GE(sound.fake->effects.size(), before + 2);
        for (std::size_t i = 0; i < sound.fake->effects.size(); ++i) {
            EXPECT_TRUE(sound.fake->effects[i]->stopped) << "sound " << i;
            EXPECT_TRUE(sound.fake->effects[i]->destroyed) << "sound " << i;
        }
        EXPECT_EQ(journal.take(), c.journalled);
        EXPECT_TRUE(sound.fake->isInitialised()) << "the device stays open: only iconifying closes it";
    }
    sim.reset();
}

} // namespace
} // namespace Game
