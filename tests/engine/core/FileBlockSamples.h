// Block trees shared by the FileBlock and preference tests: a tree with every
// block class, a realistic progress-like tree, a text form for comparing,
// and a reader of a sparse file.
#pragma once

#include "engine/core/FileBlock.h"

#include <cstdint>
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

// A file of `claimedSize` bytes that begins with `held` and reads as zeros
// after it, as a sparse file does; counts the reads asked of it and the
// bytes they gave.
class SparseReader final : public FileReader {
public:
    SparseReader(std::vector<std::uint8_t> held, std::uint64_t claimedSize);
    std::int32_t read(void* buffer, std::uint64_t count) override;
    void seek(std::uint64_t to) override { position = to; }
    bool isOpen() const override { return true; }
    std::uint64_t getSize() override { return claimed; }

    int calls = 0;
    std::uint64_t bytesRead = 0;

private:
    std::vector<std::uint8_t> bytes;
    std::uint64_t claimed;
};

} // namespace VQ::Test
