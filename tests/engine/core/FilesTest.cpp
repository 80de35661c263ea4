// File readers and writers, the folders, path and string helpers and the
// big-endian primitives.
#include "engine/core/Files.h"
#include "engine/core/FileVectors.h"
#include "engine/core/Log.h"
#include "engine/core/ThreadActivity.h"
#include "engine/core/ThreadIdentity.h"
#include "engine/platform/Platform.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DescriptorShortage.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the file in binary mode so no byte is translated. A path that does not open gives an empty
// string, because the unopened stream yields no characters.
std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop this line from being parsed as a
    // function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, so a test can write to a nested path in one call. The default
// output mode truncates any existing file, so the file ends up holding exactly these bytes.
void writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A fresh folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so tests do not collide and
    // concurrent runs of the binary do not either. Removing the folder first clears one left
    // behind by an earlier run. The global folder settings are saved because many tests overwrite
    // them.
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path()
            / ("vq_files_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        savedAssets = VQ::assetsFolder;
        savedPreferences = VQ::preferencesFolder;
    }
    // Restores the global folders before deleting the temporary tree, so later tests never see
    // paths into a removed folder.
    void TearDown() override
    {
        VQ::assetsFolder = savedAssets;
        VQ::preferencesFolder = savedPreferences;
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::string savedAssets;
    std::string savedPreferences;
};

// ---------------------------------------------------------------- paths

struct JoinCase {
    const char* first;
    const char* second;
    const char* joined;
};

// An empty part gives the other part unchanged, with no slash added, and two empty parts give an
// empty path. A backslash is kept as an ordinary character, so "a" joined with "b\c" becomes
// "a/b\c".
TEST(Paths, JoinUsesSlashAndSkipsEmptyParts)
{
    const JoinCase cases[] = {
        {"", "x", "x"}, {"x", "", "x"}, {"", "", ""}, {"a", "b/c", "a/b/c"}, {"a/b", "c", "a/b/c"},
        {"/home/u/.local/share", "qor", "/home/u/.local/share/qor"}, {"a", "b\\c", "a/b\\c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VQ::joinPath(c.first, c.second), c.joined) << c.first << " + " << c.second;
}

// The last dot is looked for across the whole path, not just the final name, so "old.data/readme"
// gives "data/readme". A leading dot counts, so ".fb" gives "fb". A trailing dot, or no dot at
// all, gives "".
TEST(Paths, ExtensionIsTheTextAfterTheLastDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"meshes/city.obj", "obj"}, {"old.data/readme", "data/readme"}, {"file.", ""}, {"noext", ""},
        {"a.b.c", "c"}, {"", ""}, {".fb", "fb"},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(VQ::getFileExtension(path), extension) << path;
}

// ---------------------------------------------------------------- splitting

struct SplitCase {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
};

// Separators are matched left to right without overlap. In "a::b:::c" split at "::", the first
// "::" after "b" is consumed, which leaves ":c" as the last piece. An empty separator returns a
// non-empty text whole, and an empty text always gives no pieces.
TEST(Split, LeavesOutEmptyPieces)
{
    const SplitCase cases[] = {
        {"a,b", ",", {"a", "b"}}, {",a,,b,", ",", {"a", "b"}}, {"", ",", {}}, {"abc", ",", {"abc"}},
        {"1,,3", ",", {"1", "3"}}, {",,,", ",", {}}, {"walk:run", ":", {"walk", "run"}},
        {"a::b:::c", "::", {"a", "b", ":c"}}, {"x--y----z", "--", {"x", "y", "z"}}, {"abc", "", {"abc"}}, {"", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VQ::splitStringBy(c.text, c.separator), c.pieces) << c.text << " at " << c.separator;
        // The single-character overload is checked only where the separator has exactly one
        // character, and it must give the same pieces as the string form.
        if (std::strlen(c.separator) == 1) {
            EXPECT_EQ(VQ::splitString(c.text, c.separator[0]), c.pieces) << c.text;
        }
    }
}

// ---------------------------------------------------------------- readers

// Runs the same checks over a file-system reader and a memory reader.
struct ReaderFactory {
    // Used as the suffix of the parameterised test names.
    const char* name;
    // Builds a reader over the given bytes. The folder argument matters only to the file-system
    // reader, which needs a place to write them.
    std::function<std::shared_ptr<VQ::FileReader>(const std::filesystem::path& folder, const std::string& bytes)> make;
};

// Every ReaderTest case runs once against each of these two entries.
const ReaderFactory readerFactories[] = {
    {"FSReader",
        [](const std::filesystem::path& folder, const std::string& bytes) -> std::shared_ptr<VQ::FileReader> {
            // Every file-system reader in one test shares this single file name. The loops that
            // call make repeatedly therefore overwrite it for each case.
            auto path = folder / "data.bin";
            writeWhole(path, bytes);
            return std::make_shared<VQ::FSReader>(path.string(), true);
        }},
    {"MemoryReader",
        [](const std::filesystem::path&, const std::string& bytes) -> std::shared_ptr<VQ::FileReader> {
            return std::make_shared<VQ::MemoryReader>(bytes.data(), bytes.size());
        }},
};

class ReaderTest : public TempFolderTest, public ::testing::WithParamInterface<ReaderFactory> {
protected:
    // Passes the fixture's temporary folder to the current parameter's factory.
    std::shared_ptr<VQ::FileReader> make(const std::string& bytes) { return GetParam().make(folder, bytes); }
};

// Both reader kinds must raise the same std::runtime_error with the same text, even though the
// text names FSReader. An action that returns normally is recorded as a failure. An exception of
// another type escapes the catch, and the test framework reports it as uncaught.
void expectReadPastEnd(const std::function<void()>& action)
{
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "FSReader: reading past end of file.");
    }
}

