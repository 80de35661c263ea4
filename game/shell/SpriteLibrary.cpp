// Reading "xml/sprites.xml" into sprite definitions.
#include "game/shell/SpriteLibrary.h"

#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"

namespace Game {
namespace {

// An integer attribute: 0 when absent or empty.
int32_t integerOf(const VQ::XMLNode& element, const std::string& name)
{
    // Whatever text the attribute holds is handed to VQ::stringToInt, so the integer comes from
    // that function's reading of the string.
    return VQ::stringToInt(element.getStringAttribute(name));
}

} // namespace

bool SpriteLibrary::load(const VQ::XMLNode& document)
{
    // Emptying first means a second load keeps no sprite that the new document lacks.
    sprites.clear();
    for (const auto& sprite : document.getChildren("Sprite")) {
        SpriteDefinition definition;
        definition.width = integerOf(*sprite, "XSize");
        definition.height = integerOf(*sprite, "YSize");
        for (const auto& frame : sprite->getChildren("Frame")) {
            SpriteFrameDefinition f;
            f.texturePath = frame->getStringAttribute("Texture");
            // A frame without a "Time" attribute gets a duration of 0.0.
            f.duration = frame->getDoubleAttribute("Time", 0.0);
            f.offsetX = integerOf(*frame, "OffsetX");
            f.offsetY = integerOf(*frame, "OffsetY");
            definition.frames.push_back(std::move(f));
        }
        // Assigning through operator[] lets a later Sprite with the same ID overwrite the earlier
        // definition.
        sprites[sprite->getStringAttribute("ID")] = std::move(definition);
    }
    return true;
}

const SpriteDefinition* SpriteLibrary::find(const std::string& id) const
{
    auto found = sprites.find(id);
    return found == sprites.end() ? nullptr : &found->second;
}

std::shared_ptr<SpriteLibrary> makeSpriteLibrary()
{
    auto library = std::make_shared<SpriteLibrary>();
    std::shared_ptr<VQ::XMLNode> document = VQ::XMLFile::load(SpritesFile);
    // An unreadable file still yields a library that is not null, only empty, so callers can call
    // find on it without checking.
    if (!document) {
        VQ::logMessage(VQ::LogProblem, "SpriteLibrary: %s cannot be read; no sprites are defined.", SpritesFile);
        return library;
    }
    library->load(*document);
    return library;
}

} // namespace Game
