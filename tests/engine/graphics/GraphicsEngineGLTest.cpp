// The scissor arithmetic of the OpenGL engine, without a context.
#include "engine/graphics/GraphicsEngineGL.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

namespace {

using VQ::GraphicsEngineGL;
using VQ::ViewportRect;

TEST(Scissor, PixelsAndBoxes)
{
    // Each case holds a rectangle, a scale, a viewport offset and, when nested, an enclosing
    // scissor already in pixels, followed by the expected box. Case two: (10,10)-(20,30) times 2
    // is (20,20)-(40,60), a 20 x 40 box. Case five lies outside its enclosing box, so the empty
    // intersection clamps to zero size.
    const struct {
        ViewportRect rect;
        float scale;
        ViewportRect viewport;
        bool nested;
        ViewportRect top;
        int32_t x, y, w, h;
    } cases[] = {
        {{10.4f, 0, 20.2f, 5}, 1, {}, false, {}, 10, 0, 10, 5},
        {{10, 10, 20, 30}, 2, {}, false, {}, 20, 20, 20, 40},
        {{10, 10, 20, 30}, 1, {5, 7, 0, 0}, false, {}, 15, 17, 10, 20},
        {{0, 0, 100, 100}, 1, {}, true, {10, 20, 30, 40}, 10, 20, 20, 20},
        {{50, 50, 60, 60}, 1, {}, true, {0, 0, 10, 10}, 50, 50, 0, 0},
        {{0, 0, 100, 100}, 1.5f, {}, true, {0.5f, 0.5f, 10.25f, 10.75f}, 0, 0, 10, 11},
    };
    for (const auto& c : cases) {
        // Both helpers are static, so the arithmetic runs without a GL context.
        const ViewportRect p = GraphicsEngineGL::scissorPixels(c.rect, c.scale, c.viewport, c.nested ? &c.top : nullptr);
        const VQ::ScissorBox box = GraphicsEngineGL::scissorBox(p);
        EXPECT_EQ(box.x, c.x);
        EXPECT_EQ(box.y, c.y);
        EXPECT_EQ(box.width, c.w) << "negative sizes clamp to 0";
        EXPECT_EQ(box.height, c.h);
    }
}

// A global, because the observer lambda captures nothing and so can be passed as a plain function.
int problems = 0;

TEST(Scissor, PoppingAnEmptyStackLogsAndDoesNothing)
{
    GraphicsEngineGL engine;
    problems = 0;
    VQ::setLogObserver([](int level, const char* line) {
        if (level == VQ::LogProblem && std::string(line).find("popScissor") != std::string::npos) {
            ++problems;
        }
    });
    // The observer counts only problem-level lines that mention popScissor.
    engine.popScissor(); // no GL call is made on an empty stack
    VQ::setLogObserver(nullptr);
    EXPECT_EQ(problems, 1);
    EXPECT_TRUE(engine.getScissorStack().empty());
}

} // namespace
