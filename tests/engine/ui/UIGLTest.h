// The fixture of the UI tests that draw for real: the graphics tests'
// hidden-window context, a GL back end drawing into its 128 x 128
// framebuffer, test services whose game hands out the back end's shaders,
// and the pixel colours the probes compare. Header only: the tests that use
// it link the graphics tests' support library, the other UI tests do not.
#pragma once

#include "UITestSupport.h"

#include "tests/engine/graphics/GLTestContext.h"

#include "engine/graphics/GraphicsEngineGL.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"
#include "engine/graphics/TextureLibrary.h"
#include "engine/ui/UIBuilder.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace VQTest {

using Pixel = std::array<uint8_t, 4>;

inline const Pixel black{0, 0, 0, 255};
inline const Pixel red{255, 0, 0, 255};
inline const Pixel green{0, 255, 0, 255};
inline const Pixel blue{0, 0, 255, 255};
inline const Pixel white{255, 255, 255, 255};

// Colours within `tolerance` in each channel. Blending also writes the
// destination's alpha: colours only are compared.
inline bool near(const Pixel& a, const Pixel& b, int tolerance = 2)
{
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > tolerance)
            return false;
    }
    return true;
}

inline std::string show(const Pixel& p)
{
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
        std::to_string(p[3]);
}

class UIGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        engine = std::make_unique<VQ::GraphicsEngineGL>();
        engine->initialise();
        engine->installHandOff();
        engine->recordRenderThread();
        engine->initialiseGL();
        engine->setViewportAndPixelSize({0, 0, 128, 128}, 128, 128);
        engine->setClearColour(0, 0, 0, 1);
        engine->applyViewport();
        services = std::make_unique<TestServices>();
        services->graphicsEngine = engine.get();
        game = std::make_unique<TestGame>();
        game->shaders = [this](const std::string& key) { return engine->getShaders().get(key); };
        services->game = game.get();
        VQ::registerUINodeTypes();
        projection = VQ::Mat4::ortho(0, 128, 0, 128, -1, 1);
    }
    void TearDown() override
    {
        VQ::Shader::bind(nullptr);
        // The next test has a new context: the cached textures' GL names die
        // with this one.
        services->textures.forEachTexture([](VQ::BaseTexture& t) { t.invalidate(); });
        game.reset();
        services.reset();
        engine.reset();
        GLTest::TearDown();
    }
    // The tree of a layout given as XML text (written to a file of its own).
    std::shared_ptr<VQ::UIElement> build(const std::string& xml)
    {
        static int n = 0;
        return VQ::loadUIFromXML(writeLayout("gl" + std::to_string(n++) + ".xml", xml));
    }
    // Clears the framebuffer and draws the tree over the whole of it.
    void drawTree(const std::shared_ptr<VQ::UIElement>& root, float alpha = 1.0f)
    {
        engine->clear();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        root->drawTree(projection, VQ::Mat4::identity(), alpha);
    }

    std::unique_ptr<VQ::GraphicsEngineGL> engine;
    std::unique_ptr<TestServices> services;
    std::unique_ptr<TestGame> game;
    VQ::Mat4 projection;
};

} // namespace VQTest
