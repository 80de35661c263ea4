// Fuzz entry for the mesh archive reader: any bytes are read as an archive;
// the reader must neither crash nor read past the input, and every group it
// keeps as valid must build its geometry from in-range indices.
#include "engine/core/Files.h"
#include "engine/graphics/Geometry.h"
#include "game/shell/MeshArchive.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VQ::MemoryReader reader(data, size);
    Game::MeshArchive archive;
    Game::readMeshArchive(archive, reader, "fuzz.msh");
    for (const auto& [object, groups] : archive.objects) {
        for (const auto& [name, group] : groups) {
            auto built = archive.buildVertices(object, name);
            if (group.valid && !built) {
                __builtin_trap();
            }
            if (!group.valid && (built || !group.vertices.empty() || !group.triangles.empty())) {
                __builtin_trap();
            }
            if (built && built->getVertexCount() != group.triangles.size() * 3) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
