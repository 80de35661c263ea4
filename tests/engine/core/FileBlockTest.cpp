// FileBlock: byte layouts, round trips of every block class, unknown tags,
// truncated and hostile files, and the checks made before writing.
#include "engine/core/FileBlock.h"

#include "FileBlockSamples.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// The largest single allocation made while `watchingAllocations` is set:
// this program's operator new reports to it.
namespace {
// Set only around the one read whose allocations are measured, so allocations made by gtest and by
// the other tests leave the maximum alone.
std::atomic<bool> watchingAllocations{false};
// Holds the largest size passed to operator new while watching is on; reset to 0 by hand before
// each measured read.
std::atomic<std::size_t> largestAllocation{0};
} // namespace

// Replaces the global scalar operator new for the whole test binary. The default array form
// forwards to it, so vector and string storage is seen here as well.
void* operator new(std::size_t size)
{
    if (watchingAllocations.load(std::memory_order_relaxed)) {
        std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads `largest`, so the loop stops once the stored
        // value is at least `size`. A request of 4 bytes against a stored 4096 does nothing.
        // Relaxed order is enough because only the maximum matters, not its order against other
        // memory.
        while (size > largest && !largestAllocation.compare_exchange_weak(largest, size))
            ;
    }
    // malloc(0) may return null, but operator new must return a usable pointer for a zero-size
    // request, so one byte is asked for instead.
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}
// Both deletes use free because every block came from malloc in the operator new above; the sized
// form ignores the size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Bytes = std::vector<std::uint8_t>;
using VQ::Test::describe;
using VQ::Test::writeToBytes;

