// Whole-file reads of the graphics assets (shader sources, PNG files)
// through the engine's file access: preferences folder first, then assets.
// Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VQ {

enum class GraphicsFileResult { Read, NotOpened, Short };

// Reads the whole file: NotOpened when it opens in neither folder, Short when
// fewer bytes arrive than its size says.
GraphicsFileResult readGraphicsFile(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace VQ
