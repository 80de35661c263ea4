// Block trees shared by the FileBlock and preference tests: a tree with every
// block class, a realistic progress-like tree, and a text form for comparing.
#pragma once

#include "engine/core/FileBlock.h"

#include <memory>
#include <string>
#include <vector>

namespace VQ::Test {

// One line describing the block and its subtree: class, tag, name, value.
std::string describe(const FileBlock& block);

// The file as written, in bytes; raises what FileBlockFile::write raises.
std::vector<std::uint8_t> writeToBytes(const FileBlockFile& file);

// A container holding every block class with edge values, nested containers
// and a blob of each size class.
std::shared_ptr<FileBlock> everyClassTree();

// Preferences and player progress with `stories` stories of several routes.
std::shared_ptr<FileBlock> realisticTree(int stories);

} // namespace VQ::Test