// The file header for a name table, followed by the block bytes.
Bytes fileBytes(const std::vector<std::string>& names, const Bytes& block)
{
    // Four zero bytes come first, then the name count as a big-endian 32-bit value. An empty table
    // therefore gives a header of 8 bytes, which the byte offsets in the error messages below
    // count from.
    Bytes out = {0, 0, 0, 0};
    auto n = static_cast<std::uint32_t>(names.size());
    // Shifts 24, 16, 8 and 0 write the count's most significant byte first; for 2 names the bytes
    // are 00 00 00 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
    for (const auto& s : names) {
        // Each table entry is a 16-bit big-endian length followed by the raw characters: "x"
        // becomes 00 01 78.
        out.push_back(static_cast<std::uint8_t>(s.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Reads a whole file from memory. Beyond what read itself checks, the test also fails if the
// reader stopped before the last byte.
VQ::FileBlockFile readBytes(const Bytes& bytes)
{
    VQ::MemoryReader reader(bytes);
    VQ::FileBlockFile file;
    file.read(reader);
    EXPECT_EQ(reader.getPosition(), bytes.size()) << "the whole file is consumed";
    return file;
}

// ---------------------------------------------------------------- byte layouts

struct LayoutCase {
    const char* name;
    std::vector<std::string> table;
    // Stored after the header that fileBytes builds from `table`.
    Bytes block;       // as stored
    std::string tree;  // describe() of the root read back
    // Needed where reading normalises the data, such as a nonzero bool byte or a top-bit child
    // count, so the bytes written back differ from those read.
    Bytes rewritten;   // the block as written back (empty: same as stored)
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Each case goes through three checks in a row: the name table read back, the tree as describe()
// gives it, and the exact bytes written back from that tree.
TEST_P(LayoutTest, ReadsAndWritesBackTheBytes)
{
    const auto& c = GetParam();
    auto stored = fileBytes(c.table, c.block);
    auto file = readBytes(stored);
    EXPECT_EQ(file.names, c.table);
    ASSERT_NE(file.root, nullptr);
    EXPECT_EQ(describe(*file.root), c.tree);
    EXPECT_EQ(writeToBytes(file), fileBytes(c.table, c.rewritten.empty() ? c.block : c.rewritten));
}

// A block is a tag byte whose low five bits give the type and whose high three bits give the size
// class, then a name, then the value. With no table the name is a 16-bit length plus its bytes.
// "int a = 1" is tag 62 (type 2, class 3), name 00 01 'a', then four value bytes. With a table,
// name and string value are 4-byte indexes, so "string by table index" names the block 'y' (index
// 1) with value 'x' (index 0). Names and strings end at a zero byte and are written back shorter.
// A child count with the top bit set reads as no children.
INSTANTIATE_TEST_SUITE_P(Examples, LayoutTest,
    ::testing::Values(
        LayoutCase{"empty root", {}, {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "Container 05 '' {}", {}},
        LayoutCase{"int a = 1", {}, {0x62, 0x00, 0x01, 0x61, 0x00, 0x00, 0x00, 0x01}, "Int 62 'a' 1", {}},
        LayoutCase{"bool byte 2 reads true", {}, {0x26, 0x00, 0x01, 0x62, 0x02}, "Bool 26 'b' true",
            {0x26, 0x00, 0x01, 0x62, 0x01}},
        LayoutCase{"type 11 size class 1", {}, {0x2B, 0x00, 0x00, 0xAB}, "Blob 2b '' [ab]", {}},
        LayoutCase{"type 12 size class 0", {}, {0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02},
            "Blob 0c '' [01 02]", {}},
        LayoutCase{"string by table index", {"x", "y"}, {0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
            "String 04 'y' 'x'", {}},
        LayoutCase{"child count with top bit set", {}, {0x05, 0x00, 0x00, 0x80, 0x00, 0x00, 0x01},
            "Container 05 '' {}", {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        LayoutCase{"int with size class 0", {}, {0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}, "Int 02 '' -2", {}},
        LayoutCase{"string cut at a zero byte", {}, {0x04, 0x00, 0x02, 0x6E, 0x00, 0x00, 0x03, 0x61, 0x00, 0x62},
            "String 04 'n' 'a'", {0x04, 0x00, 0x01, 0x6E, 0x00, 0x01, 0x61}},
        LayoutCase{"every fixed size",
            {},
            {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,           // root with 7 children
                0x21, 0x00, 0x00, 0xFE,                          // byte
                0x63, 0x00, 0x00, 0x3F, 0xC0, 0x00, 0x00,        // float 1.5
                0x47, 0x00, 0x00, 0x80, 0x00,                    // short -32768
                0x88, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0,     // long min
                0x69, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,        // uint max
                0x8A, 0x00, 0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,  // double 1
                0x20, 0x00, 0x00, 0x42},                         // blob of size class 1
            "Container 05 '' {Byte 21 '' 254, Float 63 '' 1.5, Short 47 '' -32768, Long 88 '' -9223372036854775808, "
            "UInt 69 '' 4294967295, Double 8a '' 1, Blob 20 '' [42]}",
            {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return VQTest::nameFrom(p.param.name); });

// The negative-count case needs its own header.
TEST(LayoutHeader, NameCountBelowOneMeansNoTable)
{
    // A name count of FF FF FF FF is below one, so no entries follow and the block's name is
    // stored inline as 00 01 'a'.
    Bytes stored = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x62, 0x00, 0x01, 0x61, 0x00, 0x00, 0x00, 0x07};
    auto file = readBytes(stored);
    EXPECT_TRUE(file.names.empty());
    EXPECT_EQ(describe(*file.root), "Int 62 'a' 7");
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase {
    const char* name;
    // When false the table stays empty and every name and string is written inline.
    bool withTable; // store names through a table built with collectNames
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Writing, reading back and writing again must give the same bytes. This catches a field the
// reader drops even when describe() does not show it.
TEST_P(RoundTripTest, EveryBlockClassComesBackUnchanged)
{
    VQ::FileBlockFile file;
    file.root = VQ::Test::everyClassTree();
    if (GetParam().withTable) {
        // A std::set sorts and removes duplicates, so the table holds each distinct name once, in
        // byte order.
        std::set<std::string> names;
        file.root->collectNames(names);
        file.names.assign(names.begin(), names.end());
    }
    auto bytes = writeToBytes(file);
    auto back = readBytes(bytes);
    EXPECT_EQ(back.names, file.names);
    EXPECT_EQ(describe(*back.root), describe(*file.root));
    EXPECT_EQ(writeToBytes(back), bytes);
}

INSTANTIATE_TEST_SUITE_P(Tables, RoundTripTest,
    ::testing::Values(RoundTripCase{"inline", false}, RoundTripCase{"table", true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& param) { return std::string(param.param.name); });

TEST(RoundTrip, FloatAndDoubleKeepTheirBits)
{
    // Compared through bit_cast to integers, so the check is on exact bit patterns and not on
    // floating-point equality.
    const std::uint32_t floatBits[] = {0x7FC00001, 0xFF800000, 0x80000000, 0x00000001};
    const std::uint64_t doubleBits[] = {0x7FF8000000000001ull, 0x8000000000000000ull, 0x0000000000000001ull};
    auto root = std::make_shared<VQ::ContainerBlock>("");
    for (auto bits : floatBits)
        root->children.push_back(std::make_shared<VQ::FloatBlock>("f", std::bit_cast<float>(bits)));
    for (auto bits : doubleBits)
        root->children.push_back(std::make_shared<VQ::DoubleBlock>("d", std::bit_cast<double>(bits)));
    VQ::FileBlockFile file;
    file.root = root;
    auto back = readBytes(writeToBytes(file));
    // A reference dynamic_cast throws std::bad_cast if the root does not come back as a container,
    // and gtest reports that as a failure of this test.
    auto& children = dynamic_cast<VQ::ContainerBlock&>(*back.root).children;
    ASSERT_EQ(children.size(), std::size(floatBits) + std::size(doubleBits));
    for (std::size_t i = 0; i < std::size(floatBits); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dynamic_cast<VQ::FloatBlock&>(*children[i]).value), floatBits[i]);
    for (std::size_t i = 0; i < std::size(doubleBits); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(
                      dynamic_cast<VQ::DoubleBlock&>(*children[std::size(floatBits) + i]).value),
            doubleBits[i]);
}

TEST(Blocks, ConstructorsSetTheTagsOfTheTable)
{
    // Listed in the order of the type ids that create() takes, so the index into this array is the
    // id passed to it.
    const std::pair<std::shared_ptr<VQ::FileBlock>, std::uint8_t> cases[] = {
        {std::make_shared<VQ::BlobBlock>(), 0x00}, {std::make_shared<VQ::ByteBlock>(), 0x21},
        {std::make_shared<VQ::IntBlock>(), 0x62}, {std::make_shared<VQ::FloatBlock>(), 0x63},
        {std::make_shared<VQ::StringBlock>(), 0x04}, {std::make_shared<VQ::ContainerBlock>(), 0x05},
        {std::make_shared<VQ::BoolBlock>(), 0x26}, {std::make_shared<VQ::ShortBlock>(), 0x47},
        {std::make_shared<VQ::LongBlock>(), 0x88}, {std::make_shared<VQ::UIntBlock>(), 0x69},
        {std::make_shared<VQ::DoubleBlock>(), 0x8A},
    };
    // Each id is checked three ways: the tag a default constructor sets, the tag create(id) sets
    // and the dynamic type create returns. Id 2 gives an IntBlock with tag 62.
    for (int id = 0; id < 11; ++id) {
        EXPECT_EQ(cases[id].first->tag, cases[id].second) << "type " << id;
        EXPECT_EQ(VQ::FileBlock::create(id)->tag, cases[id].second) << "type " << id;
        EXPECT_EQ(typeid(*VQ::FileBlock::create(id)), typeid(*cases[id].first)) << "type " << id;
    }
}

TEST(BlocksDeathTest, CreatingAnUnknownTypeIsFatal)
{
    // create(11) must end the process with exit code 1 and print exactly this line. The regex
    // anchors stop extra output from passing.
    EXPECT_EXIT(VQ::FileBlock::create(11), ::testing::ExitedWithCode(1), "^FileBlock: Unimplemented type\\.\n$");
}

TEST(Blocks, CollectNamesGivesEveryNameAndStringValueSorted)
{
    // The expected order is plain byte order, so "Trambeo" with its uppercase T (0x54) sorts
    // before every lowercase name.
    auto root = std::make_shared<VQ::ContainerBlock>("root");
    root->children.push_back(std::make_shared<VQ::StringBlock>("title", "Trambeo"));
    auto inner = std::make_shared<VQ::ContainerBlock>("inner");
    inner->children.push_back(std::make_shared<VQ::IntBlock>("b", 1));
    inner->children.push_back(std::make_shared<VQ::IntBlock>("a", 2));
    root->children.push_back(inner);
    std::set<std::string> names;
    root->collectNames(names);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
        (std::vector<std::string>{"Trambeo", "a", "b", "inner", "root", "title"}));
}

// ---------------------------------------------------------------- unknown tags

TEST(UnknownTags, AreKeptAsBlobsByteForByte)
{
    // Ids 0 to 10 have block classes, so ids 11 to 31 are unknown. With 8 size classes this tries
    // 21 × 8 = 168 tags.
    for (int id = 11; id < 32; ++id) {
        for (int sizeClass = 0; sizeClass < 8; ++sizeClass) {
            auto tag = static_cast<std::uint8_t>(id | (sizeClass << 5));
            Bytes payload;
            // Size class 0 carries its own length: 4 big-endian bytes giving 3, then the three
            // bytes DE AD 01.
            if (sizeClass == 0)
                payload = {0x00, 0x00, 0x00, 0x03, 0xDE, 0xAD, 0x01};
            // A size class n above 0 stands for 1 << (n - 1) bytes and no length, so class 1 gives
            // 1 byte and class 7 gives 64.
            for (int i = 0; sizeClass > 0 && i < (1 << (sizeClass - 1)); ++i)
                payload.push_back(static_cast<std::uint8_t>(0xA0 + i));
            // Inside a container, between known blocks, so the next block must
            // start exactly where the blob ends.
            Bytes block = {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x62, 0x00, 0x01, 'a', 0, 0, 0, 1, tag, 0x00,
                0x02, 'u', 'k'};
            block.insert(block.end(), payload.begin(), payload.end());
            // The int after the blob reads as 'z' 2 only if the blob took exactly its own bytes.
            block.insert(block.end(), {0x62, 0x00, 0x01, 'z', 0, 0, 0, 2});
            SCOPED_TRACE("tag " + std::to_string(tag));
            auto stored = fileBytes({}, block);
            auto file = readBytes(stored);
            auto& children = dynamic_cast<VQ::ContainerBlock&>(*file.root).children;
            ASSERT_EQ(children.size(), 3u);
            auto* blob = dynamic_cast<VQ::BlobBlock*>(children[1].get());
            ASSERT_NE(blob, nullptr);
            EXPECT_EQ(blob->tag, tag);
            EXPECT_EQ(blob->name, "uk");
            EXPECT_EQ(describe(*children[2]), "Int 62 'z' 2");
            // The blob keeps its tag, so writing it out gives the stored file byte for byte.
            EXPECT_EQ(writeToBytes(file), stored);
        }
    }
}

// ---------------------------------------------------------------- damaged files

void expectReadError(const Bytes& bytes, const std::string& messagePart)
{
    // Only std::runtime_error is caught. Any other exception escapes and fails the test, and the
    // message needs only to contain `messagePart`.
    VQ::MemoryReader reader(bytes);
    VQ::FileBlockFile file;
    try {
        file.read(reader);
        ADD_FAILURE() << "no error for a file expected to fail with: " << messagePart;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(messagePart), std::string::npos) << e.what();
    }
}

// Every prefix of a valid file must fail, from the empty one at cut 0 to one byte short. A failed
// read must leave the file's earlier names and root as they were.
TEST(DamagedFiles, TruncationAtEveryOffsetGivesTheErrorAndKeepsTheOldTree)
{
    for (bool withTable : {false, true}) {
        VQ::FileBlockFile source;
        source.root = VQ::Test::realisticTree(3);
        if (withTable) {
            std::set<std::string> names;
            source.root->collectNames(names);
            source.names.assign(names.begin(), names.end());
        }
        auto bytes = writeToBytes(source);
        // Makes sure the tree gives enough offsets to land a cut inside the header, the table,
        // names, values and child lists.
        ASSERT_GT(bytes.size(), 200u);
        auto previous = std::make_shared<VQ::IntBlock>("previous", 7);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            // The reader sees only the first `cut` bytes, so any read past them must raise an
            // error.
            VQ::MemoryReader reader(bytes.data(), cut);
            VQ::FileBlockFile file;
            file.names = {"old"};
            file.root = previous;
            EXPECT_THROW(file.read(reader), std::runtime_error) << "cut at " << cut << " of " << bytes.size();
            EXPECT_EQ(file.root, previous);
            EXPECT_EQ(file.names, std::vector<std::string>{"old"});
        }
    }
}

// Runs the same truncations through FSReader on a real file, in case it reports the end of a file
// differently from MemoryReader.
TEST(DamagedFiles, TruncatedFilesOnDiskGiveTheError)
{
    VQ::FileBlockFile source;
    source.root = VQ::Test::realisticTree(1);
    auto bytes = writeToBytes(source);
    auto path = std::filesystem::temp_directory_path() / ("vq_fileblock_" + std::to_string(::getpid()) + ".fb");
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(cut));
        }
        VQ::FSReader reader(path.string(), true);
        ASSERT_TRUE(reader.isOpen());
        VQ::FileBlockFile file;
        EXPECT_THROW(file.read(reader), std::runtime_error) << "cut at " << cut;
    }
    std::filesystem::remove(path);
}

// Builds `depth` containers, each 7 bytes: tag 05, an empty inline name, then a count. Every
// container holds one child except the innermost, which holds none; nested(1) is a single empty
// container.
Bytes nested(int depth)
{
    Bytes block;
    for (int i = 0; i < depth - 1; ++i)
        block.insert(block.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    block.insert(block.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return block;
}

struct HostileCase {
    const char* name;
    Bytes bytes;
    const char* messagePart;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTest, GivesAClearError)
{
    expectReadError(GetParam().bytes, GetParam().messagePart);
}

// Offsets count from the file's first byte. In "a byte after the root" the 8-byte header and the
// 7-byte root end at 15 of 16 bytes. In "a second root" the table "r" adds 3 header bytes (11),
// and the first 6-byte byte block ends at 17 of 23. A top-bit child count reads as no children, so
// the 4-byte child after it is left over. Blob length 7F FF FF FF is 2147483647 with 3 bytes left.
// 16385 empty names take 32 KB of file but exceed the 16384-entry limit.
INSTANTIATE_TEST_SUITE_P(Files, HostileTest,
    ::testing::Values(
        HostileCase{"name index past the table", fileBytes({"x", "y"}, {0x62, 0, 0, 0, 2, 0, 0, 0, 1}),
            "name index 2 is outside the name table of 2 entries"},
        HostileCase{"negative name index", fileBytes({"x"}, {0x62, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}),
            "name index -1 is outside"},
        HostileCase{"string value index past the table", fileBytes({"x"}, {0x04, 0, 0, 0, 0, 0, 0, 0, 9}),
            "string value index 9"},
        HostileCase{"blob longer than the file", fileBytes({}, {0x00, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
            "blob of 2147483647 bytes runs past the end"},
        HostileCase{"negative blob length", fileBytes({}, {0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}),
            "negative length -2"},
        HostileCase{"negative length of a blob whose name holds control bytes",
            fileBytes({}, {0x00, 0, 5, 0x1B, '[', '2', 'J', 0x07, 0xFF, 0xFF, 0xFF, 0xFE}),
            "blob \"\\x1B[2J\\x07\" has the negative length -2"},
        HostileCase{"child count beyond the file", fileBytes({}, {0x05, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0x62}),
            "container child list"},
        HostileCase{"name count beyond the file", Bytes{0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 1, 'a'},
            "name table"},
        HostileCase{"nesting one level too deep", fileBytes({}, nested(257)), "nested deeper than 256 levels"},
        // Each empty name costs 2 bytes in the file and a std::string in memory.
        HostileCase{"name table of too many empty names",
            fileBytes(std::vector<std::string>(16385), {0x21, 0, 0, 0, 0, 7}),
            "a name table of 16385 entries is longer than the 16384 a file may hold."},
        HostileCase{"string longer than the file", fileBytes({}, {0x04, 0, 0, 0xFF, 0xFF, 'a'}),
            "FSReader: reading past end of file."},
        HostileCase{"empty", Bytes{}, "FSReader: reading past end of file."},
        // The root ends before the file: what follows was never read.
        HostileCase{"a byte after the root", fileBytes({}, {0x05, 0, 0, 0, 0, 0, 0, 0x00}),
            "the root block ends at byte 15 of 16; 1 byte after it was never read"},
        HostileCase{"a root whose child count has the top bit set, its children after it",
            fileBytes({}, {0x05, 0, 0, 0x80, 0, 0, 0x01, 0x21, 0, 0, 7}),
            "the root block ends at byte 15 of 19; 4 bytes after it were never read"},
        HostileCase{"a second root", fileBytes({"r"}, {0x21, 0, 0, 0, 0, 1, 0x21, 0, 0, 0, 0, 2}),
            "the root block ends at byte 17 of 23; 6 bytes after it were never read"}),
    [](const ::testing::TestParamInfo<HostileCase>& p) { return VQTest::nameFrom(p.param.name); });

// A child count is checked against the bytes left, but a count that fits
// a large file is still no reason to make room for all of it at once: here
// a root of a 2 GiB (sparse) file claims 300 million children and the
// second one is damaged. Nothing near the 4.8 GB of pointers the count
// would ask for is allocated before the damage is found.
TEST(DamagedFiles, AChildCountThatFitsTheFileIsNotRoomMadeBeforeTheChildrenAreRead)
{
    const Bytes start = fileBytes({}, {0x05, 0, 0, 0x11, 0xE1, 0xA3, 0x00, // root, 300 million children
                                          0x21, 0, 0, 0x07,                  // a byte block
                                          0x00, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}); // a blob of length -2
    // Only the first `start.size()` bytes are held in memory; `getSize` claims 2 GiB, so the child
    // count passes the check against the bytes left.
    VQ::Test::SparseReader reader(start, std::uint64_t{2} << 30);
    VQ::FileBlockFile file;
    // Reset before the watch starts, so only allocations made inside this read are measured.
    largestAllocation = 0;
    watchingAllocations = true;
    std::string error;
    try {
        file.read(reader);
    } catch (const std::exception& e) {
        error = e.what();
    }
    watchingAllocations = false;
    EXPECT_NE(error.find("negative length -2"), std::string::npos) << error;
    // 1 MiB is far below the 300 million pointers the count would need. Children must be added as
    // they are read and not reserved up front.
    EXPECT_LT(largestAllocation.load(), std::size_t{1} << 20);
    // The reader stopped at the damaged blob and read no zeros past it.
    EXPECT_EQ(reader.bytesRead, start.size());
}

TEST(DamagedFiles, NestingOfExactlyTheLimitReads)
{
    auto file = readBytes(fileBytes({}, nested(256)));
    int depth = 0;
    // Walks first children down from the root and counts one level per container, the root
    // included, until an empty one.
    for (auto* block = file.root.get(); block != nullptr; ++depth) {
        auto& children = dynamic_cast<VQ::ContainerBlock&>(*block).children;
        block = children.empty() ? nullptr : children[0].get();
    }
    EXPECT_EQ(depth, 256);
}

// The limit counts the containers open around a block, not every container
// read so far: many siblings are one level each, also at the deepest level.
TEST(DamagedFiles, WideTreesReadWhateverTheirSiblingCount)
{
    struct Case {
        const char* name;
        // With 254 wrappers the container holding the siblings is level 255, so each sibling is at
        // level 256, the limit.
        int levelsAbove; // containers around the one with the siblings
    };
    const Case cases[] = {
        {"300 empty containers under the root", 0},
        {"300 empty containers at the limit", 254},
    };
    // Matches the count 01 2C written below.
    constexpr int siblings = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block;
        for (int i = 0; i < c.levelsAbove; ++i)
            block.insert(block.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
        block.insert(block.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2C}); // 300 children
        for (int i = 0; i < siblings; ++i)
            block.insert(block.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        VQ::FileBlockFile file;
        // Turns an unexpected read error into a failure that prints its message, rather than an
        // uncaught exception.
        try {
            file = readBytes(fileBytes({}, block));
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        ASSERT_TRUE(file.root);
        auto* parent = file.root.get();
        // at(0) throws if a wrapper came back without its child, rather than reading past the end.
        for (int i = 0; i < c.levelsAbove; ++i)
            parent = dynamic_cast<VQ::ContainerBlock&>(*parent).children.at(0).get();
        const auto& children = dynamic_cast<VQ::ContainerBlock&>(*parent).children;
        ASSERT_EQ(children.size(), static_cast<std::size_t>(siblings));
        for (const auto& child : children)
            EXPECT_TRUE(dynamic_cast<VQ::ContainerBlock&>(*child).children.empty());
    }
}

// ---------------------------------------------------------------- checks before writing

struct UnwritableCase {
    const char* name;
    // Fills in an empty file; the case with no root leaves it untouched.
    std::function<void(VQ::FileBlockFile&)> build;
    const char* messagePart;
};

// Every case must throw and leave the MemoryWriter empty, so all checks run before the first byte
// is written. 65536 is one past the largest 16-bit length, and 16385 entries are one past what the
// reader accepts. Tag 2B is type 11 in size class 1, which stands for 1 byte, so a 3-byte blob
// cannot carry it.
TEST(Writing, TreesThatCannotBeStoredFailBeforeAnythingIsWritten)
{
    // Puts the bad block under a valid root, so the checks must reach children and not only the
    // root.
    auto rootWith = [](std::shared_ptr<VQ::FileBlock> child) {
        auto root = std::make_shared<VQ::ContainerBlock>("");
        root->children.push_back(std::move(child));
        return root;
    };
    const UnwritableCase cases[] = {
        {"long name", [&](auto& f) { f.root = rootWith(std::make_shared<VQ::IntBlock>(std::string(65536, 'n'), 1)); },
            "name of 65536 bytes"},
        {"long string value",
            [&](auto& f) { f.root = rootWith(std::make_shared<VQ::StringBlock>("s", std::string(70000, 'v'))); },
            "string value of 70000 bytes"},
        {"long table entry",
            [&](auto& f) {
                f.names = {std::string(65536, 't')};
                f.root = std::make_shared<VQ::ContainerBlock>(std::string(65536, 't'));
            },
            "name table entry"},
        {"a table longer than the reader takes",
            [&](auto& f) {
                for (int i = 0; i < 16385; ++i)
                    f.names.push_back(std::to_string(i));
                f.root = std::make_shared<VQ::ContainerBlock>("0");
            },
            "a name table of 16385 entries is longer than the 16384 a file may hold."},
        {"name missing from the table",
            [&](auto& f) {
                // Once a table is given, every name and string value must be found in it; an empty
                // string entry does not cover "b".
                f.names = {"", "a"};
                f.root = rootWith(std::make_shared<VQ::IntBlock>("b", 1));
            },
            "\"b\" is missing from the name table"},
        {"string value missing from the table",
            [&](auto& f) {
                f.names = {"", "s"};
                f.root = rootWith(std::make_shared<VQ::StringBlock>("s", "v"));
            },
            "\"v\" is missing"},
        {"fixed-size blob of the wrong length",
            [&](auto& f) {
                auto blob = std::make_shared<VQ::BlobBlock>("b", std::vector<std::uint8_t>{1, 2, 3});
                blob->tag = 0x2B;
                f.root = rootWith(blob);
            },
            "holds 3 bytes; its tag needs 1"},
        {"empty child", [&](auto& f) { f.root = rootWith(nullptr); }, "empty child"},
        {"no root", [](auto&) {}, "no root"},
        {"nesting too deep",
            [](auto& f) {
                auto top = std::make_shared<VQ::ContainerBlock>("");
                auto block = top;
                // Together with `top` this makes 257 containers, one more than the limit.
                for (int i = 1; i < 257; ++i) {
                    auto next = std::make_shared<VQ::ContainerBlock>("");
                    block->children.push_back(next);
                    block = next;
                }
                f.root = top;
            },
            "nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        VQ::FileBlockFile file;
        c.build(file);
        VQ::MemoryWriter writer;
        try {
            file.write(writer);
            ADD_FAILURE() << c.name << ": written";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(writer.getBytes().empty()) << c.name;
    }
}

// The values one below each limit in the previous test: a 65535-byte name, 256 containers (top
// plus 255) and a 65535-byte string value. They must be written and give the same bytes when read
// and written again.
TEST(Writing, TheLongestNamesAndTheDeepestNestingAreStored)
{
    auto top = std::make_shared<VQ::ContainerBlock>(std::string(65535, 'n'));
    auto block = top;
    for (int i = 1; i < 256; ++i) {
        auto next = std::make_shared<VQ::ContainerBlock>("");
        block->children.push_back(next);
        block = next;
    }
    block->children.push_back(std::make_shared<VQ::StringBlock>("s", std::string(65535, 'v')));
    VQ::FileBlockFile file;
    file.root = top;
    auto bytes = writeToBytes(file);
    EXPECT_EQ(writeToBytes(readBytes(bytes)), bytes);
}

TEST(Writing, ANameListedTwiceUsesItsLastPosition)
{
    VQ::FileBlockFile file;
    // "a" sits at index 0 and again at index 2, so the writer's lookup from name to index keeps
    // the later position.
    file.names = {"a", "", "a"};
    file.root = std::make_shared<VQ::ContainerBlock>("a");
    auto bytes = writeToBytes(file);
    // The root has no children, so its 9 bytes are the last in the file: tag 05, name index 00 00
    // 00 02 and a child count of 0.
    Bytes rootBytes(bytes.end() - 9, bytes.end());
    EXPECT_EQ(rootBytes, (Bytes{0x05, 0, 0, 0, 2, 0, 0, 0, 0}));
}

} // namespace
