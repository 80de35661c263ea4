// The game's read-only content, loaded once by the first tick: six libraries
// kept by the game object, made and loaded in a fixed order (mesh nodes,
// sprites, sounds, tiles, pieces, routes). After loading they are only read,
// from any thread, without a lock: nothing reads them before the screen flow
// hears that loading is over.
#pragma once

#include <functional>
#include <memory>

namespace VQ {
class XMLNode;
}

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

// The two loaders that come with the meshes. meshNodes makes the mesh-node
// library, stores it (with its bounds) in the block and loads it. sprites
// makes the sprite library, stores it and fills it from the root element of
// "xml/sprites.xml", which the bootstrap reads; when that file cannot be
// read the root is an empty "Sprites" element (no sprites, and a warning in
// the log). Until the program installs them the block keeps those two
// libraries empty, and says so in the log.
struct ContentLoaders {
    std::function<void(Libraries&)> meshNodes;
    std::function<void(Libraries&, const VQ::XMLNode& spritesRoot)> sprites;
};
// The sprite definitions' file.
constexpr const char* spritesFile = "xml/sprites.xml";
// Main thread, at start-up, before the game's first tick.
void setContentLoaders(ContentLoaders loaders);

// Makes and loads the six libraries in their order, each stored in the block
// before its load runs; any earlier libraries are released first. Failures
// are those of the loaders. Tick thread, during the first tick.
void loadLibraries(Libraries& libraries);

} // namespace Game
