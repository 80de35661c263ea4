// The engine's whole contract with the operating system (Linux/POSIX).
// Every POSIX call of the program lives behind these functions; the rest of
// the engine stays portable. All functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VQ {

// The user's language as a code of the form "enCA": the first two letters of
// the locale name followed by its last part. Read from LC_ALL, LC_MESSAGES and
// LANG (the first that is set and not empty). "C", "POSIX" or no locale gives
// an empty code, which matches no language.
std::string getUserLanguage();

// Turns a locale name (en_CA.UTF-8, sr_RS@latin, zh-Hans-CN, ...) into the
// language code described above; exposed for tests.
std::string languageCodeFromLocale(const std::string& localeName);

// The product version compiled into the program; empty when there is none.
std::string getProductVersion();

namespace Platform {

// The folder that holds the running executable, without a trailing '/';
// empty when it cannot be found.
std::string executableFolder();

// The per-user data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share, else the passwd home + /.local/share. Empty optional
// when there is no home at all.
std::optional<std::string> localDataFolder();

// Creates the folder and its missing parents with mode 0700. True when the
// folder exists afterwards; otherwise `problem` (when given) says why.
bool createFolders(const std::string& path, std::string* problem = nullptr);

// Writes one debug line to stderr with a single write(2), so lines of
// different threads never mix. Standard error on a pipe whose reader has
// gone loses the line without raising SIGPIPE on the process, and every
// later line is dropped without a write. errno is kept.
void writeDebugLine(const char* line, std::size_t length);

// Makes a write to a pipe or socket that has no reader fail with EPIPE
// instead of ending the process by SIGPIPE, for every writer of the process:
// the log has its own guard, but libraries (the sound and graphics drivers)
// write to standard error themselves. Main thread, at start-up, before any
// other thread exists.
void ignoreBrokenPipes();

// Ends the process at once with a failure status; no clean-up runs.
[[noreturn]] void exitImmediately();

// Why a write failed, in the terms the player can act on.
enum class WriteProblem {
    None,
    NoSpace,    // the disk or the user's quota is full, or a file-size limit was hit
    NotAllowed, // permissions, or a read-only file system
    Other,
};

// The file that `path` stands for: `path` itself, or, while it names a
// symbolic link, what the link holds (a relative target is taken from the
// link's own folder), link after link. Only the last part of the path is
// followed; the folders on the way stay as written. A link that leads
// nowhere gives the path it leads to. A loop of links (or a chain of more
// than 40) gives an empty path, with `error` saying so.
std::string resolveLinks(const std::string& path, std::string& error);

// Replaces `path` with `size` bytes so that a crash or a full disk at any
// moment leaves either the old or the new file: writes a temporary file of a
// unique name ("<file>.tmp-" and six random letters or digits) in the folder
// of the file, fsyncs it, renames it over the file and fsyncs the folder.
// The new file has the permissions of the one it replaces; a file that was
// not there is made with mode 0600.
// When `path` is a symbolic link the file is the one the link leads to
// (resolveLinks): the write goes through the link, which stays as it is.
// Two processes replacing the same file at once both succeed; the last
// rename wins. On failure the temporary file is removed, the old file stays
// untouched, `error` says what went wrong and `problem` (when given) its kind.
//
// The writer holds an exclusive advisory lock (flock) on its temporary file
// from the moment it exists until it has been renamed; see
// removeTemporaryFiles for why that keeps another copy's start-up from
// removing it. A quit signal during start-up waits for the end of the save
// (SaveInProgress, QuitSignals.h).
//
// `mayReplace`, when given, is asked once the temporary file is whole and
// flushed, immediately before the rename: false calls the replacement off
// (the temporary file is removed, the old file stays, `error` says so and
// `problem` is None), so that a caller who read the file first can find out
// whether someone replaced it since (fileIdentity) and merge again.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error,
    WriteProblem* problem = nullptr, const std::function<bool()>& mayReplace = {});

