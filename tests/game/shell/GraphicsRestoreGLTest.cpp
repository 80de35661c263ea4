// The picture after the game's graphics are restored, drawn for real: first
// as a window resize or full-screen switch restores them (same GL context),
// then after the GPU lost everything and the context was made anew. The game
// object rebuilds its own programs and the mesh library's buffers, the UI
// stack its screens; a mesh, a plain and a greyscale image and a particle
// must look as they did before.
#include "SimFixture.h"

#include "tests/engine/graphics/GLTestContext.h"

#include "engine/app/Engine.h"
#include "engine/core/AppServices.h"
#include "engine/core/EngineEvents.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Files.h"
#include "engine/core/ThreadEventListeners.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Shader.h"
#include "engine/ui/Particles.h"
#include "engine/ui/UIController.h"
#include "engine/ui/UIStack.h"
#include "game/shell/GameShaders.h"
#include "game/shell/MeshNodeLibrary.h"

#include <array>
#include <fstream>

namespace Game {
namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr int Size = 128;

bool near(const Pixel& a, const Pixel& b, int tolerance = 3)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    return true;
}

std::string show(const Pixel& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The engine object's queues and graphics engine, with the game object of
// the test as the running game.
class SimServices : public VQ::AppServices {
public:
    VQ::Game* runningGame() override { return game; }
    VQ::EventDispatcher& eventQueues() override { return *VQ::Engine::instance().eventDispatcher; }
    float displayScale() override { return 1.0f; }
    float framebufferHeight() override { return float(Size); }
    VQ::GraphicsEngine* graphics() override { return VQ::Engine::instance().graphicsEngine.get(); }
    VQ::Game* game = nullptr;
};

// Two screens: one with a paper image and a teal button face drawn by the
// game's greyscale program, and one that is a particle emitter (a screen's
// root is what the UI stack invalidates and restores).
const char* const imagesLayout = R"xml(<UI><Pane TAG="Root">
  <Image TAG="Paper" FILE="images/ui/paper.png"><UILayout XSIZE="48" YSIZE="48" PADX="8" PADY="8"/></Image>
  <Image TAG="Grey" FILE="images/ui/button_teal.png" Shader="ui_texture_greyscale">
    <UILayout XSIZE="48" YSIZE="48" PADX="72" PADY="72"/></Image>
</Pane></UI>)xml";
const char* const sparkLayout = R"xml(<UI>
  <Particles TAG="Spark" ShapeSides="24" ShapeRadius="8" ShapeColour="(0,0,1)" LifeSpanMin="1000"/>
</UI>)xml";

class GraphicsRestoreGLTest : public SimFixture {
protected:
    void SetUp() override
    {
        context = std::make_unique<VQTest::GLContext>(Size, Size);
        ASSERT_TRUE(context->ok()) << context->problem();
        graphics = std::dynamic_pointer_cast<VQ::GraphicsEngineGL>(VQ::Engine::instance().graphicsEngine);
        ASSERT_TRUE(graphics);
        graphics->initialise();
        graphics->initialiseGL();
        graphics->setViewportAndPixelSize({0, 0, float(Size), float(Size)}, Size, Size);
        graphics->setClearColour(0, 0, 0, 1);
        graphics->applyViewport();
        graphics->saveDefaultFramebuffer();
        // The screens go on the screen flow's own UI stack.
        screens.reset();
        makeSim();
        services.game = sim.get();
        VQ::installAppServices(&services);
        startAndArrive();
        mesh = firstPartWithGeometry(sim->libraries().meshNodes->find("tile_grass"));
        ASSERT_TRUE(mesh);

        const std::filesystem::path layouts = std::filesystem::path(VQ::preferencesFolder) / "xml" / "ui";
        std::filesystem::create_directories(layouts);
        std::ofstream(layouts / "restore_images.xml") << imagesLayout;
        std::ofstream(layouts / "restore_spark.xml") << sparkLayout;
        auto stack = sim->getViewManager()->getUIStack();
        stack->push(std::make_shared<VQ::UIController>("Images", "xml/ui/restore_images.xml"));
        spark = std::make_shared<VQ::UIController>("Spark", "xml/ui/restore_spark.xml");
        stack->push(spark);
    }
    void TearDown() override
    {
        VQ::Shader::bind(nullptr);
        sim.reset();
        VQ::installAppServices(&VQ::Engine::instance());
        graphics->uninitialise();
        graphics->getDrawList().flush();
        graphics->getDrawList().run();
        context.reset();
    }
    static const MeshNode* firstPartWithGeometry(const MeshNode* node)
    {
        if (!node || node->geometry)
            return node;
        for (const MeshNode& child : node->children)
            if (const MeshNode* found = firstPartWithGeometry(&child))
                return found;
        return nullptr;
    }

