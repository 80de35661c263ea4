// Packing OBJ/MTL mesh sources into a mesh archive: every object of every
// OBJ file becomes one group of the archive under the file's name, with the
// same flat-shaded, coloured triangles the game builds when it reads the OBJ
// file itself.
#pragma once

#include "game/shell/MeshArchive.h"

#include <string>
#include <vector>

namespace Game {

// Adds the objects of one OBJ text (its material library read through
// `folder`) to the archive under `source`. False with `error` filled when
// the text is broken.
bool packOBJText(MeshArchive& archive, const std::string& source, const std::string& text, const std::string& folder,
    std::string& error);

// Reads each file (paths on disk) and packs it under its file name. False
// with `error` filled on the first file that cannot be read or is broken.
bool packOBJFiles(MeshArchive& archive, const std::vector<std::string>& paths, std::string& error);

} // namespace Game
