// File readers and writers, the two folders, path and string helpers and the
// big-endian primitives. Folder creation and atomic replacement go through
// the platform layer.
#include "engine/core/Files.h"

#include "engine/core/Log.h"
#include "engine/core/ThreadActivity.h"
#include "engine/platform/Platform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace VQ {

// Empty until initialiseFolders runs; joinPath returns the second part alone when the first is
// empty, so an asset path opened before then is taken as given, relative to the working folder.
std::string assetsFolder;
// Set to <local data folder>/qor/ts; every user file, save writer and nameForPlayer works relative
// to it.
std::string preferencesFolder;

void initialiseFolders()
{
    // Takes both folders from the platform layer; the overload below can be called directly with
    // chosen folders.
    initialiseFolders(Platform::executableFolder(), Platform::localDataFolder());
}

// For example, executableFolder "/g" and localDataFolder "/d" give assets "/g/assets" and
// preferences "/d/qor/ts".
void initialiseFolders(const std::string& executableFolder, const std::optional<std::string>& localDataFolder)
{
    assetsFolder = joinPath(executableFolder, "assets");
    // An absent or empty local data folder is passed to fatalError; the dereference below relies
    // on the check above it.
    if (!localDataFolder || localDataFolder->empty())
        fatalError("Platform: Cannot locate local preferences folder.");
    preferencesFolder = joinPath(joinPath(*localDataFolder, "qor"), "ts");
    std::string problem;
    // A folder that cannot be created is only logged as a problem; setting up goes on and the log
    // line below is still written.
    if (!Platform::createFolders(preferencesFolder, &problem))
        logMessage(LogProblem, "Platform: Cannot create the preferences folder %s: %s.", preferencesFolder.c_str(),
            problem.c_str());
    logMessage(LogInfo, "Files: assets from %s; progress and preferences in %s.", assetsFolder.c_str(),
               preferencesFolder.c_str());
}

// Only a Usable folder returns quietly; Missing gets its own message pointing beside the
// executable, and any other state reports the platform's problem text.
void checkAssetsFolder()
{
    std::string problem;
    const Platform::FolderState state = Platform::checkFolder(assetsFolder, problem);
    if (state == Platform::FolderState::Usable)
        return;
    if (state == Platform::FolderState::Missing)
        fatalError("Files: The assets folder is missing: looked for it at %s, beside the executable.",
            assetsFolder.c_str());
    fatalError("Files: The assets folder %s cannot be used: %s.", assetsFolder.c_str(), problem.c_str());
}

namespace {

// Every reader and readBytes raise this same runtime_error text, so a short file gives one message
// however it was read.
[[noreturn]] void throwReadPastEnd()
{
    throw std::runtime_error(readPastEndMessage);
}

// Reads and writes report counts as int32, so larger requests are cut to INT32_MAX; for example, 3
// GiB asked gives 2147483647, and readBytes loops for the rest.
std::int32_t clampCount(std::uint64_t count)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// ---------------------------------------------------------------- readers

FSReader::FSReader(const std::string& path, bool)
    : file(path)
{
    // A file that did not open is marked at its end at once, so the first read throws the past-end
    // error.
    if (file.isOpen())
        size = file.size();
    else
        endOfFile = true;
}

// Loops because the platform file may hand back fewer bytes than asked; a zero or negative return
// stops the loop with a short count.
std::int32_t FSReader::read(void* buffer, std::uint64_t count)
{
    if (endOfFile)
        throwReadPastEnd();
    const std::int32_t asked = clampCount(count);
    std::int32_t got = 0;
    auto* out = static_cast<char*>(buffer);
    while (got < asked) {
        const long long n = file.read(out + got, static_cast<std::size_t>(asked - got));
        if (n <= 0)
            break;
        got += static_cast<std::int32_t>(n);
    }
    position += static_cast<std::uint64_t>(got);
    // End is reached on a short read or on reaching the size cached at open; for example, size 10,
    // position 6, asked 4 gives 4 bytes, position 10, and end set, so the next read throws.
    endOfFile = got < asked || position >= size;
    return got;
}

void FSReader::seek(std::uint64_t newPosition)
{
    position = newPosition;
    // Moves the cached position with the file's own, because the end test compares that cached
    // position with size.
    file.seek(newPosition);
}

bool FSReader::isOpen() const
{
    return file.isOpen();
}

// Queries the size again and caches it, so it changes the end test of later reads; a file that is
// not open gives 0 and keeps the cache.
std::uint64_t FSReader::getSize()
{
    if (!file.isOpen())
        return 0;
    size = file.size();
    return size;
}

// The reader owns its bytes: the vector is moved in, and the pointer overload below copies `size`
// bytes.
MemoryReader::MemoryReader(std::vector<std::uint8_t> data) : bytes(std::move(data)) {}

MemoryReader::MemoryReader(const void* data, std::size_t size)
    : bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

std::int32_t MemoryReader::read(void* buffer, std::uint64_t count)
{
    if (endOfFile)
        throwReadPastEnd();
    std::int32_t asked = clampCount(count);
    // A position seeked past the data gives 0 bytes left rather than an underflowed count.
    std::uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    // For example, 5 bytes, position 3, asked 4: got is 2, position becomes 5 and end is set.
    auto got = static_cast<std::int32_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(asked)));
    if (got > 0)
        std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(got));
    position += static_cast<std::uint64_t>(got);
    endOfFile = got < asked || position >= bytes.size();
    return got;
}

