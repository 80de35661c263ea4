// Saved FileBlock files: the size cap, the whole-file read and the check
// value; see SaveFileBlocks.h.
#include "engine/core/SaveFileBlocks.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace VQ {

namespace {

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crcTable = makeCrcTable();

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
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i)
        crc = (crc >> 8) ^ crcTable[(crc ^ bytes[i]) & 0xFFu];
    return crc ^ 0xFFFFFFFFu;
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
