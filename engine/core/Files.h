// Byte-level file access: readers and writers (file system and memory), the
// assets and preferences folders, path and string helpers, and the big-endian
// primitives every binary format shares. Paths use '/' throughout.
#pragma once

#include "engine/platform/Platform.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VQ {

// The folder "assets" beside the executable; read only.
// The per-user folder <local data>/qor/ts; read and written.
// Both are set once by initialiseFolders() on the main thread before any file
// is opened or any other thread exists, and only read afterwards.
extern std::string assetsFolder;
extern std::string preferencesFolder;

// Sets both folders from the executable's location and the user's local data
// folder, creating the preferences folder (mode 0700) when missing. No home
// folder at all is fatal; a folder that cannot be created is logged. Main
// thread only, at start-up.
void initialiseFolders();
// The same from given inputs (exposed for tests): the executable's folder
// (empty when unknown) and the local data folder (empty optional: no home).
void initialiseFolders(const std::string& executableFolder, const std::optional<std::string>& localDataFolder);

// Main thread, at start-up, after initialiseFolders: ends the program with a
// message naming where the assets folder was looked for when it is missing
// or cannot be read, before anything tries to load content from it.
void checkAssetsFolder();

// The text of the error raised by every read that cannot get the bytes it needs.
inline constexpr const char* readPastEndMessage = "FSReader: reading past end of file.";

// An abstract byte source. One thread at a time.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Reads up to `count` bytes; returns how many were read. Raises
    // std::runtime_error(readPastEndMessage) when the end-of-file flag is
    // already set. The flag is set by the read that reaches the end.
    virtual std::int32_t read(void* buffer, std::uint64_t count) = 0;
    // Moves to an absolute position; does not clear the end-of-file flag.
    virtual void seek(std::uint64_t position) = 0;
    bool isEndOfFile() const { return endOfFile; }
    virtual bool isOpen() const = 0;
    virtual std::uint64_t getSize() = 0;
    // Bytes from the start of the file to the next read.
    std::uint64_t getPosition() const { return position; }

protected:
    bool endOfFile = false;
    std::uint64_t position = 0;
};

// Reads a file of the local file system. Only a regular file opens, and
// opening never blocks (a named pipe in a file's place is refused at once);
// found() and problem() tell why a reader is not open.
class FSReader final : public FileReader {
public:
    // Opens the file for input (binary mode when asked; on this platform the
    // two are the same). Check isOpen().
    FSReader(const std::string& path, bool binary);
    std::int32_t read(void* buffer, std::uint64_t count) override;
    void seek(std::uint64_t newPosition) override;
    bool isOpen() const override;
    std::uint64_t getSize() override;

    // Absent, an open file, or something there that cannot be read.
    Platform::InputFile::Found found() const { return file.found(); }
    // Why it cannot be read, for a log line; empty unless found() says so.
    const std::string& problem() const { return file.problem(); }
    // Whether something carries the path's name at all.
    bool isThere() const { return file.isThere(); }
    // Not open only for want of descriptors or memory; see InputFile.
    bool lacksResources() const { return file.lacksResources(); }
    // The file as it was opened (Platform::fileIdentity); see InputFile.
    const Platform::FileIdentity& identity() const { return file.identity(); }

private:
    Platform::InputFile file;
    std::uint64_t size = 0;
};

// Reads bytes held in memory (a copy taken at construction); behaves exactly
// like an FSReader over a file with those bytes.
class MemoryReader final : public FileReader {
public:
    explicit MemoryReader(std::vector<std::uint8_t> bytes);
    MemoryReader(const void* data, std::size_t size);
    std::int32_t read(void* buffer, std::uint64_t count) override;
    void seek(std::uint64_t newPosition) override;
    bool isOpen() const override { return true; }
    std::uint64_t getSize() override { return bytes.size(); }

private:
    std::vector<std::uint8_t> bytes;
};

// An abstract byte sink. One thread at a time.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // Writes the bytes; returns how many were accepted (0 once the writer has
    // failed or is not open).
    virtual std::int32_t write(const void* data, std::uint64_t count) = 0;
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t tell() = 0;
    virtual bool isOpen() const = 0;
    // Finishes the file. True only when every byte written has reached its
    // destination; false when opening, writing or finishing failed (logged
    // at level 3 with the path). Later writes are dropped. Calling it again
    // returns the same answer.
    virtual bool close() = 0;
};