// Tells one file standing at a path from another that took its place: the
// device, inode, size and modification time of the file a path leads to
// (through its links), or that nothing is there. A save replaces a file by
// a new one (a new inode), and an inode freed by a replacement and given to
// a later file is told apart by its size or time. Unknown (the path could
// not be looked at: permissions, a loop of links) matches no identity, not
// even another Unknown.
struct FileIdentity {
    enum class Kind { Absent, File, Unknown } kind = Kind::Absent;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool isSameAs(const FileIdentity& other) const;
};
// What stands at `path` now (stat, through its links). Nothing there (a
// folder on the way missing, a path too long for any file, a link that
// leads nowhere) is Absent.
FileIdentity fileIdentity(const std::string& path);

// Removes what writeFileAtomically leaves beside `path` when the process dies
// in the middle of a write: regular files named exactly "<name>.tmp-" and six
// letters or digits, beside the file `path` stands for (through its links,
// as writeFileAtomically writes), that no living process is writing.
// Nothing else is touched. Returns the names removed.
//
// Why a file that another running copy is writing is never removed: its
// writer locks it (flock, exclusive) before it writes a byte and keeps the
// lock until the rename has taken the name away; the lock goes with the
// writer's process, so only a file whose writer died is unlocked. The
// clean-up opens each candidate, takes the lock without waiting, and passes
// over any file whose lock is held. Holding the lock itself, it checks that
// the name still leads to the very file it locked (a writer may have renamed
// it away, and a new file may have taken the name) and only then unlinks it.
// The writer, for its part, checks after locking that its file still has its
// name, so a clean-up that took the lock first (in the instant between the
// file's creation and the writer's lock) only makes the writer start again
// with a new name.
//
// Each candidate is opened for writing: NFS grants an exclusive flock only
// through a descriptor open for writing. A leftover that may not be opened
// for writing (its owner made it read-only) is locked through a descriptor
// open for reading, which local file systems accept. On a file system that
// offers no locks (flock answers that it is not supported, or refuses the
// read-only descriptor) a leftover is removed only when it has not changed
// for an hour: a save writes a few kilobytes and takes far less than that.
std::vector<std::string> removeTemporaryFiles(const std::string& path);

// Moves the file at `from` to `firstName`, or, when something already
// carries that name, to the first of "<firstName>-2", "<firstName>-3", ...
// up to "<firstName>-<setAsideNameLimit>" that nothing carries; never over
// anything that is there, even when another process takes a name at the
// same moment. Both paths are used as written (no link is followed). The
// name taken goes to `taken`; false (with `error`) when the file could not
// be moved or every name is taken.
inline constexpr int setAsideNameLimit = 100;
bool moveToFreeName(const std::string& from, const std::string& firstName, std::string& taken, std::string& error);

// Keeps the file that `path` stands for (through its links) under a name of
// its own, "<file><asideSuffix>" or the first free one after it (as
// moveToFreeName names them), and puts `size` bytes in its place, written as
// writeFileAtomically writes them. The new file is written in full before
// the old one moves, so a write that fails (a full disk) leaves the old file
// where it was, and a link to it never leads nowhere. The name taken goes to
// `taken`; false (with `error`, and `problem` when given) when the old file
// is still in place.
bool moveAsideAndReplace(const std::string& path, const std::string& asideSuffix, const void* data, std::size_t size,
    std::string& taken, std::string& error, WriteProblem* problem = nullptr);

// The lock that the processes saving one file take around reading it,
// merging and replacing it, so that no save drops what another wrote in
// between: an exclusive flock on "<file>.lock", beside the file `path`
// stands for (through its links), made empty (mode 0600) when missing and
// never removed (removing it would let two processes lock two different
// files of that name). The lock file is opened for writing, as NFS needs.
// The lock goes with the object, and with the process.
class SaveLock {
public:
    enum class State {
        Held,
        // The file system keeps no locks, or the lock file cannot be made
        // (a folder that may not be written): there is nothing to wait for.
        NoLocks,
        // Another process kept the lock for longer than `patience`.
        Busy,
        // Another process holds the lock and the program is ending
        // (endWaits): a quit waits only so long for the thread that saves.
        CutShort,
    };

