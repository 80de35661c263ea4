// What the screens' view tests share: the window shapes a desktop gives,
// screen rectangles in UI units, the pictures a screen draws, and a view's
// services with no graphics engine behind them.
#pragma once

#include "engine/ui/Image.h"
#include "engine/ui/UIElement.h"
#include "game/shell/HexView.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ScreenTest {

struct Window {
    uint32_t width = 0;
    uint32_t height = 0;
};

inline void PrintTo(const Window& w, std::ostream* out) {
    *out << w.width << "x" << w.height;
}

// The common desktop window and screen sizes, the smallest window first.
inline const Window Windows[] = {{800, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                 {1366, 768},  {1920, 1080}, {1920, 1200}, {2560, 1080}};

// A test case's name: the window's size.
inline std::string windowName(const testing::TestParamInfo<Window>& p) {
    return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
}

// Screen rectangles in UI units, y up from the bottom.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool overlaps(const Rect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool inside(const Rect& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
}

inline Rect rectOf(const std::shared_ptr<VQ::UIElement>& e) {
    const VQ::Vec2 p = e->getAbsolutePosition();
    const VQ::Vec2 s = e->getSize();
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

// Every picture drawn below the element (itself and its holders visible),
// by tag.
inline void collectDrawn(const std::shared_ptr<VQ::UIElement>& element,
                         std::vector<std::pair<std::string, Rect>>& out) {
    if (!element->isVisible())
        return;
    if (std::dynamic_pointer_cast<VQ::Image>(element)) {
        const Rect r = rectOf(element);
        if (r.x1 > r.x0 && r.y1 > r.y0)
            out.emplace_back(element->getTag(), r);
    }
    for (const auto& child : element->getChildren())
        collectDrawn(child, out);
}

// A view's services for a window of the given shape, with no shaders,
// textures or graphics engine: the view places and projects, nothing draws.
inline Game::ViewServices headlessViewServices(Window w, std::shared_ptr<Game::MeshNodeSource> meshes = nullptr) {
    Game::ViewServices headless;
    headless.screen = [w] { return Game::ScreenMetrics{w.width, w.height, 1.0f}; };
    headless.shader = [](const std::string&) { return std::shared_ptr<VQ::Shader>(); };
    headless.overlayShader = [] { return std::shared_ptr<VQ::Shader>(); };
    headless.meshes = [meshes] { return meshes; };
    headless.texture = [](const std::string&) { return std::shared_ptr<VQ::BaseTexture>(); };
    headless.graphics = [] { return std::shared_ptr<VQ::GraphicsEngine>(); };
    return headless;
}

} // namespace ScreenTest
