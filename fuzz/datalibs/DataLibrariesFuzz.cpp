// Feeds arbitrary XML text to the game's XML data libraries. The first byte
// chooses the library (tiles, pieces, sounds, localised strings), the rest is
// the file. Broken data may end in a fatal error naming the file; anything
// else (a crash, a hang, another exception) is a finding. The libraries that
// read their file by name get it from a private preferences folder, which is
// searched before the assets.
#include "engine/core/Files.h"
#include "engine/core/LocalisationLibrary.h"
#include "engine/core/XMLFile.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/PieceLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/sound/SoundLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A folder of this process's own, made once and removed at exit.
const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vq_fuzz_data_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::filesystem::create_directories(std::filesystem::path(pattern) / "xml");
        VQ::preferencesFolder = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(VQ::preferencesFolder, ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void writeFile(const char* relativePath, const uint8_t* data, size_t size)
{
    std::ofstream out(scratchFolder() / relativePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0] % 4;
    ++data;
    --size;
    VQFuzz::runAcceptingFatal([&] {
        switch (choice) {
        case 0:
        case 1: {
            VQ::MemoryReader reader(data, size);
            std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::parse(reader);
            if (!root)
                return;
            if (choice == 0) {
                Game::TileLibrary tiles;
                tiles.loadFrom(*root, Game::TileLibrary::tilesFile);
            } else {
                Game::PieceLibrary pieces;
                pieces.loadFrom(*root, Game::PieceLibrary::piecesFile);
            }
            break;
        }
        case 2: {
            writeFile("xml/sound.xml", data, size);
            Game::SoundLibrary sounds{std::weak_ptr<VQ::SoundEngine>()};
            sounds.load();
            break;
        }
        default: {
            writeFile("xml/strings.xml", data, size);
            VQ::LocalisationLibrary strings;
            strings.load("xml/strings.xml");
            break;
        }
        }
    });
    return 0;
}
