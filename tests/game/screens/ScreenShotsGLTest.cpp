// The HUD and the screens drawn for real at the smallest windows (800 x 480,
// 800 x 600) and at full-screen sizes (1280 x 1024, 1920 x 1080), with the shipped layouts, images, fonts and
// texts. Each frame is kept as a picture under the build tree
// (screenshots/), and pixel probes check that panels, buttons and texts are
// where the layouts put them and in the interface's colours.
#include "ScreenTestSupport.h"
#include "UITestSupport.h"

#include "tests/engine/graphics/GLTestContext.h"

#include "engine/app/Engine.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/XMLFile.h"
#include "engine/graphics/DrawThreadWork.h"
#include "engine/graphics/GraphicsEngineGL.h"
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

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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
        std::vector<uint8_t> pixels(size_t(size.width) * size.height * 4);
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
    auto map = std::make_shared<MapScreen>();
    map->build({float(size.width), float(size.height)});
    auto root = map->getRoot();
    VQ::ThreadEventListeners<CityTileSelected>::trigger({"park", "park_1"});
    ScreenTest::pump();
    map->toggleInfoTab();
    settle(root);
    shoot(root, "map_info");
    auto page = root->findDescendantByTag("InfoTab", true)->findDescendantByTag("Page", true);
    EXPECT_TRUE(near(at(page, 0.97f, 0.5f), paper));
}

TEST_P(ScreenShots, ResultsAfterAWin) {
    ShowLevelCompleteScreen e;
    e.storyId = "park";
    e.routeId = "park_1";
    e.result = fixture->services().player().getRouteResult("park_1");
    SideRouteStats human;
    human.turns = 7;
    human.stepsTaken = 21;
    human.jerkCounts = {{JerkKind::WalkOnGrass, 2}, {JerkKind::Shoved, 1}};
    human.collected = {"city_pass"};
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
    shoot(root, "results");
    auto panel = root->findDescendantByTag("Panel", true);
    EXPECT_TRUE(near(at(panel, 0.5f, 0.985f), paper)) << "the panel's top margin";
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

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenShots, testing::Values(Size{800, 480}, Size{800, 600}, Size{1280, 1024}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size>& param) {
                             return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

} // namespace
