// Saved FileBlock files: the size cap, the whole-file read and the check
// value; see SaveFileBlocks.h.
#include "engine/core/SaveFileBlocks.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace VQ {

namespace {

// Where the check value is stored: FileBlock's reserved field.
constexpr std::size_t checkBytes = 4;

std::string hex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace

std::uint32_t saveFileCheck(const std::uint8_t* bytes, std::size_t count)
{
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes, count));
}

std::vector<std::uint8_t> saveFileBytes(const FileBlockFile& file)
{
    MemoryWriter writer;
    file.write(writer);
    std::vector<std::uint8_t> bytes = writer.getBytes();
    // The writer always stores at least the header, so the field is there.
    // A check that comes out as zero is stored as zero and the file is read
    // unchecked, as one from an earlier version would be.
    const std::uint32_t check = saveFileCheck(bytes.data() + checkBytes, bytes.size() - checkBytes);
    for (std::size_t i = 0; i < checkBytes; ++i)
        bytes[i] = static_cast<std::uint8_t>(check >> (8 * (checkBytes - 1 - i)));
    return bytes;
}

void readSaveFile(FileReader& reader, FileBlockFile& file)
{
    const std::uint64_t size = reader.getSize();
    if (size > maxSaveFileSize)
        throw std::runtime_error("it is " + std::to_string(size) + " bytes long, more than the "
            + std::to_string(maxSaveFileSize) + " any saved file may be; it was not read");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty())
        readBytes(reader, bytes.data(), bytes.size());

    MemoryReader memory(bytes);
    FileBlockFile read;
    read.read(memory);
    std::uint32_t stored = 0;
    for (std::size_t i = 0; i < checkBytes; ++i)
        stored = (stored << 8) | bytes[i];
    if (stored != 0) {
        const std::uint32_t actual = saveFileCheck(bytes.data() + checkBytes, bytes.size() - checkBytes);
        if (actual != stored)
            throw std::runtime_error("its bytes do not match the check value saved with them: " + hex32(stored)
                + " saved, " + hex32(actual) + " now");
    }
    file = std::move(read);
}

} // namespace VQ
