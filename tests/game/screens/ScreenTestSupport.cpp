/*
 * Gives the screens' tests a fake game service layer, a fixture around it, and helpers to click,
 * run events and read labels. The fake records sounds, pops, volumes and clear areas, and answers
 * texts, projections and libraries from fields the test sets. Sounds and pops sit behind a mutex,
 * and their readers return copies taken under it. The fixture sets the assets and preferences
 * folders and installs the fake for the test's life. Engine setup and font loading run once per
 * process.
 */
#include "ScreenTestSupport.h"

#include "engine/core/Files.h"
#include "engine/app/Engine.h"
#include "engine/core/AppServices.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Game.h"
#include "engine/core/IOEngine.h"
#include "engine/core/Input.h"
#include "engine/text/Font.h"
#include "engine/text/FontLibrary.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Unicode.h"
#include "engine/ui/Label.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>

namespace ScreenTest {

// Fails hard unless loadShippedLibraries, or the test itself, has set the library first; routes()
// follows the same rule.
const Game::PieceLibrary& FakeServices::pieces() {
    if (!pieceLibrary)
        VQ::fatalError("Attempting to get pieces library before initialisation.");
    return *pieceLibrary;
}

const Game::RouteLibrary& FakeServices::routes() {
    if (!routeLibrary)
        VQ::fatalError("Attempting to get routes library before initialisation.");
    return *routeLibrary;
}

void FakeServices::playSound(const std::string& soundId) {
    // Taken under the same mutex that soundsPlayed locks to copy the list.
    std::lock_guard lock(mutex);
    sounds.push_back(soundId);
}

std::string FakeServices::localise(const std::string& key) {
    // Looked up in this order: the test's own texts, then the engine's current game (only with
    // gameTexts set and a game present), else the bracketed key. For example, "UI_OK" missing from
    // texts with gameTexts false gives "[UI_OK]".
    auto it = texts.find(key);
    if (it != texts.end())
        return it->second;
    if (VQ::Game* game = gameTexts ? VQ::currentGame() : nullptr)
        return game->localise(key);
    return "[" + key + "]";
}

void FakeServices::popScreen(const std::string& name) {
    std::lock_guard lock(mutex);
    pops.push_back(name);
}

void FakeServices::keepRouteClearOf(const VQ::Rect2d& area) {
    // Each area is kept, then passed to routeView when a test has set one.
    clearAreas.push_back(area);
    if (routeView)
        routeView(area);
}

bool FakeServices::worldToScreen(const VQ::Vec3& world, VQ::Vec2& out) {
    if (!hasView)
        return false;
    // A set projection wins over the offset. Without one, z is dropped: world (10, 20, 5) with
    // offset (1, 2) gives (11, 22).
    if (projection) {
        out = projection(world);
        return true;
    }
    out = {world.x + projectionOffset.x, world.y + projectionOffset.y};
    return true;
}

Game::ScreenServices::TileSight FakeServices::tileSight(std::int32_t) {
    return sight;
}

void FakeServices::setSystemVolume(float v) {
    volume = v;
    // Every value is appended, so a test sees each change in order and not only the last.
    volumesSet.push_back(v);
}

std::vector<std::string> FakeServices::soundsPlayed() const {
    std::lock_guard lock(mutex);
    return sounds;
}

std::vector<std::string> FakeServices::popped() const {
    std::lock_guard lock(mutex);
    return pops;
}

ScreenFixture::ScreenFixture() : savedAssets(VQ::assetsFolder), savedPrefs(VQ::preferencesFolder) {
    static std::atomic<int> counter{0};
    // A random number plus a process-wide counter, so fixtures in parallel processes or one after
    // another never share a folder.
    scratch = std::filesystem::temp_directory_path() /
              ("vq_screen_test_" + std::to_string(std::random_device{}()) + "_" + std::to_string(counter++));
    // Made here so that writeLayout's files have a folder to land in.
    std::filesystem::create_directories(scratch / "xml" / "ui");
    VQ::assetsFolder = VQ_TEST_ASSETS_DIR;
    VQ::preferencesFolder = scratch.string();
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The engine object (made on first use, as the event queues need it)
        // installs its own, empty font library: make it first, then replace
        // that library with one that holds the game's fonts.
        VQ::Engine::instance();
        VQ::registerUINodeTypes();
        // The game's two fonts, loaded once for the process, as the engine
        // loads them at start-up.
        static auto io = std::make_shared<VQ::IOEngine>();
        // Static, so the library whose address is installed outlives every fixture.
        static VQ::FontLibrary fonts;
        fonts.initialiseFreeType();
        fonts.setIOEngine(io);
        for (auto font : {fonts.load("LibraSans", "fonts/LibraSans/LibraSans.otf"),
                          fonts.load("Slapa", "fonts/Slapa/Slapa.otf")}) {
            // Waits up to ten seconds for each font that loads as an I/O object; other font
            // objects are used as they are.
            if (auto loading = std::dynamic_pointer_cast<VQ::IOObject>(font))
                loading->waitUntilDone(std::chrono::seconds(10));
        }
        VQ::installFontLibrary(&fonts);
    });
    Game::installScreenServices(fake);
}

