// vq_meshpack OUTPUT.msh FILE.obj...: packs the OBJ mesh sources into the
// game's mesh archive. Each object of each file becomes a group of the
// archive object named after the file ("tiles.obj").
#include "engine/core/Files.h"
#include "tools/meshpack/MeshPack.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: vq_meshpack OUTPUT.msh FILE.obj...\n");
        return 2;
    }
    std::vector<std::string> sources(argv + 2, argv + argc);
    Game::MeshArchive archive;
    std::string error;
    if (!Game::packOBJFiles(archive, sources, error)) {
        std::fprintf(stderr, "vq_meshpack: %s\n", error.c_str());
        return 1;
    }
    VQ::FSWriter writer(argv[1], true);
    if (!writer.isOpen()) {
        std::fprintf(stderr, "vq_meshpack: cannot write %s\n", argv[1]);
        return 1;
    }
    Game::writeMeshArchive(archive, writer);
    if (!writer.close()) {
        std::fprintf(stderr, "vq_meshpack: writing %s failed\n", argv[1]);
        return 1;
    }
    size_t groups = 0;
    for (const auto& object : archive.objects) {
        groups += object.second.size();
    }
    std::printf("vq_meshpack: %s: %zu groups, %zu vectors, %zu colours\n", argv[1], groups, archive.vectors.size(),
        archive.colours.size());
    return 0;
}