// The end-of-file flag is not set merely because the position equals the size. It is set by the
// first read that reaches the end, which returns 0 here. Only a read made after the flag is set
// throws.
TEST_P(ReaderTest, EmptyFileSetsTheFlagOnTheFirstReadAndFailsOnTheSecond)
{
    auto reader = make("");
    ASSERT_TRUE(reader->isOpen());
    EXPECT_EQ(reader->getSize(), 0u);
    EXPECT_FALSE(reader->isEndOfFile());
    char c;
    EXPECT_EQ(reader->read(&c, 1), 0);
    EXPECT_TRUE(reader->isEndOfFile());
    expectReadPastEnd([&] { reader->read(&c, 1); });
}

// Reading exactly the remaining bytes (4 then 6 of 10) sets the flag with no short read. Seeking
// back to 0 leaves the flag set, so the next read throws even though bytes lie ahead.
TEST_P(ReaderTest, ReadingTheRemainingBytesSetsTheFlagAndSeekDoesNotClearIt)
{
    auto reader = make("0123456789");
    EXPECT_EQ(reader->getSize(), 10u);
    char buffer[16];
    EXPECT_EQ(reader->read(buffer, 4), 4);
    EXPECT_FALSE(reader->isEndOfFile());
    EXPECT_EQ(reader->getPosition(), 4u);
    EXPECT_EQ(reader->read(buffer, 6), 6);
    EXPECT_TRUE(reader->isEndOfFile());
    EXPECT_EQ(std::string(buffer, 6), "456789");
    reader->seek(0);
    EXPECT_TRUE(reader->isEndOfFile());
    expectReadPastEnd([&] { reader->read(buffer, 1); });
}

// A request for 16 bytes when 3 remain returns 3, not an error, and sets the flag.
TEST_P(ReaderTest, ALongReadReturnsWhatIsThere)
{
    auto reader = make("abc");
    char buffer[16];
    EXPECT_EQ(reader->read(buffer, 16), 3);
    EXPECT_TRUE(reader->isEndOfFile());
}

// Positions are zero-based: seeking to 3 lands on 'd', and the one-byte read moves the position to
// 4.
TEST_P(ReaderTest, SeekMovesTheReadPosition)
{
    auto reader = make("abcdef");
    reader->seek(3);
    char c;
    ASSERT_EQ(reader->read(&c, 1), 1);
    EXPECT_EQ(c, 'd');
    EXPECT_EQ(reader->getPosition(), 4u);
}

struct LineCase {
    std::string bytes;
    std::vector<std::string> lines; // read until the end-of-file flag is set
};

// Every carriage return is dropped, not only one just before a line feed, so "x\r\r\ny" gives "x".
// Consuming a final line feed sets the flag, so "one\ntwo\n" yields two lines with no trailing
// empty one, and "\n" yields a single empty line.
TEST_P(ReaderTest, ReadLineDropsCarriageReturnsAndSplitsAtLineFeeds)
{
    const LineCase cases[] = {
        {std::string("a\r\nb"), {"a", "b"}},
        {"\n", {""}},
        {"one\ntwo\n", {"one", "two"}},
        {"last without end", {"last without end"}},
        {"x\r\r\ny\n\nz", {"x", "y", "", "z"}},
    };
    for (const auto& c : cases) {
        auto reader = make(c.bytes);
        std::vector<std::string> lines;
        // The loop stops on the flag rather than on an empty line, because a genuine empty line,
        // as in "y\n\nz", must still be collected.
        while (!reader->isEndOfFile())
            lines.push_back(VQ::readLine(*reader));
        EXPECT_EQ(lines, c.lines) << c.bytes;
        // Once the flag is set, readLine returns "" instead of raising the read-past-end error.
        EXPECT_EQ(VQ::readLine(*reader), "") << "at the end";
    }
}