void MemoryReader::seek(std::uint64_t newPosition)
{
    // Any position is accepted; past the data the next read returns 0 and marks the end.
    position = newPosition;
}

// ---------------------------------------------------------------- writers

FSWriter::FSWriter(const std::string& filePath, bool binary)
    : path(filePath), stream(filePath, binary ? std::ios::out | std::ios::trunc | std::ios::binary
                                                  : std::ios::out | std::ios::trunc)
{
    // A stream that failed to open is logged here; write then returns 0 and close returns false.
    if (!stream.is_open())
        logMessage(LogProblem, "FSWriter: Cannot open %s for writing.", path.c_str());
}

FSWriter::~FSWriter()
{
    // Closing on destruction flushes the stream and logs a failed write; an earlier explicit close
    // makes this a no-op.
    close();
}

std::int32_t FSWriter::write(const void* data, std::uint64_t count)
{
    // Once the stream has gone bad every later write returns 0, so one failure cannot be followed
    // by bytes at wrong offsets.
    if (closed || !stream.is_open() || !stream.good())
        return 0;
    std::int32_t n = clampCount(count);
    stream.write(static_cast<const char*>(data), n);
    // A write that left the stream bad reports 0, not the number of bytes that may have gone out.
    return stream.good() ? n : 0;
}

void FSWriter::seek(std::uint64_t newPosition)
{
    if (!closed)
        stream.seekp(static_cast<std::streamoff>(newPosition), std::ios::beg);
}