// Writes a file of the local file system in place through a stream. Prefer
// openUserFileWriter for files that must survive a crash mid-write.
class FSWriter final : public FileWriter {
public:
    // Opens the file for output, truncating it (binary mode when asked).
    FSWriter(const std::string& path, bool binary);
    ~FSWriter() override;
    std::int32_t write(const void* data, std::uint64_t count) override;
    void seek(std::uint64_t position) override;
    std::uint64_t tell() override;
    bool isOpen() const override;
    bool close() override;

private:
    std::string path;
    std::ofstream stream;
    bool closed = false;
    bool result = false;
};

// Collects the bytes in memory; close() always succeeds.
class MemoryWriter : public FileWriter {
public:
    std::int32_t write(const void* data, std::uint64_t count) override;
    void seek(std::uint64_t newPosition) override;
    std::uint64_t tell() override { return position; }
    bool isOpen() const override { return true; }
    bool close() override { return true; }
    const std::vector<std::uint8_t>& getBytes() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
    std::uint64_t position = 0;
};

// Collects the bytes in memory and replaces the target file on close() so
// that a crash or a full disk at any moment leaves either the old file or
// the new one (a uniquely named temporary file beside it, flushed, renamed
// over the target). On failure
// the old file stays untouched, the temporary file is removed, the problem is
// logged at level 3 and close() returns false. Nothing reaches the disk
// without close(): a writer dropped unclosed leaves the old file as it was.
class SafeFileWriter final : public FileWriter {
public:
    explicit SafeFileWriter(std::string path);
    std::int32_t write(const void* data, std::uint64_t count) override;
    void seek(std::uint64_t newPosition) override;
    std::uint64_t tell() override { return buffer.tell(); }
    bool isOpen() const override { return !closed; }
    bool close() override;
    const std::string& getPath() const { return path; }
    // Why close() failed; None before it, after a success and after a
    // replacement called off.
    Platform::WriteProblem getProblem() const { return problem; }

    // Asked by close() once the new file is whole and flushed, immediately
    // before it takes the old one's place (Platform::writeFileAtomically):
    // false calls the replacement off, leaving the old file, and close()
    // returns false without logging anything. Set before close().
    void setReplaceCheck(std::function<bool()> mayReplace) { replaceCheck = std::move(mayReplace); }
    // Whether close() returned false because the check called it off.
    bool replaceCalledOff() const { return calledOff; }

private:
    std::string path;
    MemoryWriter buffer;
    std::function<bool()> replaceCheck;
    bool closed = false;
    bool result = false;
    bool calledOff = false;
    Platform::WriteProblem problem = Platform::WriteProblem::None;
};

// '/'-separated join: the first part when the second is empty, the second
// when the first is empty, else first + '/' + second.
std::string joinPath(const std::string& first, const std::string& second);

// The text after the last '.' of the path (anywhere in it); empty without one.
std::string getFileExtension(const std::string& path);

// Opens `relativePath` under the preferences folder, else under the assets
// folder; empty when neither opens. Any thread; the reader belongs to the
// caller. Only regular files open, and opening never blocks. Something in a
// file's place that cannot be read (a named pipe, a folder, a file the user
// may not read) is logged with its full path and taken for a damaged file:
// openFile then does not fall back to the shipped file, since the copy in the
// preferences folder is the one meant. A file that cannot be opened for want
// of descriptors or memory is logged as that, and not passed over either.
// Every file of content is looked up through openFile, whatever its kind.
std::shared_ptr<FileReader> openFile(const std::string& relativePath);
std::shared_ptr<FileReader> openUserFile(const std::string& relativePath);
std::shared_ptr<FileReader> openAssetFile(const std::string& relativePath);
// Whether the path opens as a file; nothing is logged. Any thread.
bool userFileExists(const std::string& relativePath);
bool assetFileExists(const std::string& relativePath);

