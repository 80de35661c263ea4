// Reading "xml/sound.xml" into the game's sound definitions and ambients.
#include "game/sound/SoundLibrary.h"

#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"

namespace Game {

namespace {
const char* const soundFile = "xml/sound.xml";
}

SoundLibrary::SoundLibrary(std::weak_ptr<VQ::SoundEngine> engine) : engine_(std::move(engine)) {}

void SoundLibrary::load()
{
    // Emptying every map first makes load a full reload: an id dropped from the file does not
    // survive from an earlier load.
    generatorTemplates_.clear();
    sounds_.clear();
    ambients_.clear();

    std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::load(soundFile);
    if (!root)
        VQ::fatalError("SoundLibrary: Cannot read %s; reinstall the game's assets.", soundFile);

    for (const auto& node : root->getChildren("Sound")) {
        std::string id = node->getStringAttribute("ID");
        std::shared_ptr<SoundDefinition> definition;
        // The presence of "Path" decides the kind. With it, the entry is a file sound with volume
        // defaulting to 1. Without it, the "Generator" name is looked up, and an unknown name
        // skips the entry entirely, so getSound for that id returns empty.
        if (node->attributes.count("Path") != 0) {
            definition = std::make_shared<AssetSoundDefinition>(
                engine_, node->getStringAttribute("Path"), node->getFloatAttribute("Volume", 1.0f));
        } else {
            auto found = generatorTemplates_.find(node->getStringAttribute("Generator"));
            if (found == generatorTemplates_.end())
                continue;
            definition = std::make_shared<GeneratorSoundDefinition>(engine_, found->second);
        }
        // A repeated ID replaces the earlier definition, so the last entry in the file wins;
        // ambients behave the same way.
        sounds_[id] = std::move(definition);
    }
    for (const auto& node : root->getChildren("Ambient")) {
        auto ambient = std::make_shared<Ambient>();
        ambient->load(*node);
        ambients_[ambient->id] = std::move(ambient);
    }
}

std::shared_ptr<SoundDefinition> SoundLibrary::getSound(const std::string& id) const
{
    auto found = sounds_.find(id);
    // A missing id yields an empty pointer rather than an inserted entry, so lookups never change
    // the maps.
    return found != sounds_.end() ? found->second : nullptr;
}

std::shared_ptr<Ambient> SoundLibrary::getAmbient(const std::string& id) const
{
    auto found = ambients_.find(id);
    return found != ambients_.end() ? found->second : nullptr;
}

} // namespace Game
