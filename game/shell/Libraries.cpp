// The library block: the bootstrap and the accessors.
#include "game/shell/Libraries.h"

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "game/data/PieceLibrary.h"
#include "game/data/RouteLibrary.h"
#include "game/data/TileLibrary.h"
#include "game/shell/MeshNodeLibrary.h"
#include "game/shell/SpriteLibrary.h"
#include "game/sound/SoundLibrary.h"
#include "game/world/WorldPorts.h"


namespace Game {

namespace {

// On a null library, the function reports the given message through fatalError before any
// dereference happens.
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
    // Libraries are dropped in the reverse of their load order. meshBounds and meshNodes hold the
    // same object, which goes only when both are reset.
    routes.reset();
    pieces.reset();
    tiles.reset();
    sounds.reset();
    sprites.reset();
    meshBounds.reset();
    meshNodes.reset();
}

void loadLibraries(Libraries& libraries, const std::function<void(const char* library)>& beforeEach)
{
    // `beforeEach` is optional; each name is reported before its library is made, in load order.
    auto step = [&beforeEach](const char* name) {
        if (beforeEach)
            beforeEach(name);
    };
    // The old libraries are dropped first, so a reload never keeps a mix of old and new.
    libraries.release();

    step("meshes");
    auto meshes = std::make_shared<MeshNodeLibrary>();
    // One MeshNodeLibrary object serves both the node and the bounds members, and both are set
    // before it loads.
    libraries.meshNodes = meshes;
    libraries.meshBounds = meshes;
    meshes->load();
    step("sprites");
    // A missing sprites file gives an empty library and a warning.
    libraries.sprites = makeSpriteLibrary();
    step("sounds");
    // The sound library is built on the engine's sound engine.
    libraries.sounds = std::make_shared<SoundLibrary>(VQ::Engine::instance().soundEngine);
    libraries.sounds->load();
    step("tiles");
    libraries.tiles = std::make_shared<TileLibrary>();
    libraries.tiles->load();
    step("pieces");
    libraries.pieces = std::make_shared<PieceLibrary>();
    libraries.pieces->load();
    step("routes");
    libraries.routes = std::make_shared<RouteLibrary>();
    libraries.routes->load();
}

} // namespace Game
