// The library block: the bootstrap and the accessors.
#include "game/shell/Libraries.h"

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/XMLFile.h"
#include "engine/core/XMLNode.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/sound/SoundLibrary.h"
#include "game/world/WorldPorts.h"

#include <mutex>

namespace Game {

namespace {

std::mutex loadersMutex;
ContentLoaders installedLoaders; // guarded by loadersMutex

template <typename T>
T& require(const std::shared_ptr<T>& library, const char* message)
{
    if (!library)
        VQ::fatalError("%s", message);
    return *library;
}

} // namespace

MeshNodeLibrary& Libraries::getMeshes() const
{
    return require(meshNodes, "Attempting to get mesh library before initialisation.");
}

SoundLibrary& Libraries::getSounds() const
{
    return require(sounds, "Attempting to get sounds library before initialisation.");
}

TileLibrary& Libraries::getTiles() const
{
    return require(tiles, "Attempting to get tiles library before initialisation.");
}

PieceLibrary& Libraries::getPieces() const
{
    return require(pieces, "Attempting to get pieces library before initialisation.");
}

RouteLibrary& Libraries::getRoutes() const
{
    return require(routes, "Attempting to get routes library before initialisation.");
}

void Libraries::release()
{
    routes.reset();
    pieces.reset();
    tiles.reset();
    sounds.reset();
    sprites.reset();
    meshBounds.reset();
    meshNodes.reset();
}

void setContentLoaders(ContentLoaders loaders)
{
    std::lock_guard lock(loadersMutex);
    installedLoaders = std::move(loaders);
}

void loadLibraries(Libraries& libraries)
{
    ContentLoaders loaders;
    {
        std::lock_guard lock(loadersMutex);
        loaders = installedLoaders;
    }
    libraries.release();

    if (loaders.meshNodes)
        loaders.meshNodes(libraries);
    else
        VQ::logMessage(VQ::LogProblem, "Libraries: no mesh library in this build; nothing is drawn with meshes.");
    if (loaders.sprites) {
        std::shared_ptr<VQ::XMLNode> root = VQ::XMLFile::load(spritesFile);
        if (!root) {
            VQ::logMessage(VQ::LogProblem, "Libraries: %s cannot be read; the game has no sprites.", spritesFile);
            root = std::make_shared<VQ::XMLNode>();
            root->name = "Sprites";
        }
        loaders.sprites(libraries, *root);
    } else
        VQ::logMessage(VQ::LogProblem, "Libraries: no sprite library in this build.");

    libraries.sounds = std::make_shared<SoundLibrary>(VQ::Engine::instance().soundEngine);
    libraries.sounds->load();
    libraries.tiles = std::make_shared<TileLibrary>();
    libraries.tiles->load();
    libraries.pieces = std::make_shared<PieceLibrary>();
    libraries.pieces->load();
    libraries.routes = std::make_shared<RouteLibrary>();
    libraries.routes->load();
}

} // namespace Game
