// The game object: start-up, ticks, window handlers, input, shutdown, and the
// game spaces the screen flow asks for.
#include "game/shell/TrambeoSim.h"

#include "engine/app/Engine.h"
#include "engine/audio/SoundEngine.h"
#include "engine/core/Input.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Preferences.h"
#include "engine/core/SaveProblems.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/platform/Platform.h"
#include "game/data/GameEvents.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/shell/ControllerScreen.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/ShellScreens.h"
#include "game/sound/SoundLibrary.h"
#include "game/world/City.h"
#include "game/world/Route.h"

#include <algorithm>
#include <iterator>

namespace Game {

namespace {

// The first story route; a player who has not completed it starts there.
constexpr const char* introRouteId = "intro_1";
// Fixed, so that whatever the soundscape picks at random repeats run to run.
constexpr uint32_t randomSeed = 5849;
// How long a route's soundscape takes to fade in once the route starts.
constexpr double soundScapeFadeSeconds = 1.5;

// Texts the shell shows before anything else; a strings file holding none of
// them is not one the game can run with.
constexpr const char* essentialTextIds[] = {"LOADING_LOADING", "UI_OK", "UI_CANCEL", "UI_CONFIRM_EXIT"};

// What the player is told when a save fails or a damaged saved file is set
// aside (its text names the file it was kept as).
const char* saveProblemTextId(VQ::SavedFile file, VQ::SaveProblem problem)
{
    const bool progress = file == VQ::SavedFile::Progress;
    switch (problem) {
    case VQ::SaveProblem::NoSpace: return progress ? "SAVE_PROGRESS_NO_SPACE" : "SAVE_SETTINGS_NO_SPACE";
    case VQ::SaveProblem::NotAllowed: return progress ? "SAVE_PROGRESS_NOT_ALLOWED" : "SAVE_SETTINGS_NOT_ALLOWED";
    case VQ::SaveProblem::Unreadable: return progress ? "SAVE_PROGRESS_UNREADABLE" : "SAVE_SETTINGS_UNREADABLE";
    case VQ::SaveProblem::SetAside: return progress ? "SAVE_PROGRESS_SET_ASIDE" : "SAVE_SETTINGS_SET_ASIDE";
    case VQ::SaveProblem::NoResources:
        return progress ? "SAVE_PROGRESS_NO_RESOURCES" : "SAVE_SETTINGS_NO_RESOURCES";
    case VQ::SaveProblem::Other: break;
    }
    return progress ? "SAVE_PROGRESS_FAILED" : "SAVE_SETTINGS_FAILED";
}

VQ::Vec2 screenSize()
{
    auto graphics = VQ::Engine::instance().currentGraphicsEngine();
    if (!graphics)
        return {0.0f, 0.0f};
    return {static_cast<float>(graphics->getPixelWidth()), static_cast<float>(graphics->getPixelHeight())};
}

// Escape's answer to the topmost question or box on the stack; false when
// none shows. Main thread.
bool closeTopmostBox(VQ::UIStack& stack)
{
    const auto screens = stack.getScreens();
    for (auto screen = screens.rbegin(); screen != screens.rend(); ++screen) {
        if (auto question = std::dynamic_pointer_cast<ConfirmationScreen>(*screen)) {
            VQ::logMessage(VQ::LogInfo, "TrambeoSim: Escape answers %s with Cancel.",
                           question->getMessageId().c_str());
            question->cancel();
            return true;
        }
        if (auto box = std::dynamic_pointer_cast<ClosesOnEscape>(*screen)) {
            VQ::logMessage(VQ::LogInfo, "TrambeoSim: Escape closes %s.", (*screen)->getName().c_str());
            box->closeOnEscape();
            return true;
        }
    }
    return false;
}

} // namespace

TrambeoSim* currentSim()
{
    return dynamic_cast<TrambeoSim*>(VQ::currentGame());
}

TrambeoSim::TrambeoSim(Parts parts)
    : secondObjectId_(VQ::takeObjectId()), random_(randomSeed), parts_(std::move(parts))
{
    if (!parts_.factory)
        VQ::fatalError("TrambeoSim: made without its screen flow's parts.");
    VQ::logMessage(VQ::LogInfo, "TrambeoSim: Scale: %.2f; expected formats: none.", VQ::currentDisplayScale());
    shaders_ = std::make_shared<Shaders>();
    flow_ = std::make_shared<TSViewManager>(*parts_.factory, *this, parts_.screens);
    flow_->listen();
    localisation_ = std::make_shared<VQ::LocalisationLibrary>();
}

TrambeoSim::~TrambeoSim()
{
    // Without a shutdown (tests, a failed start) the members still go in
    // the shutdown's order.
    {
        std::lock_guard lock(spaceMutex_);
        {
            std::lock_guard ports(portsMutex_);
            soundScape_.reset();
        }
        space_.reset();
        player_.reset();
    }
    flow_.reset();
    libraries_.release();
    shaders_.reset();
    VQ::logMessage(VQ::LogInfo, "TrambeoSim: released.");
}

void TrambeoSim::applySystemVolume()
{
    if (auto sound = VQ::Engine::instance().soundEngine)
        sound->setSystemVolume(VQ::getFloatPreference("SystemVolume", 1.0f));
}

void TrambeoSim::initialise()
{
    applySystemVolume();
    // Image variants exist for these display scales; the library picks the
    // one for the display.
    VQ::Engine::instance().textureLibrary.setScales({1.0f, 2.0f, 3.0f, 4.0f});
    // The two fonts load on the IO thread; the handles are not kept.
    VQ::FontLibrary& fonts = VQ::Engine::instance().fontLibrary;
    fonts.load("LibraSans", "fonts/LibraSans/LibraSans.otf");
    fonts.load("Slapa", "fonts/Slapa/Slapa.otf");
    if (!parts_.stringsFile.empty()) {
        localisation_->load(parts_.stringsFile);
        localisation_->setLanguage(VQ::getUserLanguage());
        // Without any of these every label would stand empty, saying nothing.
        const bool usable = std::any_of(std::begin(essentialTextIds), std::end(essentialTextIds),
                                        [this](const char* id) { return localisation_->hasString(id); });
        if (!usable)
            VQ::fatalError("TrambeoSim: %s holds none of the game's texts in %s (such as %s); reinstall the game.",
                           parts_.stringsFile.c_str(), localisation_->getCurrentLanguage().c_str(),
                           essentialTextIds[0]);
    }
    // A save that waits for another copy of the game (or the start, for a
    // damaged progress file) says so over whatever shows, loading screen
    // included, and over the screens of a transition meanwhile, until the
    // wait is over.
    VQ::setSaveWaitHandler([](VQ::SavedFile, VQ::SaveWait stage) {
        if (stage == VQ::SaveWait::Started)
            VQ::ThreadEventListeners<SaveWaitStarted>::trigger(SaveWaitStarted{"SAVE_PROGRESS_WAITING"});
        else
            VQ::ThreadEventListeners<SaveWaitEnded>::trigger(SaveWaitEnded{});
    });
    if (auto loading = parts_.factory->makeLoadingScreen())
        flow_->screens().push(std::move(loading));
    int32_t created = Created;
    state_.compare_exchange_strong(created, Initialised);
}

void TrambeoSim::tick(double elapsedSeconds)
{
    if (state_.load() == Initialised) {
        loadGameData();
        return;
    }
    std::vector<std::function<void()>> afterTick;
    {
        std::lock_guard tickLock(tickMutex_);
        if (state_.load() == Running) {
            std::lock_guard spaceLock(spaceMutex_);
            // A space that has been ended is only waiting to be dropped:
            // ticking it could still end a route behind the next screen.
            if (!spaceEnded_) {
                if (soundScape_)
                    soundScape_->update(elapsedSeconds);
                if (space_)
                    space_->tick(elapsedSeconds);
            }
            if (auto view = currentWorldView())
                view->flushQueuedWork();
        }
        std::lock_guard queued(afterTickMutex_);
        afterTick.swap(afterTick_);
    }
    // Outside every lock of the game: a save may wait for another copy of
    // the game, and the window's input, handlers, drawing and a quit must
    // not wait with it.
    for (auto& work : afterTick)
        work();
}

void TrambeoSim::loadGameData()
{
    std::lock_guard loading(loadMutex_);
    {
        std::lock_guard tickLock(tickMutex_);
        if (state_.load() != Initialised)
            return;
        VQ::logMessage(VQ::LogInfo, "TrambeoSim: loading the game data and the player's progress.");
        const VQ::ActivityNote note("loading the game data");
        parts_.loadContent(libraries_);
        // The mesh parts find their shaders in the game's table. The lookup
        // holds the table weakly: it goes with the game.
        if (libraries_.meshNodes) {
            std::weak_ptr<const Shaders> table = shaders_;
            libraries_.meshNodes->setShaderLookup([table](const std::string& key) -> std::shared_ptr<VQ::Shader> {
                auto shaders = table.lock();
                return shaders ? shaders->get(key) : nullptr;
            });
        }
    }
    // Outside tickMutex: a damaged file is moved aside only under the save
    // lock, which another copy of the game may hold for a while, and the
    // window's handlers (minimising takes tickMutex) must not wait with it.
    // Nothing else reaches the player until it is published below.
    auto player = std::make_shared<Player>();
    if (libraries_.routes)
        player->setRouteLibrary(libraries_.routes);
    {
        const VQ::ActivityNote note("loading the player's progress");
        player->load();
    }
    {
        std::lock_guard tickLock(tickMutex_);
        // A shutdown waits for the load (loadMutex), so nothing has been
        // released; the state is checked all the same, as at the start.
        if (state_.load() != Initialised)
            return;
        player_ = player;
        state_.store(Running);
    }
    const bool playIntro = !player->hasCompletedRoute(introRouteId);
    VQ::logMessage(VQ::LogInfo, "TrambeoSim: data loaded; %s.",
                   playIntro ? "starting with the introduction" : "starting on the city map");
    // A first piece of work handed to the draw thread from here shows that
    // the graphics objects' hand-off reaches it.
    VQ::postToRenderThread([] {
        if (VQ::onRenderThread())
            VQ::logMessage(VQ::LogInfo, "TrambeoSim: work handed over by the tick thread ran on the draw thread.");
        else
            VQ::logMessage(VQ::LogProblem, "TrambeoSim: work handed over by the tick thread ran off the draw thread.");
    });
    VQ::ThreadEventListeners<TransitionFromInitialisation>::trigger(TransitionFromInitialisation{playIntro});
}

void TrambeoSim::handleInput(VQ::Input& input)
{
    if (input.hasActiveOwners())
        return;
    if (input.getType() == VQ::Input::typeKey && input.getId() == 0) {
        // Asked once per press: the key's repeats and its release come back
        // as the same, already begun record and must not raise the question
        // again.
        if (input.hasBegun())
            return;
        // While a question shows (this one, or Restart's), Escape answers it
        // as its Cancel button would rather than raising another over it; a
        // box (the about page, the screen settings, a pop-up) it closes as
        // its own button would. It asks to leave only when none shows.
        if (flow_ && closeTopmostBox(*flow_->getUIStack()))
            return;
        ShowConfirmation confirmation;
        confirmation.messageId = "UI_CONFIRM_EXIT";
        confirmation.confirmLabelId = "UI_OK";
        confirmation.cancelLabelId = "UI_CANCEL";
        // A store, so the main loop wakes and ends the run at once.
        confirmation.onConfirm = [] { VQ::quitRequested.store(true); };
        VQ::ThreadEventListeners<ShowConfirmation>::trigger(std::move(confirmation));
        return;
    }
    if (flow_)
        flow_->handleInput(input);
    // The state is atomic: input never waits for a tick (the first one loads
    // all the data).
    if (state_.load() != Running || input.hasActiveOwners())
        return;
    std::shared_ptr<GameSpace> space;
    {
        std::lock_guard lock(spaceMutex_);
        if (!spaceEnded_)
            space = space_;
    }
    if (space)
        space->handleInput(input);
}

bool TrambeoSim::windowCloseRequested()
{
    VQ::logMessage(VQ::LogInfo, "TrambeoSim: the window closes.");
    return true;
}

void TrambeoSim::shutdown()
{
    // A tick in progress finishes first (the first one's loading included);
    // later ticks see the state and do nothing, so none reaches what is
    // released here.
    std::lock_guard loading(loadMutex_);
    std::lock_guard tickLock(tickMutex_);
    state_.store(ShutDown);
    std::shared_ptr<TSViewManager> flow;
    {
        std::lock_guard lock(spaceMutex_);
        {
            std::lock_guard ports(portsMutex_);
            soundScape_.reset();
        }
        space_.reset();
        player_.reset();
        flow = std::move(flow_);
    }
    // The screen flow's own mutex comes after spaceMutex; its release takes it.
    flow.reset();
    VQ::setSaveProblemHandler({});
    VQ::setSaveWaitHandler({});
    VQ::logMessage(VQ::LogInfo, "TrambeoSim: shut down.");
}

void TrambeoSim::invalidateGraphics()
{
    if (flow_)
        flow_->invalidateGraphics();
    shaders_->invalidateGraphics();
}

void TrambeoSim::restoreGraphics()
{
    shaders_->restoreGraphics();
    // A resize during loading skips the meshes: buffers made later upload
    // when they are made.
    if (state_.load() == Running && libraries_.meshNodes)
        libraries_.meshNodes->uploadGeometry();
    if (flow_)
        flow_->restoreGraphics();
}

void TrambeoSim::windowIconified()
{
    std::shared_ptr<ShellSoundScape> scape;
    std::shared_ptr<GameSpace> space;
    {
        std::lock_guard lock(spaceMutex_);
        scape = soundScape_;
        space = space_;
    }
    if (scape)
        scape->pause();
    if (space)
        space->pause();
    // Waits for a running tick to end.
    std::lock_guard tickLock(tickMutex_);
}

void TrambeoSim::windowRestored()
{
    std::shared_ptr<ShellSoundScape> scape;
    std::shared_ptr<GameSpace> space;
    {
        std::lock_guard lock(spaceMutex_);
        scape = soundScape_;
        space = space_;
    }
    applySystemVolume();
    if (space)
        space->resume();
    if (scape)
        scape->resume();
}

void TrambeoSim::windowFocusLost()
{
    std::shared_ptr<ShellSoundScape> scape;
    {
        std::lock_guard lock(spaceMutex_);
        scape = soundScape_;
    }
    if (scape)
        scape->pause();
    if (auto sound = VQ::Engine::instance().soundEngine)
        sound->stopAll();
}

void TrambeoSim::windowFocusGained()
{
    std::shared_ptr<ShellSoundScape> scape;
    {
        std::lock_guard lock(spaceMutex_);
        scape = soundScape_;
    }
    if (!scape)
        return;
    applySystemVolume();
    scape->resume();
}

void TrambeoSim::update(double elapsedSeconds)
{
    if (flow_)
        flow_->update(elapsedSeconds);
}

void TrambeoSim::draw()
{
    if (flow_)
        flow_->draw();
    if (!firstFrameDrawn_.exchange(true))
        VQ::logMessage(VQ::LogInfo, "TrambeoSim: first frame drawn.");
}

VQ::ViewManager* TrambeoSim::getViewManager()
{
    return flow_.get();
}

std::string TrambeoSim::localise(const std::string& textId)
{
    return localisation_->getString(textId);
}

std::shared_ptr<VQ::Shader> TrambeoSim::getShader(const std::string& key)
{
    if (auto shader = shaders_->get(key))
        return shader;
    VQ::fatalError("Trambeo: Unknown shader: %s", key.c_str());
}

std::shared_ptr<WorldView> TrambeoSim::currentWorldView()
{
    auto flow = flow_;
    return flow ? flow->currentView() : nullptr;
}

std::shared_ptr<RouteViewPort> TrambeoSim::routeView()
{
    return getView<RouteViewPort>();
}

std::shared_ptr<CityViewPort> TrambeoSim::cityView()
{
    return getView<CityViewPort>();
}

std::shared_ptr<SoundScapePort> TrambeoSim::soundScape()
{
    std::lock_guard lock(portsMutex_);
    return soundScape_;
}

std::shared_ptr<const MeshBoundsPort> TrambeoSim::meshes()
{
    return libraries_.meshBounds;
}

std::shared_ptr<GameSpace> TrambeoSim::currentSpace()
{
    std::lock_guard lock(spaceMutex_);
    return space_;
}

void TrambeoSim::endGameSpace()
{
    std::lock_guard lock(spaceMutex_);
    if (soundScape_)
        soundScape_->shutdown();
    if (space_)
        space_->leave();
    spaceEnded_ = true;
}

void TrambeoSim::dropGameSpace()
{
    std::lock_guard lock(spaceMutex_);
    {
        std::lock_guard ports(portsMutex_);
        soundScape_.reset();
    }
    space_.reset();
    spaceEnded_ = false;
}

void TrambeoSim::initialiseRouteSpace(const std::string& storyId, const std::string& routeId)
{
    std::lock_guard lock(spaceMutex_);
    const RouteLibrary& routes = libraries_.getRoutes();
    RouteServices services;
    services.routes = libraries_.routes;
    services.tiles = libraries_.tiles;
    services.pieces = libraries_.pieces;
    services.player = player_;
    services.ports = this;
    services.screenSize = screenSize;
    services.runAfterTick = [this](std::function<void()> work) {
        std::lock_guard queued(afterTickMutex_);
        afterTick_.push_back(std::move(work));
    };
    auto route = std::make_shared<Route>(routes.getStory(storyId), routes.getStoryRoute(routeId), services);
    space_ = route;
    spaceEnded_ = false;
    {
        std::lock_guard ports(portsMutex_);
        soundScape_ = parts_.factory->makeSoundScape();
    }
    if (!route->initialise())
        VQ::fatalError("TS: Failed to initialise game space.");
}

void TrambeoSim::initialiseCitySpace(const std::string& storyId)
{
    std::lock_guard lock(spaceMutex_);
    CityServices services;
    services.routes = libraries_.routes;
    services.player = player_;
    services.ports = this;
    std::shared_ptr<SoundLibrary> sounds = libraries_.sounds;
    services.playSound = [sounds](const std::string& soundId) {
        if (!sounds)
            return;
        if (auto sound = sounds->getSound(soundId))
            sound->play(false);
    };
    services.screenSize = screenSize;
    auto city = std::make_shared<City>(services);
    space_ = city;
    spaceEnded_ = false;
    if (!city->initialise())
        VQ::fatalError("TS: Failed to initialise city space.");
    if (storyId.empty())
        city->refreshTiles();
    else
        city->refreshStoryTiles(storyId);
}

void TrambeoSim::startGameSpace(bool skipIntro)
{
    // From the first arrival on, a failed save is shown over the play (a
    // message raised earlier would go with the screens a transition clears);
    // what failed before, such as progress that could not be read, comes now.
    VQ::setSaveProblemHandler([](VQ::SavedFile file, VQ::SaveProblem problem, const std::string& detail) {
        ShowTemporaryMessageEvent event{saveProblemTextId(file, problem), {}};
        if (!detail.empty())
            event.arguments.push_back(detail);
        VQ::ThreadEventListeners<ShowTemporaryMessageEvent>::trigger(std::move(event));
    });
    std::lock_guard lock(spaceMutex_);
    if (space_)
        space_->start(skipIntro);
    if (soundScape_) {
        soundScape_->startFadingIn(soundScapeFadeSeconds);
        soundScape_->registerHandlers();
    }
}

} // namespace Game
