// Helpers of the screens' tests: services that record what the screens ask
// of the game (sounds, pops, texts) and answer from fields the test sets,
// layouts written from text, and the shipped data libraries.
#pragma once

#include "engine/core/Game.h"
#include "engine/core/Maths.h"
#include "engine/ui/UIBuilder.h"
#include "game/data/PieceLibrary.h"
#include "game/data/Player.h"
#include "game/data/RouteLibrary.h"
#include "game/screens/ScreenServices.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ScreenTest {

class FakeServices : public Game::ScreenServices {
public:
    std::shared_ptr<Game::Route> currentRoute() override { return route; }
    Game::Player& player() override { return *playerProgress; }
    const Game::PieceLibrary& pieces() override;
    const Game::RouteLibrary& routes() override;
    void playSound(const std::string& soundId) override;
    // "[key]" unless texts holds the key, so tests see which key a label got.
    std::string localise(const std::string& key) override;
    void popScreen(const std::string& name) override;
    bool worldToScreen(const VQ::Vec3& world, VQ::Vec2& screen) override;
    TileSight tileSight(std::int32_t cellIndex) override;
    VQ::Vec2 screenSize() override { return screen; }
    void keepRouteClearOf(const VQ::Rect2d& area) override;
    void showNextWaitingScreen() override { ++waitingScreensShown; }
    float systemVolume() override { return volume; }
    void setSystemVolume(float v) override;
    std::string productVersion() override { return version; }

    std::vector<std::string> soundsPlayed() const;
    std::vector<std::string> popped() const;

    std::shared_ptr<Game::Route> route;
    std::shared_ptr<Game::Player> playerProgress = std::make_shared<Game::Player>();
    std::shared_ptr<Game::PieceLibrary> pieceLibrary;
    std::shared_ptr<Game::RouteLibrary> routeLibrary;
    std::map<std::string, std::string> texts;
    // Texts not in `texts` come from the engine's game (the shipped strings,
    // with ShippedTexts) rather than as "[KEY]", so that screens measure
    // their captions as the program shows them.
    bool gameTexts = false;
    bool hasView = true;
    // worldToScreen answers (x, y) of the world point plus this offset,
    // or, when set, what this projection gives.
    VQ::Vec2 projectionOffset{0, 0};
    std::function<VQ::Vec2(const VQ::Vec3&)> projection;
    TileSight sight = TileSight::NoRouteView;
    // Every area keepRouteClearOf was given, and where to pass it on.
    std::vector<VQ::Rect2d> clearAreas;
    std::function<void(const VQ::Rect2d&)> routeView;
    VQ::Vec2 screen{800, 600};
    float volume = 1.0f;
    std::vector<float> volumesSet;
    std::string version = "0.1.0";
    int waitingScreensShown = 0;

private:
    mutable std::mutex mutex;
    std::vector<std::string> sounds;
    std::vector<std::string> pops;
};

// Installs fresh fake services for the test's life, with the node types
// registered and the assets folder at the build's assets; layouts the test
// writes go to a scratch preferences folder, which the file access reads
// first.
class ScreenFixture {
public:
    ScreenFixture();
    ~ScreenFixture();
    FakeServices& services() { return *fake; }
    // Writes xml/ui/<name> into the scratch folder; returns its path.
    std::string writeLayout(const std::string& name, const std::string& text);
    // Loads the shipped pieces and routes into the fake services.
    void loadShippedLibraries();

private:
    std::shared_ptr<FakeServices> fake = std::make_shared<FakeServices>();
    std::string savedAssets, savedPrefs;
    std::filesystem::path scratch;
};

// While it lives, the engine's game answers the layouts' text ids (TEXTID)
// from the shipped strings, as the running game does, so that labels such as
// the HUD's measure as they show (without a game they are empty). Make it
// after a ScreenFixture, which points the assets folder at the build's.
class ShippedTexts {
public:
    ShippedTexts();
    ~ShippedTexts();
    ShippedTexts(const ShippedTexts&) = delete;
    ShippedTexts& operator=(const ShippedTexts&) = delete;

private:
    std::unique_ptr<VQ::Game> replaced;
};

// A left-button click at the centre of the element: offered to the tree from
// `root`, then began and ended, as the UI stack and the input records do.
void click(const std::shared_ptr<VQ::UIElement>& root, const std::shared_ptr<VQ::UIElement>& element);
// A left-button release at a point after a press there.
void clickAt(const std::shared_ptr<VQ::UIElement>& root, VQ::Vec2 point);
// Runs the tick and draw event queues until both are empty.
void pump();

// The text of the label tagged `tag` under `from`. A text that the fake
// services localised ("[KEY]") must also carry KEY as the label's text id.
std::string labelText(const std::shared_ptr<VQ::UIElement>& from, const std::string& tag);

// A unique name for a test's own layout (the builder caches files by path).
std::string uniqueName(const std::string& stem);

} // namespace ScreenTest