ScreenFixture::~ScreenFixture() {
    // The services are uninstalled before the folders are restored. remove_all takes an error
    // code, so a failed delete is ignored and never throws from the destructor.
    Game::installScreenServices(nullptr);
    VQ::assetsFolder = savedAssets;
    VQ::preferencesFolder = savedPrefs;
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

std::string ScreenFixture::writeLayout(const std::string& name, const std::string& text) {
    const std::string path = "xml/ui/" + name;
    std::ofstream out(scratch / path);
    out << text;
    // The relative path is returned; the file itself lands in the scratch preferences folder.
    return path;
}

void ScreenFixture::loadShippedLibraries() {
    fake->pieceLibrary = std::make_shared<Game::PieceLibrary>();
    fake->pieceLibrary->load();
    fake->routeLibrary = std::make_shared<Game::RouteLibrary>();
    fake->routeLibrary->load();
    // The player's progress is given the same route library the fake services serve.
    fake->playerProgress->setRouteLibrary(fake->routeLibrary);
}

void clickAt(const std::shared_ptr<VQ::UIElement>& root, VQ::Vec2 point) {
    auto input = std::make_shared<VQ::MouseInput>(0, point);
    input->setPosition(point.x, point.y);
    // The tree sees the input before its began and ended notices, in that order.
    root->handleInput(*input);
    input->notifyBegan();
    input->notifyEnded();
}

void click(const std::shared_ptr<VQ::UIElement>& root, const std::shared_ptr<VQ::UIElement>& element) {
    const VQ::Vec2 a = element->getAbsolutePosition();
    const VQ::Vec2 s = element->getSize();
    // The element's centre: at (100, 50) with size (40, 20), the click lands at (120, 60).
    clickAt(root, {a.x + s.x / 2.0f, a.y + s.y / 2.0f});
}

namespace {

// A game that does nothing but answer text ids from xml/strings.xml in the enCA language.
class TextsGame : public VQ::Game {
public:
    TextsGame() {
        texts.load("xml/strings.xml");
        texts.setLanguage("enCA");
    }
    void initialise() override {}
    void update(double) override {}
    void draw() override {}
    void tick(double) override {}
    std::string localise(const std::string& textId) override { return texts.getString(textId); }

private:
    VQ::LocalisationLibrary texts;
};

} // namespace

ShippedTexts::ShippedTexts() {
    // The engine's game, even if empty, is moved out here and put back by the destructor.
    replaced = std::move(VQ::Engine::instance().game);
    VQ::Engine::instance().game = std::make_unique<TextsGame>();
}

ShippedTexts::~ShippedTexts() {
    VQ::Engine::instance().game = std::move(replaced);
}

void pump() {
    // The queues the events were posted to: the installed services' (a GL
    // test's own), else the engine object's.
    VQ::AppServices* services = VQ::appServices();
    auto& dispatcher = services ? services->eventQueues() : *VQ::Engine::instance().eventDispatcher;
    // A fixed eight rounds, each running the tick queue and then the draw queue. Events that one
    // queue's handlers post are run in a later round.
    for (int i = 0; i < 8; ++i) {
        dispatcher.runTickQueue();
        dispatcher.runDrawQueue();
    }
}

std::string labelText(const std::shared_ptr<VQ::UIElement>& from, const std::string& tag) {
    auto label = from->findDescendantByTag<VQ::Label>(tag);
    const std::string shown = VQ::Unicode::utf32ToUtf8(label->getText());
    // Only texts longer than two characters in brackets are checked. For "[UI_OK]" the label's
    // text id must be "UI_OK"; "[]" is not checked.
    if (shown.size() > 2 && shown.front() == '[' && shown.back() == ']') {
        EXPECT_EQ(label->getTextId(), shown.substr(1, shown.size() - 2)) << tag << " records the key of its text";
    }
    return shown;
}

std::string uniqueName(const std::string& stem) {
    static std::atomic<int> counter{0};
    // The counter is shared by every caller: "menu" gives "menu_0.xml", and the next call
    // "menu_1.xml".
    return stem + "_" + std::to_string(counter++) + ".xml";
}

} // namespace ScreenTest