    // A frame as the draw thread makes it, with the mesh drawn flat in the
    // top-left quarter under the screens.
    void frame()
    {
        graphics->recordRenderThread();
        graphics->getDrawList().flush();
        graphics->getDrawList().run();
        runDrawQueue();
        sim->update(0.0);
        graphics->applyViewport();
        graphics->clear();
        glViewport(0, Size / 2, Size / 2, Size / 2);
        glDisable(GL_CULL_FACE);
        auto flat = graphics->getShaders().get("vq.dbg.flat");
        VQ::Shader::bind(flat);
        const VQ::Vec3 lo = mesh->boundsMinimum, hi = mesh->boundsMaximum;
        flat->setMat4(VQ::UniformRole::Projection, VQ::Mat4::ortho(lo.x, hi.x, lo.y, hi.y, -10.0f, 10.0f));
        flat->setMat4(VQ::UniformRole::View, VQ::Mat4::identity());
        flat->setMat4(VQ::UniformRole::World, VQ::Mat4::identity());
        flat->setColour(VQ::UniformRole::Colour, {1, 0, 0, 1});
        mesh->geometry->draw(flat);
        graphics->enableFaceCulling();
        graphics->applyViewport();
        sim->draw();
        glFinish();
    }
    struct Picture {
        Pixel paper, grey, spark, mesh;
    };
    // The emitter spans the screen; its one particle stands where the seeded
    // generator put it.
    Picture look()
    {
        auto emitter = std::dynamic_pointer_cast<VQ::ParticlesWidget>(spark->getRoot());
        const auto particles = emitter->getParticles();
        EXPECT_EQ(particles.size(), 1u);
        const VQ::Vec2 at = emitter->getAbsolutePosition() +
            (particles.empty() ? VQ::Vec2{} : VQ::Vec2{particles[0].x, particles[0].y});
        return {VQTest::readPixel(32, 32), VQTest::readPixel(96, 96), VQTest::readPixel(int(at.x), int(at.y)),
            VQTest::readPixel(32, 96)};
    }
    void expectSame(const Picture& now, const Picture& before)
    {
        EXPECT_TRUE(near(now.paper, before.paper)) << "the plain image: " << show(now.paper);
        EXPECT_TRUE(near(now.grey, before.grey)) << "the greyscale image: " << show(now.grey);
        EXPECT_TRUE(near(now.spark, before.spark)) << "the particle: " << show(now.spark);
        EXPECT_TRUE(near(now.mesh, before.mesh)) << "the mesh: " << show(now.mesh);
    }

    SimServices services;
    std::unique_ptr<VQTest::GLContext> context;
    std::shared_ptr<VQ::GraphicsEngineGL> graphics;
    const MeshNode* mesh = nullptr;
    std::shared_ptr<VQ::UIController> spark;
};

TEST_F(GraphicsRestoreGLTest, ThePictureSurvivesAResizeAndANewContext)
{
    frame();
    frame();
    const Picture before = look();
    // What the picture shows, so that "the same" means something.
    EXPECT_TRUE(near(before.paper, {0xF6, 0xEE, 0xDC, 255})) << show(before.paper);
    EXPECT_TRUE(std::abs(before.grey[0] - before.grey[1]) <= 3 && std::abs(before.grey[1] - before.grey[2]) <= 3 &&
        before.grey[0] > 60)
        << "teal drawn in grey: " << show(before.grey);
    EXPECT_TRUE(near(before.spark, {0, 0, 255, 255})) << show(before.spark);
    EXPECT_TRUE(before.mesh[0] > 120 && before.mesh[1] < 20 && before.mesh[2] < 20) << show(before.mesh);

    // A resize or full-screen switch: the draw thread's resize step.
    graphics->restoreGraphics();
    graphics->applyViewport();
    VQ::ThreadEventListeners<VQ::ScreenSizeChangedEvent>::trigger({float(Size), float(Size)});
    frame();
    {
        SCOPED_TRACE("after a resize");
        expectSame(look(), before);
    }

    // The GPU lost everything: marked invalid, a fresh context, restored.
    graphics->invalidateGraphics();
    EXPECT_TRUE(sim->shaders()->overlay->isInvalid());
    EXPECT_TRUE(sim->shaders()->greyscale->isInvalid());
    EXPECT_TRUE(spark->getRoot()->isInvalid());
    context.reset();
    context = std::make_unique<VQTest::GLContext>(Size, Size);
    ASSERT_TRUE(context->ok()) << context->problem();
    // A new context starts from GL's defaults; the engine's own state is set
    // once at start-up, so it is set here as initialiseGL sets it.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    graphics->enableFaceCulling();
    graphics->enableBlending();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    graphics->saveDefaultFramebuffer();
    graphics->restoreGraphics();
    EXPECT_FALSE(sim->shaders()->greyscale->isInvalid());
    EXPECT_FALSE(sim->shaders()->overlay->isInvalid());
    frame();
    frame();
    SCOPED_TRACE("in a new context");
    expectSame(look(), before);
}

} // namespace
} // namespace Game