// How to name the content file `relativePath` in a message about it: the
// full path of the copy in the preferences folder when one is there (openFile
// reads it first), so that a player can tell it from the shipped file; else
// the relative path. Any thread.
std::string contentFileName(const std::string& relativePath);

// A saved file (settings, progress) opened for reading by the one rule both
// loaders follow: absent (nothing to lose by saving), a file (reader set), or
// there but not readable (a folder, a named pipe, a link that leads nowhere
// or in a loop, permissions; `problem` says which), which is to be left alone
// and never saved over. Opening never blocks. Any thread.
struct OpenedSaveFile {
    Platform::InputFile::Found found = Platform::InputFile::Found::Absent;
    std::string problem;
    // Not readable only because the process or the system was short of
    // descriptors or memory: nothing is known of the file, which may well
    // be sound and is to be read again later.
    bool lacksResources = false;
    std::shared_ptr<FileReader> reader;
    // The file as it was opened (Absent when nothing was there), for a save
    // that checks before it replaces the file that nobody replaced it since.
    Platform::FileIdentity identity;
};
OpenedSaveFile openSaveFile(const std::string& path);

// Moves a damaged saved file aside, so that it stops no later start and is
// kept for the player: beside the file `path` stands for (through its links,
// as saves write), under the first free name of "<file>.bad",
// "<file>.bad-2", ... (Platform::moveToFreeName), never over an earlier one.
// When `path` is a link, `fresh` (the bytes of an empty file of its kind)
// takes the damaged file's place, written before that one moves, so that the
// link never leads nowhere; a write that fails leaves the damaged file in
// place. `movedTo` is the full path the file now has; false (with `error`)
// when it could not be moved and is still in place.
bool setAsideDamagedFile(const std::string& path, const std::vector<std::uint8_t>& fresh, std::string& movedTo,
    std::string& error);

// How to name a file to the player: by its name alone when it lies in the
// preferences folder (whose place the player can look up), else by its full
// path (a file a link led to). Any thread.
std::string nameForPlayer(const std::string& path);

// A crash-safe writer of `relativePath` under the preferences folder (for
// example "player.fb"): write the bytes, then call close() and check its
// answer; nothing is written before close(). Any thread.
std::shared_ptr<SafeFileWriter> openUserFileWriter(const std::string& relativePath);

// The next line without its line end ('\r' dropped, '\n' ends it); empty at
// the end of the file.
std::string readLine(FileReader& reader);

// The pieces between separators, in order, empty pieces left out. An empty
// separator string gives the whole text as one piece (none when it is empty).
std::vector<std::string> splitString(const std::string& text, char separator);
std::vector<std::string> splitStringBy(const std::string& text, const std::string& separator);

// Big-endian primitives. Every read needs all its bytes: fewer raise
// std::runtime_error(readPastEndMessage) and no value is built.
void readBytes(FileReader& reader, void* buffer, std::uint64_t count);
std::uint8_t readUInt8(FileReader& reader);
std::uint16_t readUInt16(FileReader& reader);
std::uint32_t readUInt32(FileReader& reader);
std::uint64_t readUInt64(FileReader& reader);
std::int16_t readInt16(FileReader& reader);
std::int32_t readInt32(FileReader& reader);
std::int64_t readInt64(FileReader& reader);
float readFloat(FileReader& reader);
double readDouble(FileReader& reader);
// Three big-endian floats x, y, z. The maths layer wraps this as readVec3.
std::array<float, 3> readFloat3BE(FileReader& reader);
// A 16-bit length and that many bytes, cut at the first zero byte (the bytes
// after it are consumed). A length running past the end raises the error.
std::string readShortString(FileReader& reader);

void writeUInt8(FileWriter& writer, std::uint8_t value);
void writeUInt16(FileWriter& writer, std::uint16_t value);
void writeUInt32(FileWriter& writer, std::uint32_t value);
void writeUInt64(FileWriter& writer, std::uint64_t value);
void writeFloat(FileWriter& writer, float value);
void writeDouble(FileWriter& writer, double value);
// A 16-bit length and the bytes; a text longer than 65535 bytes raises
// std::length_error before anything is written.
void writeShortString(FileWriter& writer, const std::string& text);

} // namespace VQ
