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

#include <exception>

namespace Game {
namespace {

std::shared_ptr<VQ::XMLNode> loadXml(const char* owner, const char* path) {
    auto root = VQ::XMLFile::load(path);
    if (!root)
        VQ::fatalError("%s: Could not load %s (missing, unreadable or without a closed root element).", owner, path);
    return root;
}

VQ::FileBlockFile loadFileBlocks(const char* owner, const char* path) {
    auto reader = VQ::openFile(path);
    if (!reader)
        VQ::fatalError("%s: Could not open %s.", owner, path);
    VQ::FileBlockFile file;
    try {
        file.read(*reader);
    } catch (const std::exception& error) {
        VQ::fatalError("%s: %s is damaged: %s", owner, path, error.what());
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
