// FileBlock files as readable text and back: every block with its class,
// name and value, the name table when the file has one, and the tag byte
// when it differs from the class's own, so that the text turns back into
// the same bytes.
#pragma once

#include "engine/core/FileBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DataTool {

// The text of a whole file.
std::string dumpFileBlock(const VQ::FileBlockFile& file);
// The file a text describes; SourceError names the line of a problem.
VQ::FileBlockFile parseFileBlockText(const std::string& text, const std::string& sourceName);

// The bytes of a file and back (std::runtime_error on damaged bytes).
std::vector<std::uint8_t> fileBlockBytes(const VQ::FileBlockFile& file);
VQ::FileBlockFile fileBlockFromBytes(const std::vector<std::uint8_t>& bytes);

// The class word of a type id ("int", "container", ...), and back (-1 when unknown).
const char* blockClassWord(int typeId);
int blockClassFromWord(const std::string& word);

} // namespace DataTool
