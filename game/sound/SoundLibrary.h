// The game's sounds by id, read from "xml/sound.xml": each "Sound" becomes a
// definition that starts it on the sound engine, each "Ambient" a record the
// soundscape may use. Loaded once on the tick thread before play; afterwards
// only read, from any thread, without a lock.
#pragma once

#include "game/sound/SoundDefinition.h"

#include <map>
#include <memory>
#include <string>

namespace VQ {
class SoundEngine;
}

namespace Game {

class SoundLibrary {
public:
    // Sounds will play on `engine` for as long as it exists.
    explicit SoundLibrary(std::weak_ptr<VQ::SoundEngine> engine);

    // (Re)loads "xml/sound.xml" (preferences folder first, then assets).
    // Fatal when the file cannot be read: the game names its sounds by id
    // and cannot run with none. Tick thread, before play begins.
    void load();

    // The definition of a sound id; empty when the file has no such "Sound".
    std::shared_ptr<SoundDefinition> getSound(const std::string& id) const;
    // The "Ambient" entry of that id; empty when there is none.
    std::shared_ptr<Ambient> getAmbient(const std::string& id) const;

    const std::map<std::string, std::shared_ptr<SoundDefinition>>& getSounds() const { return sounds_; }
    const std::map<std::string, std::shared_ptr<Ambient>>& getAmbients() const { return ambients_; }

private:
    std::weak_ptr<VQ::SoundEngine> engine_;
    // Nothing registers generator templates: "Generator" sounds are skipped.
    std::map<std::string, std::shared_ptr<AudioGeneratorTemplate>> generatorTemplates_;
    std::map<std::string, std::shared_ptr<SoundDefinition>> sounds_;
    std::map<std::string, std::shared_ptr<Ambient>> ambients_;
};

} // namespace Game
