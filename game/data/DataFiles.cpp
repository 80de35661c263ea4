// The loading of the rule data libraries from their files: each file is
// taken from the preferences folder first, then the assets folder. A file
// that is missing or cannot be parsed stops the program, naming the file:
// the game cannot run on an empty library.
#include "engine/core/FileBlock.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"

#include <cstdint>
#include <exception>
#include <vector>

namespace Game {
namespace {

std::shared_ptr<VQ::XMLNode> loadXml(const char* owner, const char* path) {
    auto root = VQ::XMLFile::load(path);
    if (!root)
        VQ::fatalError("%s: Could not load %s (missing, unreadable or without a closed root element).", owner,
                       VQ::contentFileName(path).c_str());
    return root;
}

VQ::FileBlockFile loadFileBlocks(const char* owner, const char* path) {
    auto reader = VQ::openFile(path);
    if (!reader)
        VQ::fatalError("%s: Could not open %s.", owner, VQ::contentFileName(path).c_str());
    VQ::FileBlockFile file;
    try {
        // One read of the whole file, then the many small reads of the block
        // tree come from memory instead of the file stream.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(reader->getSize()));
        std::size_t got = 0;
        while (got < bytes.size() && !reader->isEndOfFile()) {
            const std::int32_t n = reader->read(bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        VQ::MemoryReader memory(std::move(bytes));
        file.read(memory);
    } catch (const std::exception& error) {
        VQ::fatalError("%s: %s is damaged: %s", owner, VQ::contentFileName(path).c_str(), error.what());
    }
    return file;
}

} // namespace

void TileLibrary::load() {
    loadFrom(*loadXml("TileLibrary", tilesFile), tilesFile);
}

void PieceLibrary::load() {
    loadFrom(*loadXml("PieceLibrary", piecesFile), piecesFile);
}

void RouteLibrary::load() {
    const VQ::FileBlockFile layouts = loadFileBlocks("RouteLibrary", routeLayoutsFile);
    const VQ::FileBlockFile routes = loadFileBlocks("RouteLibrary", storyRouteLayoutsFile);
    const auto storiesRoot = loadXml("RouteLibrary", storiesFile);
    loadFrom(layouts, routes, storiesRoot.get());
}

} // namespace Game