    // Waits up to `patience` for another process to release the lock; not
    // at all once endWaits has been called.
    explicit SaveLock(const std::string& path, int patienceMilliseconds = 10000);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    State state() const { return result; }
    bool held() const { return result == State::Held; }
    // Why the lock is not held, for a log line; empty when it is.
    const std::string& problem() const { return why; }
    // The lock file's path.
    const std::string& lockPath() const { return lockFile; }

    // Ends every wait for a lock at once, the present ones and any later
    // (State::CutShort): the program is ending. A lock that is free is still
    // taken. Any thread.
    static void endWaits();
    // Lets later locks wait again (tests). Any thread.
    static void allowWaits();

private:
    int fd = -1;
    State result = State::NoLocks;
    std::string why;
    std::string lockFile;
};

// A regular file opened for reading. Opening never blocks, whatever stands at
// the path (a named pipe, a device), and the type is checked on the opened
// file itself, so what is read is what was checked. This is the one place
// that decides whether a file to be read is absent, a readable file, or there
// but not readable, and why.
class InputFile {
public:
    enum class Found {
        Absent,      // nothing at the path (or a folder on the way is missing)
        File,        // a regular file, open for reading
        NotReadable, // something is there but cannot be read as a file; see problem()
    };

    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Found found() const { return result; }
    bool isOpen() const { return result == Found::File; }
    // Whether something carries the name (a file, a folder, a link, a pipe).
    // Not so for NotReadable when a folder on the way may not be searched:
    // then nobody can tell what is there.
    bool isThere() const { return there; }
    // Why the file cannot be read, in words for a log line ("it is a named
    // pipe, not a file", "Too many levels of symbolic links"); empty unless
    // found() is NotReadable.
    const std::string& problem() const { return why; }
    // NotReadable only because the process or the system had no descriptor
    // or memory to spare (EMFILE, ENFILE, ENOMEM): nothing is known of the
    // file itself, which may well be sound.
    bool lacksResources() const { return shortOfResources; }

    // Up to `count` bytes at the current position; the count read, 0 at the
    // end of the file, -1 on an error.
    long long read(void* buffer, std::size_t count);
    // Moves to an absolute position. False when the file is not open.
    bool seek(std::uint64_t position);
    // The file's size now, in bytes; 0 when it is not open.
    std::uint64_t size() const;
    // The identity of the file as it was opened (fileIdentity); Absent when
    // nothing was there, Unknown when something was there but not opened.
    const FileIdentity& identity() const { return opened; }

private:
    int fd = -1;
    Found result = Found::Absent;
    bool there = false;
    bool shortOfResources = false;
    std::string why;
    FileIdentity opened;
};

// What stands at a folder's path: a folder that can be listed, nothing, or
// something else; for the last two `problem` says what ("it does not exist",
// "it is a file, not a folder", "its owner or permissions do not allow
// reading it").
enum class FolderState { Usable, Missing, Unusable };
FolderState checkFolder(const std::string& path, std::string& problem);

// Renames a file, replacing any file at `to`. True on success.
bool renameFile(const std::string& from, const std::string& to);

// Removes a file. True when it no longer exists afterwards.
bool removeFile(const std::string& path);

// Names the calling thread for top -H, debuggers and the benchmarks. The
// kernel keeps 15 bytes; a longer name is cut. Call it from the thread
// itself, first thing.
void setCurrentThreadName(const char* name);

// For tests: called by writeFileAtomically with the temporary file's path
// once that file exists and is locked, before its bytes are written, so that
// a test can hold a save in the middle. Empty (the default) calls nothing.
// Set it before any thread saves.
void setAtomicWritePause(std::function<void(const std::string& temporaryPath)> pause);

} // namespace Platform
} // namespace VQ
