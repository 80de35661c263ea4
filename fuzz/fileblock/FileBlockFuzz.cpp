// Feeds arbitrary bytes to the FileBlock file reader. Any outcome but a
// clean read or a std::exception (a crash, a hang, a huge allocation, a name
// table longer than a file may hold) is a bug. A clean read must write
// back and read again to the same bytes, and, saved with a check value,
// read back as a saved file to the same tree.
#include "engine/core/FileBlock.h"
#include "engine/core/SaveFileBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VQ::MemoryReader reader(data, size);
    VQ::FileBlockFile file;
    try {
        file.read(reader);
    } catch (const std::exception&) {
        return 0;
    }
    // A name table never holds more entries than a file may.
    if (file.names.size() > static_cast<std::size_t>(VQ::maxNameTableEntries))
        std::abort();
    // What was read must be storable and come back unchanged.
    VQ::MemoryWriter first;
    try {
        file.write(first);
    } catch (const std::exception&) {
        // A table listing a name twice or a blob cut short cannot occur after
        // a read; anything refused here is a bug.
        std::abort();
    }
    VQ::MemoryReader again(first.getBytes());
    VQ::FileBlockFile second;
    second.read(again);
    VQ::MemoryWriter rewritten;
    second.write(rewritten);
    if (rewritten.getBytes() != first.getBytes())
        std::abort();
    // Saved with its check value, the tree reads back as a saved file.
    const std::vector<std::uint8_t> saved = VQ::saveFileBytes(file);
    VQ::MemoryReader savedReader(saved);
    VQ::FileBlockFile third;
    VQ::readSaveFile(savedReader, third);
    VQ::MemoryWriter thirdBytes;
    third.write(thirdBytes);
    if (thirdBytes.getBytes() != first.getBytes())
        std::abort();
    return 0;
}
