// The game's read-only content, loaded once by the first tick: six libraries
// kept by the game object, made and loaded in a fixed order (mesh nodes,
// sprites, sounds, tiles, pieces, routes). After loading they are only read,
// from any thread, without a lock: nothing reads them before the screen flow
// hears that loading is over.
#pragma once

#include <functional>
#include <memory>

namespace Game {

class MeshBoundsPort;
class MeshNodeLibrary;
class PieceLibrary;
class RouteLibrary;
class SoundLibrary;
class SpriteLibrary;
class TileLibrary;

struct Libraries {
    std::shared_ptr<MeshNodeLibrary> meshNodes;
    std::shared_ptr<SpriteLibrary> sprites;
    std::shared_ptr<SoundLibrary> sounds;
    std::shared_ptr<TileLibrary> tiles;
    std::shared_ptr<PieceLibrary> pieces;
    std::shared_ptr<RouteLibrary> routes;
    // What the rules ask of the mesh nodes (their bounds); set together with
    // meshNodes by its loader, empty until then.
    std::shared_ptr<const MeshBoundsPort> meshBounds;

    // The libraries, for their users; asking for one that has not been made
    // yet is fatal ("Attempting to get ... library before initialisation.").
    // Any thread.
    MeshNodeLibrary& getMeshes() const;
    SoundLibrary& getSounds() const;
    TileLibrary& getTiles() const;
    PieceLibrary& getPieces() const;
    RouteLibrary& getRoutes() const;

    // Empties the block; the routes go first and the mesh nodes last.
    void release();
};

// Makes and loads the six libraries in their order, each stored in the block
// before its load runs; any earlier libraries are released first. Failures
// are those of the loaders. `beforeEach`, when given, is told the name of
// each library ("meshes", "sprites", "sounds", "tiles", "pieces", "routes")
// just before it is made. Tick thread, during the first tick.
void loadLibraries(Libraries& libraries, const std::function<void(const char* library)>& beforeEach = {});

} // namespace Game
