// The HUD and the screens drawn for real at the smallest windows (800 x 480,
// 800 x 600) and at full-screen sizes (1280 x 1024, 1920 x 1080), with the
// shipped layouts, images, fonts and texts; and the city map and the routes
// under them, drawn by the game's views with the shipped meshes, routes
// played by the rules to each of their ends under the results. Each frame
// is kept as a picture under the build tree (screenshots/), and probes check
// that panels, buttons and texts are where the layouts put them and in the
// interface's colours, and that what the player must see of the world is in
// sight.
#include "ScreenTestSupport.h"
#include "UITestSupport.h"
#include "WindowShapes.h"

#include "tests/engine/graphics/GLTestContext.h"

#include "engine/app/Engine.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/XMLFile.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Scene.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/ui/Label.h"
#include "engine/ui/UIController.h"
#include "engine/ui/UIStack.h"
#include "game/data/GameEvents.h"
#include "game/screens/HUD.h"
#include "game/screens/InfoScreens.h"
#include "game/screens/LevelCompleteScreen.h"
#include "game/screens/MapScreen.h"
#include "game/screens/PopupScreens.h"
#include "game/screens/ScreenRules.h"
#include "game/shell/CityView.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/RouteView.h"
#include "game/world/City.h"
#include "game/world/GamePiece.h"
#include "game/world/GamePieceController.h"
#include "game/world/HexGrid.h"
#include "game/world/PlayerController.h"
#include "game/world/Route.h"
#include "RouteTestSupport.h"

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace {

using namespace Game;
using Pixel = std::array<uint8_t, 4>;

// The interface's colours (tools/images/make_images.py).
const Pixel paper{0xF6, 0xEE, 0xDC, 255};
const Pixel slate{0x34, 0x46, 0x5E, 255};
// What stands for the 3-D world behind the screens.
const Pixel world{90, 140, 110, 255};

bool near(const Pixel& a, const Pixel& b, int tolerance = 12) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

// The button faces are gradients: told apart by hue.
bool isTeal(const Pixel& p) {
    return p[1] > p[0] + 50 && p[2] > p[0] + 40;
}
bool isAmber(const Pixel& p) {
    return p[0] > 200 && p[0] > p[1] + 30 && p[1] > p[2] + 40;
}
bool isCoral(const Pixel& p) {
    return p[0] > 180 && p[0] > p[1] + 80 && p[1] > p[2];
}
bool isMist(const Pixel& p) {
    return p[0] > 120 && p[0] < 190 && p[1] >= p[0] && p[1] - p[0] <= 20 && p[2] - p[0] >= 5 && p[2] - p[0] <= 35;
}
// The world seen through a screen's dimming veil.
bool isDimmedWorld(const Pixel& p) {
    return p[0] < world[0] - 20 && p[1] < world[1] - 30 && p[2] < world[2] - 20;
}
const Pixel paperDark{0xE4, 0xD6, 0xB8, 255};

std::string show(const Pixel& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// A game that answers the layouts' text ids from the shipped strings.
class TextGame : public VQTest::TestGame {
public:
    std::string localise(const std::string& id) override { return texts.getString(id); }
    VQ::LocalisationLibrary texts;
};

struct Size {
    int width, height;
};

class ScreenShots : public testing::TestWithParam<Size> {
protected:
    // One window and graphics engine for every picture: the fonts' glyph pages
    // live for the whole process, and their GPU copies with the context.
    static void SetUpTestSuite() {
        VQ::Engine::instance();
        VQ::clearRenderThreadTarget();
        VQ::setLocalRenderThread();
        context = new VQTest::GLContext(1920, 1200);
        if (!context->ok())
            return;
        engine = new VQ::GraphicsEngineGL();
        engine->initialise();
        engine->installHandOff();
        engine->recordRenderThread();
        engine->initialiseGL();
    }
    static void TearDownTestSuite() {
        VQ::Shader::bind(nullptr);
        VQ::Engine::instance().textureLibrary.forEachTexture([](VQ::BaseTexture& t) { t.invalidate(); });
        delete engine;
        engine = nullptr;
        VQ::runLocalRenderQueue();
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(context->ok()) << context->problem();
        fixture = std::make_unique<ScreenTest::ScreenFixture>();
        fixture->loadShippedLibraries();
        size = GetParam();
        engine->setViewportAndPixelSize({0, 0, float(size.width), float(size.height)}, size.width, size.height);
        engine->setClearColour(world[0] / 255.0f, world[1] / 255.0f, world[2] / 255.0f, 1);
        engine->applyViewport();
        services = std::make_unique<VQTest::TestServices>();
        services->graphicsEngine = engine;
        game = std::make_unique<TextGame>();
        game->shaders = [](const std::string& key) { return engine->getShaders().get(key); };
        game->texts.load("xml/strings.xml");
        game->texts.setLanguage("enCA");
        services->game = game.get();
        // The screens' own texts come through the screen services.
        auto strings = VQ::XMLFile::load("xml/strings.xml");
        for (const auto& s : strings->getChildren("String")) {
            const std::string id = s->getStringAttribute("Id");
            fixture->services().texts[id] = game->texts.getString(id);
        }
        fixture->services().screen = {float(size.width), float(size.height)};
    }
    void TearDown() override {
        game.reset();
        services.reset();
        VQ::runLocalRenderQueue();
        fixture.reset();
    }
    // Draws the screen's tree over the world colour, keeps the picture and
    // returns nothing; probes read the framebuffer afterwards.
    void shoot(const std::shared_ptr<VQ::UIElement>& root, const std::string& name) {
        // Two frames, as the game draws them: textures and glyph pages filled
        // during the first are up to date in the second.
        for (int frame = 0; frame < 2; ++frame) {
            engine->clear();
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            root->drawTree(VQ::Mat4::ortho(0, float(size.width), 0, float(size.height), -1, 1), VQ::Mat4::identity(),
                           1.0f);
            glFinish();
        }
        keep(name);
    }
    // Writes the frame as screenshots/<name>_<width>x<height>.png.
    void keep(const std::string& name) {
        std::vector<uint8_t> pixels(size_t(size.width) * size.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // PNG rows run top to bottom; GL's from the bottom.
        std::vector<uint8_t> flipped(pixels.size());
        const size_t row = size_t(size.width) * 4;
        for (int y = 0; y < size.height; ++y)
            std::copy_n(&pixels[size_t(size.height - 1 - y) * row], row, &flipped[size_t(y) * row]);
        for (size_t i = 3; i < flipped.size(); i += 4)
            flipped[i] = 255;
        const std::filesystem::path folder = std::filesystem::path(VQ_TEST_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = size.width;
        image.height = size.height;
        image.format = PNG_FORMAT_RGBA;
        const std::string file =
            (folder / (name + "_" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png")).string();
        EXPECT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, flipped.data(), 0, nullptr)) << file;
    }
    Pixel at(const std::shared_ptr<VQ::UIElement>& e, float fx, float fy) {
        const VQ::Vec2 p = e->getAbsolutePosition();
        const VQ::Vec2 s = e->getSize();
        return VQTest::readPixel(int(p.x + s.x * fx), int(p.y + s.y * fy));
    }
    // The face of an element's background image `tag` (a button's "Up", a
    // panel's "Fill"), a few units in from its left edge, at half its height:
    // clear of the captions, which are centred.
    Pixel face(const std::shared_ptr<VQ::UIElement>& e, const char* tag) {
        auto image = e->findDescendantByTag(tag, true);
        const VQ::Vec2 p = image->getAbsolutePosition();
        const VQ::Vec2 s = image->getSize();
        return VQTest::readPixel(int(p.x + 4), int(p.y + s.y / 2));
    }
    // The share of an element's pixels that pass the test.
    double share(const std::shared_ptr<VQ::UIElement>& e, const std::function<bool(const Pixel&)>& test) {
        const VQ::Vec2 p = e->getAbsolutePosition();
        const VQ::Vec2 s = e->getSize();
        const int w = std::max(1, int(s.x)), h = std::max(1, int(s.y));
        std::vector<Pixel> pixels(size_t(w) * h);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(int(p.x), int(p.y), w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return double(std::count_if(pixels.begin(), pixels.end(), test)) / double(pixels.size());
    }
    // What stands under a souvenirs heading ("CollectedCaption"): `shown`,
    // drawn inside `page`, below the heading, clear of the button `apart`,
    // and not bare paper (an icon, or a line of dark text).
    void expectUnderTheHeading(const std::shared_ptr<VQ::UIElement>& page, const char* shown, const char* apart) {
        auto heading = page->findDescendantByTag("CollectedCaption", true);
        auto area = page->findDescendantByTag(shown, true);
        auto button = page->findDescendantByTag(apart, true);
        ASSERT_TRUE(heading->isVisible());
        ASSERT_TRUE(area->isVisible()) << shown;
        const VQ::Vec2 p = area->getAbsolutePosition(), s = area->getSize();
        const VQ::Vec2 pageAt = page->getAbsolutePosition(), pageSize = page->getSize();
        const VQ::Vec2 b = button->getAbsolutePosition(), bs = button->getSize();
        EXPECT_GT(s.x * s.y, 0.0f) << shown;
        EXPECT_TRUE(p.x >= pageAt.x && p.y >= pageAt.y && p.x + s.x <= pageAt.x + pageSize.x &&
                    p.y + s.y <= pageAt.y + pageSize.y)
            << shown << " inside the page";
        EXPECT_LE(p.y + s.y, heading->getAbsolutePosition().y) << shown << " below its heading";
        EXPECT_TRUE(p.x + s.x <= b.x || b.x + bs.x <= p.x || p.y + s.y <= b.y || b.y + bs.y <= p.y)
            << shown << " clear of " << apart;
        EXPECT_GT(share(area, [](const Pixel& px) { return !near(px, paper, 40); }), 0.02)
            << shown << " is drawn, not bare paper";
    }
    void settle(const std::shared_ptr<VQ::UIElement>& root, double seconds = 1.0) {
        for (double t = 0; t < seconds; t += 0.05)
            root->updateTree(0.05);
    }

    static inline VQTest::GLContext* context = nullptr;
    static inline VQ::GraphicsEngineGL* engine = nullptr;
    std::unique_ptr<ScreenTest::ScreenFixture> fixture;
    Size size{800, 600};
    std::unique_ptr<VQTest::TestServices> services;
    std::unique_ptr<TextGame> game;
};

TEST_P(ScreenShots, HUDInPlay) {
    auto hud = std::make_shared<HUD>();
    hud->build({float(size.width), float(size.height)});
    auto root = hud->getRoot();
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    VQ::ThreadEventListeners<EnergyChanged>::trigger({3});
    VQ::ThreadEventListeners<StepsTakenChanged>::trigger({42});
    VQ::ThreadEventListeners<StepsRemainingChanged>::trigger({3});
    VQ::ThreadEventListeners<JerkPointsTotalChanged>::trigger({6});
    VQ::ThreadEventListeners<HumanPlayerTurnStarted>::trigger({});
    VQ::ThreadEventListeners<TileTooltip>::trigger({{float(size.width) / 2, float(size.height) / 2, 0}, "TIP_INTRO_WELCOME"});
    fixture->services().sight = ScreenServices::TileSight::Culled;
    VQ::ThreadEventListeners<AddOffscreenOverlay>::trigger({{float(size.width) * 2, float(size.height) * 0.3f, 0}, 3});
    ScreenTest::pump();
    hud->showRunButton();
    settle(root);
    shoot(root, "hud");
    auto controls = root->findDescendantByTag("ControlsTab", true)->findDescendantByTag("Page", true);
    EXPECT_TRUE(near(at(controls, 0.5f, 0.97f), paper)) << "the controls page";
    EXPECT_TRUE(near(at(root->findDescendantByTag("JerkPane", true), 0.02f, 0.5f), slate)) << "the score's pane";
    EXPECT_TRUE(near(VQTest::readPixel(size.width / 2, size.height / 3), world)) << "the world stays visible";
}

TEST_P(ScreenShots, HUDWithSettingsOpen) {
    auto hud = std::make_shared<HUD>();
    hud->build({float(size.width), float(size.height)});
    auto root = hud->getRoot();
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    ScreenTest::pump();
    hud->toggleSettingsTab();
    settle(root);
    shoot(root, "hud_settings");
    auto settings = root->findDescendantByTag("SettingsTab", true);
    const Pixel page = face(settings->findDescendantByTag("Page", true), "Fill");
    EXPECT_TRUE(near(page, paper)) << "the open settings page: " << show(page);
    const struct {
        const char* button;
        const char* image;
        bool (*colour)(const Pixel&);
    } buttons[] = {{"About", "Up", isTeal}, {"Audio", "On", isTeal}, {"Screen", "Up", isTeal}, {"Exit", "Up", isCoral}};
    for (const auto& b : buttons) {
        const Pixel p = face(settings->findDescendantByTag(b.button, true), b.image);
        EXPECT_TRUE(b.colour(p)) << b.button << ": " << show(p);
    }
    const Pixel handle = face(settings->findDescendantByTag("Tab", true), "Up");
    EXPECT_TRUE(isAmber(handle)) << "the settings handle: " << show(handle);
}

TEST_P(ScreenShots, HUDWithCollectionsOpen) {
    {
        std::lock_guard lock(fixture->services().player().mutex);
        fixture->services().player().items = {"city_pass", "step_stool", "energy_bar"};
    }
    auto hud = std::make_shared<HUD>();
    hud->build({float(size.width), float(size.height)});
    auto root = hud->getRoot();
    VQ::ThreadEventListeners<StartPlay>::trigger({});
    ScreenTest::pump();
    hud->toggleCollectionsTab();
    settle(root);
    shoot(root, "hud_collections");
    auto list = root->findDescendantByTag("CollectionsTab", true)->findDescendantByTag("CollectionList", true);
    ASSERT_EQ(list->getChildren().size(), 3u);
    for (const auto& cell : list->getChildren()) {
        // Each row's right end, past its texts, and its icon's lower half.
        auto row = cell->findDescendantByTag("Row", true);
        const VQ::Vec2 rowAt = row->getAbsolutePosition();
        const VQ::Vec2 rowSize = row->getSize();
        const Pixel rowEnd = VQTest::readPixel(int(rowAt.x + rowSize.x - 6), int(rowAt.y + rowSize.y / 2));
        EXPECT_TRUE(near(rowEnd, paperDark)) << "a collected item's row: " << show(rowEnd);
        EXPECT_GT(share(cell->findDescendantByTag("Icon", true), [](const Pixel& p) { return !near(p, paperDark); }),
                  0.2)
            << "an item's picture on its row";
    }
    EXPECT_GT(share(list->getChildren()[0]->findDescendantByTag("Icon", true), isTeal), 0.2) << "the teal city pass";
}

TEST_P(ScreenShots, MapWithInfoOpen) {
    RouteRunStats stats;
    stats.turnsTaken = 5;
    stats.stepsTaken = 14;
    stats.jerkCounts = {{JerkKind::Blocked, 1}, {JerkKind::Shoved, 1}};
    fixture->services().player().recordRouteResult("park_1", stats);
    fixture->services().player().addItem("city_pass");
    fixture->services().player().addItem("energy_bar");
    // park_1 with its souvenir; intro_2, whose only item is a snack, with the
    // line that the route has no souvenirs under the heading.
    const struct {
        const char* picture;
        const char* story;
        const char* route;
        bool icons;
    } cases[] = {{"map_info", "park", "park_1", true}, {"map_info_no_souvenirs", "intro", "intro_2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        auto map = std::make_shared<MapScreen>();
        map->build({float(size.width), float(size.height)});
        auto root = map->getRoot();
        VQ::ThreadEventListeners<CityTileSelected>::trigger({c.story, c.route});
        ScreenTest::pump();
        map->toggleInfoTab();
        settle(root);
        shoot(root, c.picture);
        auto page = root->findDescendantByTag("InfoTab", true)->findDescendantByTag("Page", true);
        EXPECT_TRUE(near(at(page, 0.97f, 0.5f), paper));
        expectUnderTheHeading(page, c.icons ? "CollectedView" : "NothingCollected", "PlayButton");
    }
}

TEST_P(ScreenShots, ResultsAfterAWin) {
    // A walk that found park_1's souvenir, and one that found only its step
    // stool, which is kept for its use: the line that no souvenir was found
    // this time stands under the heading.
    const struct {
        const char* picture;
        std::vector<std::string> collected;
    } cases[] = {{"results", {"city_pass"}}, {"results_no_souvenirs", {"step_stool"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        ShowLevelCompleteScreen e;
        e.storyId = "park";
        e.routeId = "park_1";
        e.result = fixture->services().player().getRouteResult("park_1");
        SideRouteStats human;
        human.turns = 7;
        human.stepsTaken = 21;
        human.jerkCounts = {{JerkKind::WalkOnGrass, 2}, {JerkKind::Shoved, 1}};
        human.collected = c.collected;
        e.sides[0] = human;
        RouteRunStats stats;
        stats.turnsTaken = 7;
        stats.stepsTaken = 21;
        stats.jerkCounts = human.jerkCounts;
        fixture->services().player().recordRouteResult("park_1", stats);
        auto screen = std::make_shared<LevelCompleteScreen>(e);
        screen->build({float(size.width), float(size.height)});
        auto root = screen->getRoot();
        settle(root, 2.0);
        shoot(root, c.picture);
        auto panel = root->findDescendantByTag("Panel", true);
        EXPECT_TRUE(near(at(panel, 0.5f, 0.985f), paper)) << "the panel's top margin";
        const bool icons = c.collected == std::vector<std::string>{"city_pass"};
        expectUnderTheHeading(panel, icons ? "CollectedView" : "NothingCollected", "RightButton");
    }
}

TEST_P(ScreenShots, ResultsAfterALoss) {
    ShowLevelCompleteScreen e;
    e.storyId = "intro";
    e.routeId = "intro_2";
    SideRouteStats human;
    human.taken = {4};
    e.sides[0] = human;
    auto screen = std::make_shared<LevelCompleteScreen>(e);
    screen->build({float(size.width), float(size.height)});
    auto root = screen->getRoot();
    settle(root);
    shoot(root, "results_failed");
    const Pixel panel = face(root->findDescendantByTag("Panel", true), "Fill");
    EXPECT_TRUE(near(panel, paper)) << "the panel: " << show(panel);
    const Pixel retry = face(root->findDescendantByTag("LeftButton", true), "Up");
    EXPECT_TRUE(isAmber(retry)) << "try again, on the left: " << show(retry);
    const Pixel map = face(root->findDescendantByTag("RightButton", true), "Up");
    EXPECT_TRUE(isTeal(map)) << "back to the map, on the right: " << show(map);
    EXPECT_LT(root->findDescendantByTag("LeftButton", true)->getAbsolutePosition().x,
              root->findDescendantByTag("RightButton", true)->getAbsolutePosition().x);
    const Pixel outside = VQTest::readPixel(5, 5);
    EXPECT_TRUE(isDimmedWorld(outside)) << "the world dimmed behind the panel: " << show(outside);
}

TEST_P(ScreenShots, PopUps) {
    // Each pop-up's paper panel, the face of its button where the layout
    // puts it, and what is left of the world around the panel.
    const struct {
        const char* name;
        std::function<std::shared_ptr<VQ::UIController>()> make;
        const char* panel;
        const char* button;
        const char* buttonFace;
        bool (*buttonColour)(const Pixel&);
        bool dimmed;
    } cases[] = {
        {"collected", [] { return std::make_shared<CollectedItemScreen>("city_pass", nullptr); }, "Panel",
         "CentreButton", "Up", isTeal, false},
        {"ability_unlocked", [] { return std::make_shared<AbilityUnlockedScreen>("run", nullptr); }, "MessageBox",
         "CentreButton", "Up", isTeal, false},
        {"story_complete", [] { return std::make_shared<StoryComplete>("intro", std::set<std::string>{"park"}); },
         "Panel", "CentreButton", "Up", isTeal, true},
        {"about", [] { return std::make_shared<AboutScreen>(); }, "MessageBox", nullptr, nullptr, nullptr, true},
        {"screen", [] { return std::make_shared<ScreenScreen>(); }, "MessageBox", "FullScreen", "Off", isMist, true},
    };
    VQ::fullScreen.store(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        screen->build({float(size.width), float(size.height)});
        auto root = screen->getRoot();
        shoot(root, c.name);
        const Pixel panel = face(root->findDescendantByTag(c.panel, true), "Fill");
        EXPECT_TRUE(near(panel, paper)) << "the panel: " << show(panel);
        if (c.button) {
            const Pixel button = face(root->findDescendantByTag(c.button, true), c.buttonFace);
            EXPECT_TRUE(c.buttonColour(button)) << c.button << ": " << show(button);
        }
        const Pixel outside = VQTest::readPixel(5, 5);
        if (c.dimmed)
            EXPECT_TRUE(isDimmedWorld(outside)) << "dimmed around the panel: " << show(outside);
        else
            EXPECT_TRUE(near(outside, world)) << "the world around the panel: " << show(outside);
    }
    // The item's name stands on an amber plate.
    auto item = std::make_shared<CollectedItemScreen>("city_pass", nullptr);
    item->build({float(size.width), float(size.height)});
    shoot(item->getRoot(), "collected");
    const Pixel plate = face(item->getRoot()->findDescendantByTag("MessageBox", true), "Plate");
    EXPECT_TRUE(isAmber(plate)) << "the name plate: " << show(plate);
}

// ---- The world under the screens ----

// The city map and the routes as the game's own views draw them, with the
// shipped meshes and shaders, under the map screen and the HUD. Besides the
// kept picture, probes read the depth a frame leaves: a part of the world
// drawn alone, then with everything else, shows which of its pixels something
// stands in front of.

// The views of the test reach the city and the route.
class ViewPorts : public WorldPorts {
public:
    std::shared_ptr<RouteViewPort> routeView() override { return route; }
    std::shared_ptr<CityViewPort> cityView() override { return city; }
    std::shared_ptr<SoundScapePort> soundScape() override { return nullptr; }
    std::shared_ptr<const MeshBoundsPort> meshes() override { return bounds; }
    std::shared_ptr<RouteView> route;
    std::shared_ptr<CityView> city;
    std::shared_ptr<const MeshBoundsPort> bounds;
};

// While it lives, only the kept subtrees of the scene draw (nothing of the
// left-out ones, even inside a kept subtree).
class OnlyDrawn {
public:
    OnlyDrawn(const HexView& view, const std::set<VQ::Scene::Node*>& kept,
              const std::set<VQ::Scene::Node*>& leftOut = {}) {
        for (VQ::Scene::Node* tree : view.getScene()->getRoots())
            strip(tree, kept, leftOut, false);
    }
    ~OnlyDrawn() {
        for (auto& [node, entries] : stash)
            node->renderEntries = std::move(entries);
    }
    OnlyDrawn(const OnlyDrawn&) = delete;
    OnlyDrawn& operator=(const OnlyDrawn&) = delete;

private:
    void strip(VQ::Scene::Node* node, const std::set<VQ::Scene::Node*>& kept,
               const std::set<VQ::Scene::Node*>& leftOut, bool inside) {
        if (leftOut.count(node))
            inside = false;
        else if (kept.count(node))
            inside = true;
        if (!inside) {
            stash.emplace_back(node, std::move(node->renderEntries));
            node->renderEntries.clear();
        }
        for (VQ::Scene::Node* child : node->children)
            strip(child, kept, leftOut, inside);
    }
    std::vector<std::pair<VQ::Scene::Node*, std::vector<VQ::Scene::RenderEntry>>> stash;
};

// What stands more than this in front of a part of the world (in world units
// along the camera's axis) hides it. Less does not count: pieces stand on
// the ground, a little into the paving's top.
constexpr float InFront = 0.06f;

// The pixels a part of the world covers, and how many of them something else
// stands in front of.
struct Sight {
    size_t drawn = 0;
    size_t hidden = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // the covered pixels' box
    std::vector<bool> covered;
};

std::ostream& operator<<(std::ostream& out, const Sight& s) {
    return out << s.hidden << " of " << s.drawn << " pixels hidden, box (" << s.x0 << ", " << s.y0 << ")-(" << s.x1
               << ", " << s.y1 << ")";
}

class WorldShots : public ScreenShots {
protected:
    void SetUp() override {
        ScreenShots::SetUp();
        if (HasFatalFailure())
            return;
        engine->saveDefaultFramebuffer();
        if (!shaders) {
            shaders = std::make_shared<Game::Shaders>(engine->getShaders());
            shaders->restoreGraphics();
            meshes = std::make_shared<MeshNodeLibrary>();
            auto lookUp = shaders;
            meshes->setShaderLookup([lookUp](const std::string& key) { return lookUp->get(key); });
            meshes->load();
        }
        world.loadShipped();
        ports.bounds = meshes;
    }
    void TearDown() override {
        route.reset();
        city.reset();
        ports.route.reset();
        ports.city.reset();
        VQ::runLocalRenderQueue();
        ScreenShots::TearDown();
    }
    static void TearDownTestSuite() {
        meshes.reset();
        shaders.reset();
        ScreenShots::TearDownTestSuite();
    }

    ViewServices viewServices() {
        ViewServices s;
        const Size shape = size;
        s.screen = [shape] { return ScreenMetrics{uint32_t(shape.width), uint32_t(shape.height), 1.0f}; };
        auto lookUp = shaders;
        s.shader = [lookUp](const std::string& key) { return lookUp->get(key); };
        s.overlayShader = [lookUp] { return lookUp->overlay; };
        auto library = meshes;
        s.meshes = [library] { return meshSourceOf(library); };
        VQTest::TestServices* textures = services.get();
        s.texture = [textures](const std::string& path) { return textures->textures.get(path); };
        s.graphics = [] { return std::shared_ptr<VQ::GraphicsEngine>(engine, [](VQ::GraphicsEngine*) {}); };
        return s;
    }

    // One frame of the view: its queued work, its update, its passes.
    void frame(HexView& view, double dt) {
        view.flushQueuedWork();
        view.update(dt);
        engine->applyViewport();
        engine->clear();
        view.draw();
        glFinish();
    }
    // Frames for some seconds of the view's time, the screen's too.
    void run(HexView& view, double seconds, const std::shared_ptr<VQ::UIElement>& ui = nullptr) {
        for (double t = 0; t < seconds; t += 0.05) {
            frame(view, 0.05);
            if (ui)
                ui->updateTree(0.05);
        }
    }
    // The view, with the screen over it, kept as a picture.
    void shootWorld(HexView& view, const std::shared_ptr<VQ::UIElement>& ui, const std::string& name) {
        for (int i = 0; i < 2; ++i) {
            frame(view, 0.0);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            ui->drawTree(VQ::Mat4::ortho(0, float(size.width), 0, float(size.height), -1, 1), VQ::Mat4::identity(),
                         1.0f);
            // As the UI stack leaves it for the next frame's views.
            engine->enableDepthTest();
            glFinish();
        }
        keep(name);
    }
    // How far along the camera's axis lies the surface a depth value records.
    static float eyeDistance(const HexView& view, float depth) {
        const VQ::Mat4 p = view.getGridCamera()->getProjection();
        const float ndc = depth * 2.0f - 1.0f;
        return p.m[14] / (ndc + p.m[10]);
    }
    std::vector<float> depths() {
        std::vector<float> d(size_t(size.width) * size.height);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, size.width, size.height, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        return d;
    }
    // What of the kept subtrees (less the left-out ones) the frame shows.
    Sight sightOf(HexView& view, const std::set<VQ::Scene::Node*>& kept,
                  const std::set<VQ::Scene::Node*>& leftOut = {}) {
        std::vector<float> alone;
        {
            OnlyDrawn only(view, kept, leftOut);
            frame(view, 0.0);
            alone = depths();
        }
        frame(view, 0.0);
        const std::vector<float> all = depths();
        Sight s;
        s.covered.assign(alone.size(), false);
        s.x0 = size.width;
        s.y0 = size.height;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const size_t i = size_t(y) * size.width + x;
                if (alone[i] >= 1.0f)
                    continue;
                s.covered[i] = true;
                ++s.drawn;
                if (eyeDistance(view, all[i]) < eyeDistance(view, alone[i]) - InFront)
                    ++s.hidden;
                s.x0 = std::min(s.x0, x);
                s.y0 = std::min(s.y0, y);
                s.x1 = std::max(s.x1, x);
                s.y1 = std::max(s.y1, y);
            }
        return s;
    }

    // The pixels where something stands on a city tile (its marker left
    // out): where the surface the frame records lies more than 0.02 above the
    // tile's ground, the height most of the tile's pixels show.
    std::vector<bool> standingOn(HexView& view, VQ::Scene::Node* tile, VQ::Scene::Node* marker) {
        std::vector<float> alone;
        {
            OnlyDrawn only(view, {tile}, {marker});
            frame(view, 0.0);
            alone = depths();
        }
        auto camera = view.getGridCamera();
        const VQ::Mat4 toWorld = (camera->getProjection() * camera->getView()).inverse();
        std::vector<float> heights(alone.size(), -std::numeric_limits<float>::infinity());
        std::map<int, size_t> levels;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const size_t i = size_t(y) * size.width + x;
                if (alone[i] >= 1.0f)
                    continue;
                const VQ::Vec4 p = toWorld * VQ::Vec4{(x + 0.5f) / size.width * 2.0f - 1.0f,
                                                      (y + 0.5f) / size.height * 2.0f - 1.0f, alone[i] * 2.0f - 1.0f, 1.0f};
                heights[i] = p.z / p.w;
                ++levels[int(std::lround(heights[i] / 0.005f))];
            }
        const auto ground = std::max_element(levels.begin(), levels.end(),
                                             [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<bool> standing(alone.size(), false);
        if (ground == levels.end())
            return standing;
        for (size_t i = 0; i < heights.size(); ++i)
            standing[i] = heights[i] > float(ground->first) * 0.005f + 0.02f;
        return standing;
    }
    static size_t common(const std::vector<bool>& a, const std::vector<bool>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += a[i] && b[i];
        return n;
    }

    // The screen box round what stands on a route's tile (a shop's wall and
    // door): the triangles its nodes draw that rise more than 0.02 above its
    // paving, 0.04 up, as the last frame placed them.
    ScreenTest::Rect standingOnTile(const VQ::Scene::Node* tile) {
        ScreenTest::Rect box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        const float ground = tile->world.transformPoint({0.0f, 0.0f, 0.04f}).z;
        std::function<void(const VQ::Scene::Node*)> visit = [&](const VQ::Scene::Node* node) {
            const auto* geometry = node->payload ? dynamic_cast<const VQ::Geometry<VQ::GeometryVertex_PNC>*>(
                                                       node->payload->getGeometry().get())
                                                 : nullptr;
            for (uint64_t i = 0; geometry && i + 2 < geometry->getVertexCount(); i += 3) {
                VQ::Vec3 t[3];
                for (int k = 0; k < 3; ++k)
                    t[k] = node->world.transformPoint(geometry->vertices[i + k].position);
                if (std::max({t[0].z, t[1].z, t[2].z}) <= ground + 0.02f)
                    continue;
                for (const VQ::Vec3& p : t) {
                    const VQ::Vec2 at = ports.route->worldToScreen(p);
                    box = {std::min(box.x0, at.x), std::min(box.y0, at.y), std::max(box.x1, at.x), std::max(box.y1, at.y)};
                }
            }
            for (const VQ::Scene::Node* child : node->children)
                visit(child);
        };
        visit(tile);
        return box;
    }
    // What stands on the goal, clear of the HUD's controls panel.
    void expectGoalClearOfTheControls(HUD& hud, HexCoord goal, const char* when) {
        const ScreenTest::Rect door = standingOnTile(tileNode(goal));
        ASSERT_LT(door.x0, door.x1) << "nothing stands on the goal " << when;
        std::vector<std::pair<std::string, ScreenTest::Rect>> controls;
        ScreenTest::collectDrawn(hud.getRoot()->findDescendantByTag("ControlsTab", true), controls);
        ASSERT_FALSE(controls.empty());
        for (const auto& [tag, picture] : controls)
            EXPECT_FALSE(door.overlaps(picture))
                << "the goal's door " << door << " " << when << " is under the controls panel's " << tag << " " << picture;
    }

    // The city over the fake player's progress, its camera at rest.
    void openCity() {
        ports.city = makeView<CityView>(viewServices());
        CityServices cityServices;
        cityServices.routes = fixture->services().routeLibrary;
        cityServices.player = fixture->services().playerProgress;
        cityServices.ports = &ports;
        cityServices.playSound = [](const std::string&) {};
        const Size shape = size;
        cityServices.screenSize = [shape] { return VQ::Vec2{float(shape.width), float(shape.height)}; };
        city = std::make_shared<City>(cityServices);
        ASSERT_TRUE(city->initialise());
    }
    void settleCity() {
        frame(*ports.city, 0.0);
        ports.city->getPlayController()->jumpTo(ports.city->getPlayController()->getTarget());
        run(*ports.city, 1.0);
    }
    VQ::Scene::Node* markerOf(VQ::Scene::Node* tile) {
        for (VQ::Scene::Node* child : tile->children)
            if (child->id == CityView::MarkerNodeId)
                return child;
        return nullptr;
    }

    // The route, shown and started as a player starts it (the intro
    // skipped), its camera at rest where play starts.
    void startRoute(const std::string& routeId) {
        ports.route = makeView<RouteView>(viewServices());
        RouteServices routeServices = world.services();
        routeServices.ports = &ports;
        route = std::make_unique<Route>(world.routes->getStory(world.storyOf(routeId)),
                                        world.routes->getStoryRoute(routeId), routeServices);
        ASSERT_TRUE(route->initialise());
        ports.route->show();
        frame(*ports.route, 0.0);
        run(*ports.route, 3.0);
        route->start(true);
        frame(*ports.route, 0.0);
        ports.route->getPlayController()->jumpTo(ports.route->getPlayController()->getTarget());
        run(*ports.route, 0.5);
        fixture->services().projection = [this](const VQ::Vec3& p) { return ports.route->worldToScreen(p); };
    }
    std::shared_ptr<GamePiece> walker() {
        for (const auto& piece : route->pieces())
            if (piece->pieceState().definition().type == PieceType::Player)
                return piece;
        ADD_FAILURE() << "the route has no walker";
        return nullptr;
    }
    VQ::Scene::Node* tileNode(HexCoord cell) {
        return ports.route->findTileNode(route->grid()->cellIndex(cell));
    }
    // A HUD in play over the route, as the player sees it.
    std::shared_ptr<HUD> hudInPlay() {
        auto hud = std::make_shared<HUD>();
        hud->build({float(size.width), float(size.height)});
        return hud;
    }

    // How many of the points of a cell's floor (a disc of the given radius
    // at the given height) something stands in front of, seen from the
    // camera; of how many in sight.
    std::pair<int, int> floorHidden(HexCoord cell, float radius, float height) {
        frame(*ports.route, 0.0);
        const std::vector<float> all = depths();
        auto camera = ports.route->getGridCamera();
        const VQ::Mat4 clip = camera->getProjection() * camera->getView();
        const VQ::Vec3 eye = camera->getEyePosition();
        auto depthOf = [&clip](const VQ::Vec3& p) {
            const VQ::Vec4 c = clip * VQ::Vec4{p.x, p.y, p.z, 1.0f};
            return c.z / c.w * 0.5f + 0.5f;
        };
        const VQ::Vec3 centre = HexGrid::coordToPoint(cell, false);
        int hidden = 0, seen = 0;
        for (float dy = -radius; dy <= radius + 1e-4f; dy += radius / 6)
            for (float dx = -radius; dx <= radius + 1e-4f; dx += radius / 6) {
                if (dx * dx + dy * dy > radius * radius)
                    continue;
                const VQ::Vec3 p{centre.x + dx, centre.y + dy, height};
                const VQ::Vec2 s = ports.route->worldToScreen(p);
                const int x = int(s.x), y = int(s.y);
                if (x < 0 || y < 0 || x >= size.width || y >= size.height)
                    continue;
                ++seen;
                // Whatever stands more than a little in front of the floor
                // point along the line of sight hides it.
                VQ::Vec3 toEye = eye - p;
                toEye.normalise();
                const float near = depthOf(p + toEye * 0.05f);
                if (all[size_t(y) * size.width + x] < near)
                    ++hidden;
            }
        return {hidden, seen};
    }

    static inline std::shared_ptr<Game::Shaders> shaders;
    static inline std::shared_ptr<MeshNodeLibrary> meshes;
    RouteTest::World world;
    ViewPorts ports;
    std::shared_ptr<City> city;
    std::unique_ptr<Route> route;
};

// A new player's map: the first story open, the two that wait for it locked,
// each under a padlock that stands clear above its buildings as it turns,
// and is drawn over none of its trees or buildings.
TEST_P(WorldShots, ThePadlocksOfLockedStoriesStandClearOfTheirBuildings) {
    openCity();
    city->refreshTiles();
    auto map = std::make_shared<MapScreen>();
    map->build({float(size.width), float(size.height)});
    settleCity();
    run(*ports.city, 0.5, map->getRoot());
    shootWorld(*ports.city, map->getRoot(), "map_locked");
    int padlocks = 0;
    for (const auto& tile : city->tiles()) {
        if (tile->state != CityTileState::Locked)
            continue;
        SCOPED_TRACE(tile->storyId);
        VQ::Scene::Node* node = ports.city->findTileNode(int32_t(tile->id));
        ASSERT_NE(node, nullptr);
        VQ::Scene::Node* padlock = markerOf(node);
        ASSERT_NE(padlock, nullptr);
        ++padlocks;
        const std::vector<bool> standing = standingOn(*ports.city, node, padlock);
        // A full turn of the padlock, a quarter at a time.
        for (int quarter = 0; quarter < 4; ++quarter) {
            const Sight s = sightOf(*ports.city, {padlock});
            EXPECT_GT(s.drawn, 50u) << "the padlock is in sight";
            EXPECT_EQ(s.hidden, 0u) << "the padlock stands in its buildings: " << s;
            EXPECT_EQ(common(s.covered, standing), 0u) << "the padlock " << s << " is drawn over its tile's trees or buildings";
            run(*ports.city, 1.0);
        }
    }
    EXPECT_EQ(padlocks, 2);
}

// The park's story on the map with both its routes walked: each route's
// tick in sight over its own tile, not reaching into the tile behind, and
// drawn over none of its trees, as it bobs.
TEST_P(WorldShots, ACompletedRoutesCheckmarkStaysOverItsOwnTileClearOfItsTrees) {
    {
        Player& player = fixture->services().player();
        std::lock_guard lock(player.mutex);
        for (const char* routeId : {"park_1", "park_2"}) {
            StoryRouteResult result;
            result.plays = 1;
            result.completion = 1;
            player.routeResults[routeId] = result;
        }
    }
    openCity();
    city->refreshStoryTiles("park");
    auto map = std::make_shared<MapScreen>();
    map->build({float(size.width), float(size.height)});
    settleCity();
    run(*ports.city, 0.5, map->getRoot());
    shootWorld(*ports.city, map->getRoot(), "map_completed");
    int checkmarks = 0;
    for (const auto& tile : city->tiles()) {
        if (tile->routeId.empty())
            continue;
        SCOPED_TRACE(tile->routeId);
        VQ::Scene::Node* node = ports.city->findTileNode(int32_t(tile->id));
        ASSERT_NE(node, nullptr);
        VQ::Scene::Node* check = markerOf(node);
        ASSERT_NE(check, nullptr);
        ++checkmarks;
        const std::vector<bool> trees = standingOn(*ports.city, node, check);
        for (int step = 0; step < 4; ++step) {
            const Sight own = sightOf(*ports.city, {node}, {check});
            const Sight mark = sightOf(*ports.city, {check});
            EXPECT_GT(mark.drawn, 20u) << "the checkmark is in sight";
            EXPECT_EQ(mark.hidden, 0u) << "the checkmark stands in its tile: " << mark;
            EXPECT_EQ(common(mark.covered, trees), 0u) << "the checkmark " << mark << " is drawn over its tile's trees";
            size_t outside = 0;
            for (size_t i = 0; i < mark.covered.size(); ++i)
                outside += mark.covered[i] && !own.covered[i];
            EXPECT_EQ(outside, 0u) << "the checkmark " << mark << " reaches out of its tile " << own;
            run(*ports.city, 0.75);
        }
    }
    EXPECT_EQ(checkmarks, 2);
}

// Downtown as play starts: the goal's floor in the open, from the camera
// where play starts, and its shop's door and wall clear of the controls
// panel; and, once the walker stands on it with the shop's door open, the
// walker in front of the door, not in it, and the door still clear of the
// panel.
TEST_P(WorldShots, DowntownsGoalIsInTheOpenAndTheWalkerStandsClearOfTheDoor) {
    startRoute("downtown_1");
    auto hud = hudInPlay();
    ScreenTest::pump();
    run(*ports.route, 0.5, hud->getRoot());
    shootWorld(*ports.route, hud->getRoot(), "downtown_start");
    const Waypoint& goal = route->storyRoute().waypoints.at("goal");
    const HexCoord goalCell{goal.x, goal.y};
    // The floor within the door's wall, which stands along the cell's edge.
    const auto [hidden, seen] = floorHidden(goalCell, 0.24f, 0.045f);
    EXPECT_GT(seen, 20);
    EXPECT_EQ(hidden, 0) << "of the goal's floor, " << hidden << " of " << seen << " points are hidden";
    expectGoalClearOfTheControls(*hud, goalCell, "as play starts");

    auto piece = walker();
    ASSERT_TRUE(piece);
    {
        // As after a step from the cell next to it: on the goal, facing the
        // door, which opens as the walker enters.
        std::lock_guard lock(route->mutex());
        HexCellPtr to = route->grid()->getCell(goalCell);
        const float facing = directionBetween(route->grid()->getCell({goal.x, goal.y + 1})->position, to->position);
        route->movePiece(piece->cell, goalCell);
        piece->setPosition(to->position, facing, false);
        route->fireTileTrigger(to, "enter");
    }
    run(*ports.route, 1.5, hud->getRoot());
    shootWorld(*ports.route, hud->getRoot(), "downtown_goal");
    VQ::Scene::Node* figure = ports.route->findPieceNode(piece->id());
    ASSERT_NE(figure, nullptr);
    const Sight s = sightOf(*ports.route, {figure});
    EXPECT_GT(s.drawn, 50u);
    EXPECT_EQ(s.hidden, 0u) << "the walker on the goal stands in the door: " << s;
    expectGoalClearOfTheControls(*hud, goalCell, "open");
}

// The crossing's two lessons as play starts: each tip clear of the button
// and the crossing it speaks of, and of the other crossing.
TEST_P(WorldShots, TheCrossingsTipsLeaveTheButtonAndTheCrossingInSight) {
    startRoute("intro_2");
    auto hud = hudInPlay();
    // The start's tips reach the HUD as the queues are run.
    ScreenTest::pump();
    run(*ports.route, 1.0, hud->getRoot());
    shootWorld(*ports.route, hud->getRoot(), "crossing_tips");
    auto tips = hud->getRoot()->findDescendantByTag("Tooltips", true)->getChildren();
    ASSERT_EQ(tips.size(), 2u);
    const struct {
        const char* what;
        HexCoord cell;
    } subjects[] = {{"the button", {2, 1}},         {"the crossing", {2, 2}},       {"the crossing", {2, 3}},
                    {"the other crossing", {5, 2}}, {"the other crossing", {5, 3}}};
    for (const auto& subject : subjects) {
        SCOPED_TRACE(std::string(subject.what) + " at (" + std::to_string(subject.cell.x) + ", " +
                     std::to_string(subject.cell.y) + ")");
        const Sight s = sightOf(*ports.route, {tileNode(subject.cell)});
        ASSERT_GT(s.drawn, 50u);
        for (const auto& tip : tips) {
            const VQ::Vec2 at = tip->getAbsolutePosition();
            const VQ::Vec2 extent = tip->getSize();
            size_t under = 0;
            for (int y = std::max(0, int(at.y)); y < std::min(size.height, int(at.y + extent.y)); ++y)
                for (int x = std::max(0, int(at.x)); x < std::min(size.width, int(at.x + extent.x)); ++x)
                    under += s.covered[size_t(y) * size.width + x];
            EXPECT_EQ(under, 0u) << "a tip at (" << at.x << ", " << at.y << ") size " << extent.x << " x "
                                 << extent.y << " covers " << under << " of its pixels";
        }
    }
}

// The walker beside the results of every end of a route, played by the
// rules to that end from where play starts (the intro skipped): out of time
// on the first route, the walker never having moved from its start in the
// middle of the window; run down on the crossing's road; arrested downtown;
// and the first route won. Once the results stand over the route, the walker
// is in the window, and no pixel of it is under their panel.
TEST_P(WorldShots, TheWalkerStandsBesideTheResultsOfEveryEnd) {
    const struct {
        const char* picture;
        const char* routeId;
        std::vector<HexCoord> taps; // each in a turn of its own
        bool waits;                 // every turn ended at once from then on
        const char* title;          // the failure layout's title; none for a win
    } ends[] = {
        {"results_time_up", "intro_1", {}, true, "ROUTE_TIME_UP"},
        {"results_run_down", "intro_2", {{2, 2}}, true, "ROUTE_DIED"},
        {"results_arrested", "downtown_1", {{2, 4}}, true, "ROUTE_ARRESTED"},
        {"results_won", "intro_1", {{3, 0}, {5, 1}}, false, nullptr},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.picture);
        route.reset();
        ports.route.reset();
        VQ::runLocalRenderQueue();
        RouteTest::EventTape tape;
        startRoute(end.routeId);
        ASSERT_FALSE(HasFatalFailure());
        auto piece = walker();
        ASSERT_TRUE(piece);
        // The game's threads as the view sees them: each tick's view work
        // flushed and run, no frame drawn.
        auto tick = [&] {
            route->tick(0.02);
            ScreenTest::pump();
            tape.screens.clear(); // a pop-up's hold on the turns is let go
            ports.route->flushQueuedWork();
            ports.route->update(0.02);
        };
        auto humanTurn = [&] { return route->isStarted() && route->side(route->currentSide())->isHuman(); };
        for (const HexCoord& cell : end.taps) {
            for (int i = 0; i < 5000 && !humanTurn(); ++i)
                tick();
            ASSERT_TRUE(humanTurn());
            const VQ::Vec2 at = ports.route->worldToScreen(HexGrid::coordToPoint(cell, false));
            route->tap(1, at);
            ASSERT_EQ(piece->cell, cell) << "the tap did not walk the walker there";
            // On to the next turn.
            for (int i = 0; i < 5000 && humanTurn(); ++i)
                tick();
        }
        for (int i = 0; i < 20000 && tape.levelComplete.empty(); ++i) {
            if (end.waits && humanTurn())
                route->waitRequested.store(true);
            tick();
        }
        ASSERT_EQ(tape.levelComplete.size(), 1u) << "the route did not end";

        fixture->services().routeView = [this](const VQ::Rect2d& area) { ports.route->keepClearOf(area); };
        auto screen = std::make_shared<LevelCompleteScreen>(tape.levelComplete.front());
        screen->build({float(size.width), float(size.height)});
        ASSERT_EQ(screen->usesFailureLayout(), end.title != nullptr);
        if (end.title) {
            EXPECT_EQ(screen->getRoot()->findDescendantByTag<VQ::Label>("Title")->getTextId(), end.title);
        }
        run(*ports.route, 0.5, screen->getRoot());
        shootWorld(*ports.route, screen->getRoot(), end.picture);

        auto panel = screen->getRoot()->findDescendantByTag("Panel", true);
        const VQ::Vec2 at = panel->getAbsolutePosition();
        const VQ::Vec2 extent = panel->getSize();
        EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + extent.x <= size.width && at.y + extent.y <= size.height)
            << "the panel is cut off";
        VQ::Scene::Node* figure = ports.route->findPieceNode(piece->id());
        ASSERT_NE(figure, nullptr);
        const Sight seen = sightOf(*ports.route, {figure});
        EXPECT_GT(seen.drawn, 50u) << "the walker is not in sight: " << seen;
        EXPECT_TRUE(seen.x0 > 0 && seen.y0 > 0 && seen.x1 < size.width - 1 && seen.y1 < size.height - 1)
            << "the walker is cut off by the window's edge: " << seen;
        size_t under = 0;
        for (int y = std::max(0, int(at.y)); y < std::min(size.height, int(at.y + extent.y)); ++y)
            for (int x = std::max(0, int(at.x)); x < std::min(size.width, int(at.x + extent.x)); ++x)
                under += seen.covered[size_t(y) * size.width + x];
        EXPECT_EQ(under, 0u) << "of the walker " << seen << ", " << under << " pixels are under the panel at (" << at.x
                             << ", " << at.y << ") size " << extent.x << " x " << extent.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WorldShots,
                         testing::Values(Size{800, 480}, Size{800, 600}, Size{1280, 1024}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size>& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenShots, testing::Values(Size{800, 480}, Size{800, 600}, Size{1280, 1024}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size>& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

} // namespace
