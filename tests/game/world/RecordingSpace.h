// A game space that writes each gesture call it receives as a line of text
// ("tap 1 @10,20", "hold @5,5", "swipe @0,0 4.7124"), for tests of what
// reaches a space and when.
#pragma once

#include "game/world/GameSpace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace Game {

class RecordingSpace : public GameSpace {
public:
    std::vector<std::string> calls;

    static std::string at(VQ::Vec2 p)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "@%g,%g", p.x, p.y);
        return text;
    }

    void hold(VQ::Vec2 p) override { calls.push_back("hold " + at(p)); }
    void drag(VQ::Vec2 p) override { calls.push_back("drag " + at(p)); }
    void cancelDrag() override { calls.push_back("cancelDrag"); }
    void drop(VQ::Vec2 p) override { calls.push_back("drop " + at(p)); }
    void tap(int32_t count, VQ::Vec2 p) override { calls.push_back("tap " + std::to_string(count) + " " + at(p)); }
    void swipe(VQ::Vec2 p, float angle) override
    {
        char text[32];
        std::snprintf(text, sizeof(text), " %.4f", angle);
        calls.push_back("swipe " + at(p) + text);
    }
    void keyReleased(int32_t key) override { calls.push_back("key " + std::to_string(key)); }
};

} // namespace Game
