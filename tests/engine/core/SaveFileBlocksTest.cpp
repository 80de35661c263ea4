// Saved FileBlock files: the check value in the header (zlib's CRC-32), how
// it is written and checked, the size cap, and the whole-file read.
#include "engine/core/SaveFileBlocks.h"

#include "FileBlockSamples.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using VQ::Test::describe;

VQ::FileBlockFile realisticFile()
{
    VQ::FileBlockFile file;
    file.root = VQ::Test::realisticTree(2);
    return file;
}

std::uint32_t zlibCrc(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(size)));
}

TEST(SaveFileCheck, IsZlibsCrc32)
{
    const std::string texts[] = {"", "a", "123456789", std::string(1000, '\0'), std::string(4097, '\xFF')};
    for (const auto& text : texts) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        EXPECT_EQ(VQ::saveFileCheck(data, text.size()), zlibCrc(data, text.size())) << text.size() << " bytes";
    }
    EXPECT_EQ(VQ::saveFileCheck(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

// The saved bytes are the tree as FileBlock stores it, with the CRC-32 of
// everything after the first four bytes in those four, big-endian.
TEST(SaveFileBytes, HoldTheTreeWithItsCheckValueFirst)
{
    const VQ::FileBlockFile file = realisticFile();
    const Bytes plain = VQ::Test::writeToBytes(file);
    const Bytes saved = VQ::saveFileBytes(file);
    ASSERT_EQ(saved.size(), plain.size());
    EXPECT_TRUE(std::equal(saved.begin() + 4, saved.end(), plain.begin() + 4));
    const std::uint32_t check = zlibCrc(saved.data() + 4, saved.size() - 4);
    EXPECT_EQ(saved[0], check >> 24);
    EXPECT_EQ(saved[1], (check >> 16) & 0xFF);
    EXPECT_EQ(saved[2], (check >> 8) & 0xFF);
    EXPECT_EQ(saved[3], check & 0xFF);
    // What FileBlock reads ignores the field.
    VQ::MemoryReader reader(saved);
    VQ::FileBlockFile read;
    read.read(reader);
    EXPECT_EQ(describe(*read.root), describe(*file.root));
}

TEST(ReadSaveFile, ReadsCheckedAndUncheckedFilesAndRefusesChangedOnes)
{
    const VQ::FileBlockFile file = realisticFile();
    const std::string tree = describe(*file.root);
    const Bytes saved = VQ::saveFileBytes(file);
    Bytes changedValue = saved;
    changedValue.back() ^= 0x01;
    Bytes changedCheck = saved;
    changedCheck[2] ^= 0x40;
    Bytes trailing = saved;
    trailing.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* problem; // empty: reads as the tree
    };
    const Case cases[] = {
        {"saved with its check value", saved, ""},
        {"saved without one, as earlier versions did", VQ::Test::writeToBytes(file), ""},
        {"a value changed", changedValue, "do not match the check value saved with them"},
        {"the check value changed", changedCheck, "do not match the check value saved with them"},
        {"a byte after the root", trailing, "1 byte after it was never read"},
        {"cut short", Bytes(saved.begin(), saved.begin() + 10), "reading past end of file"},
        {"empty", Bytes{}, "reading past end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VQ::MemoryReader reader(c.bytes);
        VQ::FileBlockFile read;
        auto previous = std::make_shared<VQ::IntBlock>("previous", 1);
        read.root = previous;
        try {
            VQ::readSaveFile(reader, read);
            EXPECT_STREQ(c.problem, "") << "read without an error";
            EXPECT_EQ(describe(*read.root), tree);
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(c.problem), "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
            EXPECT_EQ(read.root, previous) << "left unchanged";
        }
    }
}

// One read takes the whole file; a file larger than the cap is refused
// before any of it is read, however little of it holds data.
TEST(ReadSaveFile, TakesTheWholeFileInOneReadAndNothingOfOneTooLarge)
{
    const Bytes saved = VQ::saveFileBytes(realisticFile());
    {
        VQ::Test::SparseReader reader(saved, saved.size());
        VQ::FileBlockFile read;
        VQ::readSaveFile(reader, read);
        EXPECT_EQ(reader.calls, 1);
        EXPECT_EQ(reader.bytesRead, saved.size());
    }
    // A root that claims 300 million children, in a file of 2 GiB.
    const Bytes header = {0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0x11, 0xE1, 0xA3, 0x00};
    for (std::uint64_t size : {VQ::maxSaveFileSize + 1, std::uint64_t{2} << 30}) {
        SCOPED_TRACE(size);
        VQ::Test::SparseReader reader(header, size);
        VQ::FileBlockFile read;
        try {
            VQ::readSaveFile(reader, read);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("it is " + std::to_string(size) + " bytes long, more than the "
                          + std::to_string(VQ::maxSaveFileSize) + " any saved file may be; it was not read"),
                std::string::npos)
                << e.what();
        }
        EXPECT_EQ(reader.bytesRead, 0u);
    }
    // At the cap, the same file is read (and found damaged).
    VQ::Test::SparseReader atCap(header, VQ::maxSaveFileSize);
    VQ::FileBlockFile read;
    EXPECT_THROW(VQ::readSaveFile(atCap, read), std::runtime_error);
    EXPECT_EQ(atCap.bytesRead, VQ::maxSaveFileSize);
}

} // namespace
