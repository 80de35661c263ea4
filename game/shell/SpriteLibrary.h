// The sprite definitions of "xml/sprites.xml": per sprite id its size and
// its frames (texture, duration, offset). Loaded once on the tick thread and
// only read afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VQ {
class XMLNode;
}

namespace Game {

struct SpriteFrameDefinition {
    std::string texturePath;
    double duration = 0.0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
};

struct SpriteDefinition {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<SpriteFrameDefinition> frames;
};

class SpriteLibrary {
public:
    // Empties the library and reads every "Sprite" of the document's root (a
    // later equal id replaces the earlier). Returns true.
    bool load(const VQ::XMLNode& document);
    // The definition of an id, or null.
    const SpriteDefinition* find(const std::string& id) const;
    const std::map<std::string, SpriteDefinition>& getSprites() const { return sprites; }

private:
    std::map<std::string, SpriteDefinition> sprites;
};

// The file the sprites are read from.
inline constexpr const char* SpritesFile = "xml/sprites.xml";

// A new sprite library loaded from "xml/sprites.xml"; when the file cannot be
// read the library is empty and a warning is logged. Tick thread (loading).
std::shared_ptr<SpriteLibrary> makeSpriteLibrary();

} // namespace Game