std::uint64_t FSWriter::tell()
{
    if (closed)
        return 0;
    auto p = stream.tellp();
    // tellp gives -1 on failure, reported here as 0.
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

bool FSWriter::isOpen() const
{
    return !closed && stream.is_open();
}

bool FSWriter::close()
{
    // Repeated calls return the first outcome without touching the stream again.
    if (closed)
        return result;
    closed = true;
    if (!stream.is_open())
        return result = false;
    stream.flush();
    bool good = stream.good();
    stream.close();
    // Both a bad state before closing (a failed flush) and a failure from close itself make the
    // result false.
    result = good && !stream.fail();
    if (!result)
        logMessage(LogProblem, "FSWriter: Writing %s failed.", path.c_str());
    return result;
}

std::int32_t MemoryWriter::write(const void* data, std::uint64_t count)
{
    std::int32_t n = clampCount(count);
    if (n == 0)
        return 0;
    // A write past the end grows the buffer and zero-fills the gap; for example, size 4, position
    // 6, writing 2 bytes gives size 8 with bytes 4 and 5 zero.
    std::uint64_t end = position + static_cast<std::uint64_t>(n);
    if (end > bytes.size())
        bytes.resize(end);
    std::memcpy(bytes.data() + position, data, static_cast<std::size_t>(n));
    position = end;
    return n;
}

void MemoryWriter::seek(std::uint64_t newPosition)
{
    position = newPosition;
}

// Bytes go only to an in-memory buffer; nothing reaches the disk until close.
SafeFileWriter::SafeFileWriter(std::string filePath) : path(std::move(filePath)) {}

std::int32_t SafeFileWriter::write(const void* data, std::uint64_t count)
{
    // After close every write returns 0 and the buffer stays as it was handed to the platform.
    return closed ? 0 : buffer.write(data, count);
}

void SafeFileWriter::seek(std::uint64_t newPosition)
{
    if (!closed)
        buffer.seek(newPosition);
}

// Writes the whole buffer at once through the platform's atomic replacement, so the file on disk
// is either the old one or the complete new one; repeated calls return the first result.
bool SafeFileWriter::close()
{
    if (closed)
        return result;
    closed = true;
    std::string error;
    const auto& bytes = buffer.getBytes();
    std::function<bool()> check;
    if (replaceCheck) {
        // Wraps replaceCheck to record whether it called the replacement off, so a deliberate
        // refusal is told apart from a failure below.
        check = [this] {
            calledOff = !replaceCheck();
            return !calledOff;
        };
    }
    {
        // A quit waits for the write to land (on a slow disk its flush alone
        // may take seconds) rather than cut it short.
        const SaveWriteMark writing(path);
        // The SaveWriteMark lives only for this call; `problem` receives the platform's account of
        // any failure.
        result = Platform::writeFileAtomically(path, bytes.data(), bytes.size(), error, &problem, check);
    }
    // A replacement called off by replaceCheck returns false without a log line.
    if (!result && !calledOff)
        logMessage(LogProblem, "SafeFileWriter: %s kept unchanged: %s", path.c_str(), error.c_str());
    return result;
}

// ---------------------------------------------------------------- paths

std::string joinPath(const std::string& first, const std::string& second)
{
    // Empty parts are dropped: ("a", "") gives "a", ("", "b") gives "b", ("a", "b") gives "a/b";
    // slashes already present are kept, so ("a/", "b") gives "a//b".
    if (second.empty())
        return first;
    if (first.empty())
        return second;
    return first + '/' + second;
}

std::string getFileExtension(const std::string& path)
{
    // Takes the text after the last dot: "pack.tar.gz" gives "gz", and a path with no dot gives an
    // empty string.
    auto dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

namespace {

// Opens `relativePath` under `folder`. Something in the file's place that
// cannot be read as a file (a named pipe, a folder, a file the user may not
// read) is a damaged file of content: it is logged with its full path and
// `refused` is set. A file that could not be opened for want of descriptors
// or memory is logged as that, and refused too: it may be the copy meant. A
// path under a folder that cannot be searched (or one too long for any file)
// holds nothing that can be told apart: it is passed over.
std::shared_ptr<FileReader> openIn(const std::string& folder, const std::string& relativePath, bool& refused)
{
    const std::string path = joinPath(folder, relativePath);
    auto reader = std::make_shared<FSReader>(path, true);
    if (reader->isOpen())
        return reader;
    // Shortage of resources is tested before mere presence, so it gets its own message; any other
    // failure, such as a missing file, leaves `refused` false and returns null.
    if (reader->found() == Platform::InputFile::Found::NotReadable && reader->lacksResources()) {
        logMessage(LogProblem, "Files: %s cannot be opened for want of resources (%s); it is not taken for a damaged file.",
            path.c_str(), reader->problem().c_str());
        refused = true;
    } else if (reader->found() == Platform::InputFile::Found::NotReadable && reader->isThere()) {
        logMessage(LogProblem, "Files: %s cannot be read (%s); it is taken for a damaged file.", path.c_str(),
            reader->problem().c_str());
        refused = true;
    }
    return nullptr;
}

bool existsIn(const std::string& folder, const std::string& relativePath)
{
    // Existence means an FSReader could open it, so a file present but unreadable counts as
    // absent.
    return FSReader(joinPath(folder, relativePath), true).isOpen();
}

} // namespace

std::shared_ptr<FileReader> openFile(const std::string& relativePath)
{
    // A damaged copy in the preferences folder stands in for the shipped
    // file: falling back to the shipped one would hide it.
    bool refused = false;
    // The preferences folder is tried first; only a file absent there falls back to the assets
    // folder.
    if (auto reader = openIn(preferencesFolder, relativePath, refused))
        return reader;
    if (refused)
        return nullptr;
    return openAssetFile(relativePath);
}

std::shared_ptr<FileReader> openUserFile(const std::string& relativePath)
{
    bool refused = false;
    // Looks in the preferences folder only; a refused file is logged by openIn and returns null
    // just as a missing one does.
    return openIn(preferencesFolder, relativePath, refused);
}

std::shared_ptr<FileReader> openAssetFile(const std::string& relativePath)
{
    bool refused = false;
    return openIn(assetsFolder, relativePath, refused);
}

bool userFileExists(const std::string& relativePath)
{
    return existsIn(preferencesFolder, relativePath);
}

bool assetFileExists(const std::string& relativePath)
{
    return existsIn(assetsFolder, relativePath);
}

std::string contentFileName(const std::string& relativePath)
{
    const std::string userPath = joinPath(preferencesFolder, relativePath);
    // Returns the full user path when anything is at that place; otherwise the relative path comes
    // back unchanged, not an assets path, and an empty path stays empty.
    if (!relativePath.empty() && Platform::InputFile(userPath).isThere())
        return userPath;
    return relativePath;
}

OpenedSaveFile openSaveFile(const std::string& path)
{
    OpenedSaveFile opened;
    // Opens the path as given, not under either folder.
    auto reader = std::make_shared<FSReader>(path, true);
    opened.found = reader->found();
    opened.problem = reader->problem();
    opened.lacksResources = reader->lacksResources();
    opened.identity = reader->identity();
    // The status fields are filled even when opening failed, while `reader` is set only for an
    // open file, so a caller can tell missing from damaged.
    if (reader->isOpen())
        opened.reader = std::move(reader);
    return opened;
}

bool setAsideDamagedFile(const std::string& path, const std::vector<std::uint8_t>& fresh, std::string& movedTo,
    std::string& error)
{
    const std::string file = Platform::resolveLinks(path, error);
    // An empty resolved path means resolving failed, with `error` already set by the platform.
    if (file.empty())
        return false;
    if (file == path)
        return Platform::moveToFreeName(file, file + ".bad", movedTo, error);
    // A link must keep leading to a file, or every later start would find it
    // leading nowhere and leave it alone: the empty file takes the damaged
    // one's place, and one that cannot be written leaves the damaged file
    // where it was.
    return Platform::moveAsideAndReplace(path, ".bad", fresh.data(), fresh.size(), movedTo, error);
}

std::string nameForPlayer(const std::string& path)
{
    const std::string folder = preferencesFolder + '/';
    // Only direct children of the preferences folder are shortened: with "/p" as that folder,
    // "/p/save.fb" gives "save.fb" while "/p/sub/a.fb" comes back whole.
    const bool inFolder = path.compare(0, folder.size(), folder) == 0
        && path.find('/', folder.size()) == std::string::npos;
    return inFolder ? path.substr(folder.size()) : path;
}

std::shared_ptr<SafeFileWriter> openUserFileWriter(const std::string& relativePath)
{
    // The returned writer touches the disk only when closed.
    return std::make_shared<SafeFileWriter>(joinPath(preferencesFolder, relativePath));
}

// ---------------------------------------------------------------- text

std::string readLine(FileReader& reader)
{
    std::string line;
    // Testing the end first matters because a read at the end throws; at the end the line so far
    // is returned, so a last line without '\n' is still returned.
    while (!reader.isEndOfFile()) {
        char c = 0;
        if (reader.read(&c, 1) != 1)
            break;
        // Every '\r' is dropped wherever it appears, so "a\r\n" and "a\n" both give "a".
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

std::vector<std::string> splitStringBy(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    // With an empty separator the whole text is one piece, and empty text gives no pieces.
    if (separator.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return pieces;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t found = text.find(separator, start);
        std::size_t end = found == std::string::npos ? text.size() : found;
        // Empty pieces are dropped: "a,,b" split by "," gives "a" and "b", and ",a," gives just
        // "a".
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        if (found == std::string::npos)
            break;
        start = found + separator.size();
    }
    return pieces;
}

std::vector<std::string> splitString(const std::string& text, char separator)
{
    // Splits on the one-character separator, with the same dropping of empty pieces.
    return splitStringBy(text, std::string(1, separator));
}

// ---------------------------------------------------------------- big-endian

void readBytes(FileReader& reader, void* buffer, std::uint64_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        std::int32_t got = reader.read(out, count);
        // A read giving nothing, or the end reached with bytes still owed, raises the past-end
        // error rather than returning a part-filled buffer.
        if (got <= 0)
            throwReadPastEnd();
        out += got;
        count -= static_cast<std::uint64_t>(got);
        if (count > 0 && reader.isEndOfFile())
            throwReadPastEnd();
    }
}

namespace {

template <class T> T readBigEndian(FileReader& reader)
{
    std::uint8_t bytes[sizeof(T)];
    readBytes(reader, bytes, sizeof(T));
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes)
        value = (value << 8) | b;
    return static_cast<T>(value);
}

template <class T> void writeBigEndian(FileWriter& writer, T value)
{
    std::uint8_t bytes[sizeof(T)];
    auto v = static_cast<std::uint64_t>(value);
    // Fills the array from its last byte back, so the most significant byte is written first.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
    writer.write(bytes, sizeof(T));
}

} // namespace

std::uint8_t readUInt8(FileReader& reader) { return readBigEndian<std::uint8_t>(reader); }
std::uint16_t readUInt16(FileReader& reader) { return readBigEndian<std::uint16_t>(reader); }
std::uint32_t readUInt32(FileReader& reader) { return readBigEndian<std::uint32_t>(reader); }
std::uint64_t readUInt64(FileReader& reader) { return readBigEndian<std::uint64_t>(reader); }
// The signed readers reinterpret the unsigned value: FF FE read as an int16 gives -2.
std::int16_t readInt16(FileReader& reader) { return static_cast<std::int16_t>(readUInt16(reader)); }
std::int32_t readInt32(FileReader& reader) { return static_cast<std::int32_t>(readUInt32(reader)); }
std::int64_t readInt64(FileReader& reader) { return static_cast<std::int64_t>(readUInt64(reader)); }
// bit_cast keeps the exact IEEE bit pattern, so NaN payloads and -0.0 survive a round trip with
// writeFloat.
float readFloat(FileReader& reader) { return std::bit_cast<float>(readUInt32(reader)); }
double readDouble(FileReader& reader) { return std::bit_cast<double>(readUInt64(reader)); }

std::array<float, 3> readFloat3BE(FileReader& reader)
{
    // Each component is read on its own statement, so they are taken in file order x, y, z.
    float x = readFloat(reader);
    float y = readFloat(reader);
    float z = readFloat(reader);
    return {x, y, z};
}

std::string readShortString(FileReader& reader)
{
    // A 16-bit byte length comes first; a file that ends inside the text raises the past-end
    // error.
    std::uint16_t length = readUInt16(reader);
    std::string text(length, '\0');
    if (length > 0)
        readBytes(reader, text.data(), length);
    // Everything from the first zero byte on is cut: length 5 holding "ab", a zero byte, then "cd"
    // gives "ab".
    if (auto zero = text.find('\0'); zero != std::string::npos)
        text.erase(zero);
    return text;
}

// A single byte needs no ordering, so it is written directly.
void writeUInt8(FileWriter& writer, std::uint8_t value) { writer.write(&value, 1); }
void writeUInt16(FileWriter& writer, std::uint16_t value) { writeBigEndian(writer, value); }
void writeUInt32(FileWriter& writer, std::uint32_t value) { writeBigEndian(writer, value); }
void writeUInt64(FileWriter& writer, std::uint64_t value) { writeBigEndian(writer, value); }
void writeFloat(FileWriter& writer, float value) { writeUInt32(writer, std::bit_cast<std::uint32_t>(value)); }
void writeDouble(FileWriter& writer, double value) { writeUInt64(writer, std::bit_cast<std::uint64_t>(value)); }

void writeShortString(FileWriter& writer, const std::string& text)
{
    // The length is checked before anything is written, so a text over 65535 bytes leaves no
    // partial record; exactly 65535 is accepted.
    if (text.size() > 0xFFFF)
        throw std::length_error("FileWriter: a text of " + std::to_string(text.size())
            + " bytes is longer than the 65535 a short string holds.");
    writeUInt16(writer, static_cast<std::uint16_t>(text.size()));
    if (!text.empty())
        writer.write(text.data(), text.size());
}

} // namespace VQ