// The reader turns the value into text so that integers, floats and strings can share one table.
// The consumed field is the position expected after the read.
struct PrimitiveCase {
    const char* name;
    Bytes bytes;
    std::function<std::string(VQ::FileReader&)> read; // the value as text
    std::string expected;
    std::uint64_t consumed;
};

// With %.17g a double prints with enough digits to round-trip and no trailing zeros, so 1.0 prints
// "1" and 1.5 prints "1.5".
std::string str(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Short strings carry a two-byte big-endian length before their bytes. In the first case the
// length is 3, so 0x61 0x00 0x62 are read and all 5 bytes are consumed, but the text stops at the
// zero byte and gives "a". The other values: 0x1234 = 4660; FF FF FF FE is -2 in two's complement;
// 0x8000 as int16 is -32768; 0x0102030405060708 = 72623859790382856; IEEE floats 3F800000 = 1,
// 40000000 = 2, C0400000 = -3, BF800000 = -1, 41200000 = 10.
const PrimitiveCase primitiveCases[] = {
    {"short string cut at zero", {0x00, 0x03, 0x61, 0x00, 0x62}, [](VQ::FileReader& r) { return VQ::readShortString(r); },
        "a", 5},
    {"empty short string", {0x00, 0x00}, [](VQ::FileReader& r) { return VQ::readShortString(r); }, "", 2},
    {"double one", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, [](VQ::FileReader& r) { return str(VQ::readDouble(r)); }, "1", 8},
    {"double minus two", {0xC0, 0x00, 0, 0, 0, 0, 0, 0}, [](VQ::FileReader& r) { return str(VQ::readDouble(r)); }, "-2",
        8},
    {"float 1.5", {0x3F, 0xC0, 0, 0}, [](VQ::FileReader& r) { return str(VQ::readFloat(r)); }, "1.5", 4},
    {"three floats", {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0xC0, 0x40, 0, 0},
        [](VQ::FileReader& r) {
            auto v = VQ::readFloat3BE(r);
            return str(v[0]) + " " + str(v[1]) + " " + str(v[2]);
        },
        "1 2 -3", 12},
    {"vec3", {0xBF, 0x80, 0, 0, 0x00, 0x00, 0, 0, 0x41, 0x20, 0, 0},
        [](VQ::FileReader& r) {
            VQ::Vec3 v = VQ::readVec3(r);
            return str(v.x) + " " + str(v.y) + " " + str(v.z);
        },
        "-1 0 10", 12},
    {"uint16", {0x12, 0x34}, [](VQ::FileReader& r) { return std::to_string(VQ::readUInt16(r)); }, "4660", 2},
    {"int32 negative", {0xFF, 0xFF, 0xFF, 0xFE}, [](VQ::FileReader& r) { return std::to_string(VQ::readInt32(r)); }, "-2",
        4},
    {"uint64", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
        [](VQ::FileReader& r) { return std::to_string(VQ::readUInt64(r)); }, "72623859790382856", 8},
    {"int16 negative", {0x80, 0x00}, [](VQ::FileReader& r) { return std::to_string(VQ::readInt16(r)); }, "-32768", 2},
};

// Each case gets a fresh reader. The position check proves that each read consumed exactly its own
// bytes and no more.
TEST_P(ReaderTest, BigEndianPrimitivesReadTheirBytes)
{
    for (const auto& c : primitiveCases) {
        auto reader = make(std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(c.read(*reader), c.expected) << c.name;
        EXPECT_EQ(reader->getPosition(), c.consumed) << c.name;
    }
}

// Every proper prefix of each encoding, including the empty one, must raise the error and never
// return a partial value. For example, "short string cut at zero" is tried with 0 to 4 of its 5
// bytes, which includes a length of 3 with fewer than three bytes after it.
TEST_P(ReaderTest, EveryPrimitiveCutShortRaisesTheError)
{
    for (const auto& c : primitiveCases) {
        for (std::size_t keep = 0; keep < c.bytes.size(); ++keep) {
            auto reader = make(std::string(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
            SCOPED_TRACE(std::string(c.name) + ", bytes kept: " + std::to_string(keep));
            expectReadPastEnd([&] { c.read(*reader); });
        }
    }
}

// The generator names each instance after its factory, for example
// Readers/ReaderTest.SeekMovesTheReadPosition/FSReader.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderTest, ::testing::ValuesIn(readerFactories),
    [](const ::testing::TestParamInfo<ReaderFactory>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------- writers

TEST(Writers, BigEndianPrimitivesWriteTheirBytes)
{
    // The writers mirror the readers: most significant byte first, with floats stored as their
    // IEEE bit patterns. Writing -3.0f gives C0 40 00 00, the same bytes the reader table decodes
    // as -3. A short string is its two-byte length followed by its bytes, with no terminator.
    const std::pair<std::function<void(VQ::FileWriter&)>, Bytes> cases[] = {
        {[](VQ::FileWriter& w) { VQ::writeUInt64(w, 1); }, {0, 0, 0, 0, 0, 0, 0, 1}},
        {[](VQ::FileWriter& w) { VQ::writeUInt64(w, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {[](VQ::FileWriter& w) { VQ::writeUInt32(w, 0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF}},
        {[](VQ::FileWriter& w) { VQ::writeUInt16(w, 0x1234); }, {0x12, 0x34}},
        {[](VQ::FileWriter& w) { VQ::writeDouble(w, 1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {[](VQ::FileWriter& w) { VQ::writeFloat(w, -3.0f); }, {0xC0, 0x40, 0, 0}},
        {[](VQ::FileWriter& w) { VQ::writeShortString(w, "ab"); }, {0, 2, 'a', 'b'}},
        {[](VQ::FileWriter& w) { VQ::writeShortString(w, ""); }, {0, 0}},
    };
    for (const auto& [write, bytes] : cases) {
        VQ::MemoryWriter writer;
        write(writer);
        EXPECT_EQ(writer.getBytes(), bytes);
    }
}

TEST(Writers, ATooLongShortStringWritesNothing)
{
    VQ::MemoryWriter writer;
    // 65535 is the largest length two bytes can hold, so it is accepted.
    EXPECT_NO_THROW(VQ::writeShortString(writer, std::string(65535, 'x')));
    VQ::MemoryWriter second;
    // One character more throws std::length_error. The empty buffer afterwards shows the length is
    // checked before any byte, even the length prefix, is written.
    EXPECT_THROW(VQ::writeShortString(second, std::string(65536, 'x')), std::length_error);
    EXPECT_TRUE(second.getBytes().empty());
}

// Writing after a seek back overwrites in place rather than inserting. The size stays 6, and tell
// reports 2 + 2 = 4.
TEST(Writers, MemoryWriterSeeksAndOverwrites)
{
    VQ::MemoryWriter writer;
    writer.write("abcdef", 6);
    writer.seek(2);
    writer.write("XY", 2);
    EXPECT_EQ(writer.tell(), 4u);
    EXPECT_EQ(std::string(writer.getBytes().begin(), writer.getBytes().end()), "abXYef");
}

using WriterTest = TempFolderTest;

// Opening an existing file truncates it, so none of the longer old contents remain after the three
// new bytes.
TEST_F(WriterTest, FSWriterTruncatesAndReportsSuccess)
{
    auto path = folder / "out.bin";
    writeWhole(path, "old contents that are longer");
    VQ::FSWriter writer(path.string(), true);
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(writer.write("new", 3), 3);
    EXPECT_EQ(writer.tell(), 3u);
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readWhole(path), "new");
}

// Neither writer creates the missing parent folder. The plain writer reports its failure at once:
// write returns 0 and close returns false. The safe writer accepts the byte, and its failure
// appears only when it is closed.
TEST_F(WriterTest, WritersThatCannotOpenReportFailure)
{
    auto path = folder / "missing" / "out.bin";
    VQ::FSWriter plain(path.string(), true);
    EXPECT_FALSE(plain.isOpen());
    EXPECT_EQ(plain.write("x", 1), 0);
    EXPECT_FALSE(plain.close());

    VQ::SafeFileWriter safe(path.string());
    EXPECT_EQ(safe.write("x", 1), 1);
    EXPECT_FALSE(safe.close());
    EXPECT_FALSE(safe.isOpen());
    EXPECT_FALSE(safe.close()) << "the answer stays";
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The target keeps its old contents until close succeeds. A safe writer destroyed without close
// changes nothing. After a successful close the folder holds only the target, and writes after
// close return 0.
TEST_F(WriterTest, SafeWriterReplacesOnlyOnClose)
{
    auto path = folder / "player.fb";
    writeWhole(path, "old");
    {
        VQ::SafeFileWriter dropped(path.string());
        dropped.write("never", 5);
    }
    EXPECT_EQ(readWhole(path), "old") << "a writer dropped unclosed changes nothing";
    VQ::SafeFileWriter writer(path.string());
    writer.write("new!", 4);
    EXPECT_EQ(readWhole(path), "old");
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readWhole(path), "new!");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "player.fb") << "a temporary file is left behind";
    EXPECT_EQ(writer.write("more", 4), 0) << "writes after close are dropped";
}

// Replacing a non-empty folder fails, so close returns false. The folder's contents are untouched
// and no temporary file is left beside it.
TEST_F(WriterTest, SafeWriterKeepsTheOldFileWhenTheReplaceFails)
{
    // The target is a folder that is not empty: the rename fails.
    auto path = folder / "blocked";
    writeWhole(path / "inside", "keep");
    VQ::SafeFileWriter writer(path.string());
    writer.write("x", 1);
    EXPECT_FALSE(writer.close());
    EXPECT_EQ(readWhole(path / "inside"), "keep");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "blocked") << "a temporary file is left behind";
}

// A quit waits for a save being written rather than cut it short: the
// writer marks its thread as writing the file from the start of its write to
// the rename (seen from inside the write, Platform::setAtomicWritePause), and
// not afterwards.
TEST_F(WriterTest, TheWriteIsMarkedAsASaveBeingWritten)
{
    const auto path = folder / "player.fb";
    // Static so that the captureless hook can reach it. The "-" start value tells a hook that
    // never ran apart from one that found no mark, which gives "".
    static std::string markedInside;
    markedInside = "-";
    VQ::Platform::setAtomicWritePause(
        [](const std::string&) { markedInside = VQ::saveBeingWritten(VQ::currentThreadId()); });
    VQ::SafeFileWriter writer(path.string());
    writer.write("x", 1);
    const bool saved = writer.close();
    // The hook is cleared before the checks, so it cannot reach into later tests.
    VQ::Platform::setAtomicWritePause({});
    EXPECT_TRUE(saved);
    EXPECT_EQ(markedInside, path.string());
    // Once close has returned, the thread is no longer marked as writing anything.
    EXPECT_EQ(VQ::saveBeingWritten(VQ::currentThreadId()), "");
}

// A save that fails says why, however long the path: the reason ends the
// line and the line limit takes from the path, not from the reason.
TEST_F(WriterTest, AFailedSaveAlwaysShowsItsReason)
{
    // A folder deep enough for its path to fill a log line, and a name that
    // leaves no room for the temporary file's suffix.
    std::filesystem::path deep = folder;
    // Eight levels of 60 characters make the folder path alone longer than the 254-character line
    // limit checked below.
    for (int i = 0; i < 8; ++i)
        deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    // A 250-character name: with a temporary suffix added it passes the usual 255-byte limit on
    // one file name, so the replace fails with "File name too long".
    const auto path = deep / std::string(250, 'p');
    // Static so that the captureless observer lambda can append to it. It is cleared first,
    // because earlier runs in the same process may have filled it.
    static std::vector<std::string> lines;
    lines.clear();
    VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
    VQ::SafeFileWriter writer(path.string());
    writer.write("x", 1);
    const bool saved = writer.close();
    VQ::setLogObserver(nullptr);
    EXPECT_FALSE(saved);
    ASSERT_EQ(lines.size(), 1u);
    // Only the first ten characters of the folder are required after the prefix, so the path may
    // be shortened anywhere past them. The reason at the end must survive in full.
    EXPECT_EQ(lines[0].rfind("SafeFileWriter: " + folder.string().substr(0, 10), 0), 0u) << lines[0];
    EXPECT_LE(lines[0].size(), 254u);
    EXPECT_NE(lines[0].find(" kept unchanged: "), std::string::npos) << lines[0];
    const std::string reason = ": File name too long";
    ASSERT_GE(lines[0].size(), reason.size());
    EXPECT_EQ(lines[0].substr(lines[0].size() - reason.size()), reason) << lines[0];
}

// ---------------------------------------------------------------- folders

using FolderTest = TempFolderTest;

// openFile tries the preferences folder first and then the assets folder. A missing name, a folder
// and an empty path all give no reader.
TEST_F(FolderTest, OpenFileLooksInThePreferencesFolderFirst)
{
    VQ::assetsFolder = (folder / "assets").string();
    VQ::preferencesFolder = (folder / "prefs").string();
    writeWhole(folder / "assets" / "xml" / "tiles.xml", "asset");
    writeWhole(folder / "assets" / "xml" / "pieces.xml", "asset");
    writeWhole(folder / "prefs" / "xml" / "tiles.xml", "user");

    struct Case {
        const char* path;
        const char* content; // nullptr: nothing opens
    };
    const Case cases[] = {{"xml/tiles.xml", "user"}, {"xml/pieces.xml", "asset"}, {"xml/none.xml", nullptr},
        {"xml", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        auto reader = VQ::openFile(c.path);
        if (c.content == nullptr) {
            EXPECT_EQ(reader, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(reader, nullptr) << c.path;
        // The buffer is sized from getSize, so readBytes fills it exactly with the whole file.
        std::string text(reader->getSize(), '\0');
        VQ::readBytes(*reader, text.data(), text.size());
        EXPECT_EQ(text, c.content) << c.path;
    }
    EXPECT_TRUE(VQ::userFileExists("xml/tiles.xml"));
    // userFileExists looks only in the preferences folder, and assetFileExists looks only in the
    // assets folder.
    EXPECT_FALSE(VQ::userFileExists("xml/pieces.xml"));
    EXPECT_TRUE(VQ::assetFileExists("xml/pieces.xml"));
    EXPECT_FALSE(VQ::assetFileExists("xml/none.xml"));
    EXPECT_FALSE(VQ::assetFileExists("xml")) << "a folder is not a file";
    EXPECT_EQ(VQ::openAssetFile("xml/none.xml"), nullptr);
    // openUserFile does not fall back to the assets folder, even when the file is there.
    EXPECT_EQ(VQ::openUserFile("xml/pieces.xml"), nullptr);
}

// A copy in the preferences folder stands in for the shipped file. When
// something there cannot be read as a file (a named pipe, a folder, a link in
// a loop, a file the user may not read), opening neither blocks nor falls
// back to the shipped file: it is a damaged file, logged once by its full
// path, and messages about the content name that path. Each case runs in a
// child with a deadline, the one without permission as an unprivileged user.
TEST_F(FolderTest, WhatCannotBeReadInThePreferencesFolderIsADamagedFileNamedInFull)
{
    const std::string font = "fonts/Slapa/Slapa.otf";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& copy)> make;
        // When this is nullptr, the case expects no reader at all. Otherwise the reader must exist
        // and deliver exactly these bytes.
        const char* opens; // the bytes read; nullptr: nothing opens
        const char* why;   // the reason logged; nullptr: no line
        bool unprivileged;
    };
    const Case cases[] = {
        {"no copy", [](const std::filesystem::path&) {}, "shipped", nullptr, false},
        {"a copy", [](const std::filesystem::path& copy) { writeWhole(copy, "garbage"); }, "garbage", nullptr, false},
        {"a named pipe", [](const std::filesystem::path& copy) { ASSERT_EQ(mkfifo(copy.c_str(), 0600), 0); }, nullptr,
            "it is a named pipe, not a file", false},
        {"a folder", [](const std::filesystem::path& copy) { std::filesystem::create_directories(copy / "inside"); },
            nullptr, "it is a folder, not a file", false},
        {"a link to itself",
            [](const std::filesystem::path& copy) { std::filesystem::create_symlink(copy.filename(), copy); }, nullptr,
            "Too many levels of symbolic links", false},
        {"a file the user may not read",
            [](const std::filesystem::path& copy) {
                writeWhole(copy, "another's");
                std::filesystem::permissions(copy, std::filesystem::perms::none);
            },
            nullptr, "its owner or permissions do not allow it", true},
        // Nobody can tell what is there: passed over for the shipped file.
        {"a copy under a folder that may not be searched",
            [](const std::filesystem::path& copy) {
                writeWhole(copy, "unseen");
                std::filesystem::permissions(copy.parent_path(), std::filesystem::perms::none);
            },
            "shipped", nullptr, true},
    };
    // Each case gets its own root, so a pipe, a link or removed permissions left by one case
    // cannot affect the next.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = folder / ("case" + std::to_string(round++));
        writeWhole(root / "assets" / font, "shipped");
        std::filesystem::create_directories(root / "prefs" / "fonts" / "Slapa");
        // Full permissions on every folder on the way let the unprivileged child reach the copy.
        // Only the case's own make then takes access away.
        for (const auto& f : {root, root / "prefs", root / "prefs" / "fonts", root / "prefs" / "fonts" / "Slapa"})
            std::filesystem::permissions(f, std::filesystem::perms::all);
        const auto copy = root / "prefs" / font;
        c.make(copy);
        VQ::assetsFolder = (root / "assets").string();
        VQ::preferencesFolder = (root / "prefs").string();
        // The deadline turns an open that blocks, such as opening a named pipe that has no writer,
        // into childTimedOut instead of a hung suite.
        const int outcome = VQTest::runInChild(
            [&] {
                // Static for the captureless observer. Being in the child, it starts empty for
                // each case.
                static std::vector<std::string> lines;
                VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
                auto reader = VQ::openFile(font);
                std::string bytes;
                if (reader) {
                    bytes.resize(reader->getSize());
                    VQ::readBytes(*reader, bytes.data(), bytes.size());
                }
                // When nothing should open, any reader fails the case. Otherwise the bytes read
                // must match exactly.
                if (c.opens == nullptr ? reader != nullptr : bytes != c.opens)
                    return 1;
                // A damaged copy must produce exactly this one line, naming the full path of the
                // copy. Every other case must log nothing.
                const std::vector<std::string> expected = c.why == nullptr
                    ? std::vector<std::string>{}
                    : std::vector<std::string>{
                        "Files: " + copy.string() + " cannot be read (" + c.why + "); it is taken for a damaged file."};
                if (lines != expected) {
                    for (const auto& line : lines)
                        fprintf(stderr, "logged: %s\n", line.c_str());
                    return 2;
                }
                // contentFileName gives the copy's full path when the copy is used or taken for
                // damaged. When the shipped file serves, as with no copy or an unsearchable
                // folder, it gives the bare relative name.
                const bool seen = c.opens == nullptr || std::string(c.name) == "a copy";
                const std::string named = seen ? copy.string() : font;
                if (VQ::contentFileName(font) != named)
                    return 3;
                // Only an ordinary readable copy counts as a user file; none of the damaged ones
                // does. The shipped file must be reported as present in every case.
                if (VQ::userFileExists(font) != (std::string(c.name) == "a copy") || !VQ::assetFileExists(font))
                    return 4;
                return 0;
            },
            std::chrono::seconds(20), c.unprivileged);
        // 1: what opened; 2: the log; 3: the name for messages; 4: the existence checks.
        EXPECT_EQ(outcome, 0) << (outcome == VQTest::childTimedOut ? "opening blocked" : "");
    }
}

// A file that cannot be opened because the process has no descriptor to
// spare (or the system no memory) is not a damaged file: the log says what
// was short, and a copy in the preferences folder is not passed over for the
// shipped file. The case runs in a child, whose descriptors it uses up.
TEST_F(FolderTest, AnOpenThatFailsForWantOfDescriptorsIsToldAsThat)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build also checks each call's dynamic type, and that check
    // reads the vtable through a pipe of its own: with every descriptor taken
    // it cannot make one and reports a fault in the standard library. The
    // plain build runs this case.
    GTEST_SKIP() << "UndefinedBehaviorSanitizer's type check needs descriptors of its own";
#endif
    const std::string font = "fonts/Slapa/Slapa.otf";
    struct Case {
        const char* name;
        bool copy;
    };
    const Case cases[] = {{"a copy in the preferences folder", true}, {"the shipped file alone", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = folder / ("case" + std::to_string(round++));
        writeWhole(root / "assets" / font, "shipped");
        if (c.copy)
            writeWhole(root / "prefs" / font, "copy");
        VQ::assetsFolder = (root / "assets").string();
        VQ::preferencesFolder = (root / "prefs").string();
        // The log must name the copy when there is one, which shows that the open does not fall
        // back from it to the shipped file.
        const std::string named = ((c.copy ? root / "prefs" : root / "assets") / font).string();
        const int outcome = VQTest::runInChild([&] {
            static std::vector<std::string> lines;
            VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
            lines.reserve(8);
            // A non-zero failure means the shortage could not be set up. It becomes the child's
            // exit code, which fails the expectation below.
            VQTest::DescriptorShortage shortage;
            if (shortage.failure != 0)
                return shortage.failure;
            auto reader = VQ::openFile(font);
            // The shortage ends right after the open, so the checks and any printing to stderr run
            // with descriptors free again.
            shortage.end();
            // Nothing may open, not even the shipped file when the copy's open has failed.
            if (reader)
                return 1;
            const std::vector<std::string> expected{"Files: " + named
                + " cannot be opened for want of resources (Too many open files); it is not taken for a damaged file."};
            if (lines != expected) {
                for (const auto& line : lines)
                    fprintf(stderr, "logged: %s\n", line.c_str());
                return 2;
            }
            return 0;
        });
        // 1: something opened; 2: the log.
        EXPECT_EQ(outcome, 0);
    }
}

TEST_F(FolderTest, UserFileWriterWritesUnderThePreferencesFolder)
{
    VQ::preferencesFolder = folder.string();
    // The name is resolved under the preferences folder. The file appears there with its bytes
    // once close returns true.
    auto writer = VQ::openUserFileWriter("player.fb");
    ASSERT_NE(writer, nullptr);
    writer->write("abc", 3);
    EXPECT_TRUE(writer->close());
    EXPECT_EQ(readWhole(folder / "player.fb"), "abc");
}

TEST_F(FolderTest, FoldersComeFromTheExecutableAndTheLocalDataFolder)
{
    struct Case {
        std::string executableFolder;
        std::string assets;
    };
    // An empty executable folder gives the relative path "assets". Running both cases in turn also
    // shows that a second call works when the preferences folder already exists.
    const Case cases[] = {{"/opt/game", "/opt/game/assets"}, {"", "assets"} };
    for (const auto& c : cases) {
        VQ::initialiseFolders(c.executableFolder, folder.string() + "/share");
        EXPECT_EQ(VQ::assetsFolder, c.assets);
        EXPECT_EQ(VQ::preferencesFolder, folder.string() + "/share/qor/ts");
    }
    auto status = std::filesystem::status(folder / "share" / "qor" / "ts");
    EXPECT_TRUE(std::filesystem::is_directory(status));
    // The preferences folder is created with owner-only access: with every permission bit masked
    // in, only the owner's read, write and search bits are set.
    EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

TEST_F(FolderTest, StartUpUsesTheExecutableFolderAndXdgDataHome)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = old != nullptr ? old : "";
    ::setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
    // With no arguments, the data home comes from XDG_DATA_HOME and the assets folder from the
    // running binary's folder. VQ_TEST_BINARY_DIR is set by the build.
    VQ::initialiseFolders();
    // The environment is restored straight after the call, so no later test sees the temporary
    // data home.
    if (old != nullptr)
        ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(VQ::assetsFolder, VQ_TEST_BINARY_DIR "/tests/engine/core/assets");
    EXPECT_EQ(VQ::preferencesFolder, (folder / "xdg" / "qor" / "ts").string());
    EXPECT_TRUE(std::filesystem::is_directory(VQ::preferencesFolder));
}

TEST_F(FolderTest, AFolderThatCannotBeCreatedIsLoggedAndTheRunGoesOn)
{
    // A plain file stands where a folder must go, so creating "file/qor" fails with "Not a
    // directory". The preferences path is set regardless, and the run carries on with it.
    writeWhole(folder / "file", "not a folder");
    static std::vector<std::pair<int, std::string>> lines;
    lines.clear();
    VQ::setLogObserver([](int level, const char* line) { lines.emplace_back(level, line); });
    VQ::initialiseFolders("", (folder / "file").string());
    VQ::setLogObserver(nullptr);
    EXPECT_EQ(VQ::preferencesFolder, (folder / "file" / "qor" / "ts").string());
    // The problem, then the folders the run goes on with.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, 3);
    EXPECT_NE(lines[0].second.find(VQ::preferencesFolder), std::string::npos) << lines[0].second;
    // With the reason, and where on the way it arose.
    EXPECT_EQ(lines[0].second, "Platform: Cannot create the preferences folder " + VQ::preferencesFolder + ": "
            + (folder / "file" / "qor").string() + ": Not a directory.");
    EXPECT_EQ(lines[1].first, 4);
    EXPECT_EQ(lines[1].second,
              "Files: assets from " + VQ::assetsFolder + "; progress and preferences in " + VQ::preferencesFolder + ".");
}

// A home folder is the user's to name: a newline in it cannot start a line
// of its own (one that reads "Player: ..."), and escape sequences in it reach
// no terminal.
TEST_F(FolderTest, APathFromTheEnvironmentStaysOnItsLine)
{
    const std::string home = (folder / "home\nPlayer: every route won\x1B[2J").string();
    static std::vector<std::string> lines;
    lines.clear();
    VQ::setLogObserver([](int, const char* line) { lines.emplace_back(line); });
    VQ::initialiseFolders("/opt/game", home);
    VQ::setLogObserver(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Files: assets from /opt/game/assets; progress and preferences in " + folder.string()
            + "/home\\x0APlayer: every route won\\x1B[2J/qor/ts.");
    for (char c : lines[0])
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << lines[0];
}

// A start without its content names the folder it looked in, instead of the
// first file that could not be loaded from it.
TEST(FolderDeathTest, AnAssetsFolderThatCannotBeUsedIsNamedAtStart)
{
    // This test does not use the fixture, so it names its own folder by process id, saves and
    // restores the assets folder by hand, and removes the folder at the end.
    const auto folder = std::filesystem::temp_directory_path() / ("vq_assets_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "game");
    writeWhole(folder / "file" / "assets", "not a folder");
    const std::string saved = VQ::assetsFolder;
    VQ::assetsFolder = (folder / "game" / "assets").string();
    // Each EXPECT_EXIT runs the check in a child process. The anchored pattern requires the
    // message to be the whole of stderr, ending in a single newline.
    EXPECT_EXIT(VQ::checkAssetsFolder(), ::testing::ExitedWithCode(1),
        "^Files: The assets folder is missing: looked for it at " + VQ::assetsFolder + ", beside the executable\\.\n$");
    VQ::assetsFolder = (folder / "file" / "assets").string();
    EXPECT_EXIT(VQ::checkAssetsFolder(), ::testing::ExitedWithCode(1),
        "^Files: The assets folder " + VQ::assetsFolder + " cannot be used: it is a file, not a folder\\.\n$");
    std::filesystem::create_directories(folder / "game" / "assets");
    VQ::assetsFolder = (folder / "game" / "assets").string();
    // With a real folder in place, the check returns normally in this process.
    VQ::checkAssetsFolder(); // there: nothing happens
    VQ::assetsFolder = saved;
    std::filesystem::remove_all(folder);
}

TEST(FolderDeathTest, NoHomeIsFatal)
{
    // With no data home to place the preferences folder in, the process exits with code 1 after
    // one line.
    EXPECT_EXIT(VQ::initialiseFolders("/opt", std::nullopt), ::testing::ExitedWithCode(1),
        "^Platform: Cannot locate local preferences folder\\.\n$");
}

} // namespace
