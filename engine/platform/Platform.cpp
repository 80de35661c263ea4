// Linux implementation of the platform contract: folders, locale, debug
// output, process exit, crash-safe file replacement and reading files
// without blocking.
#include "engine/platform/Platform.h"

#include "engine/platform/QuitSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace VQ {

std::string languageCodeFromLocale(const std::string& localeName)
{
    std::string name = localeName;
    // Drop "@modifier" and ".codeset": en_CA.UTF-8, sr_RS@latin.
    if (auto at = name.find('@'); at != std::string::npos)
        name.erase(at);
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    for (char& c : name) {
        if (c == '_')
            c = '-';
    }
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    // The first two characters, then the text after the last '-' (a name
    // without '-' stays as it is): en-CA gives enCA, zh-Hans-CN gives zhCN.
    auto lastDash = name.rfind('-');
    if (lastDash == std::string::npos)
        return name;
    std::string code = name.substr(0, std::min<std::size_t>(2, name.size()));
    if (auto firstDash = code.find('-'); firstDash != std::string::npos)
        code.erase(firstDash);
    return code + name.substr(lastDash + 1);
}

std::string getUserLanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && value[0] != '\0')
            return languageCodeFromLocale(value);
    }
    return {};
}

std::string getProductVersion()
{
#ifdef VQ_PRODUCT_VERSION
    return VQ_PRODUCT_VERSION;
#else
    return {};
#endif
}

namespace Platform {

std::string executableFolder()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<std::string> localDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/share";
    struct passwd pwd {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pwd, buffer, sizeof(buffer), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] != '\0')
        return std::string(result->pw_dir) + "/.local/share";
    return std::nullopt;
}

namespace {

// What stands at a path that is not a regular file ("a folder", "a named pipe").
const char* kindOf(mode_t mode);

} // namespace

bool createFolders(const std::string& path, std::string* problem)
{
    auto fail = [&](const std::string& why) {
        if (problem != nullptr)
            *problem = why;
        return false;
    };
    if (path.empty())
        return fail("the path is empty");
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            // Where on the way it failed, when not at the folder itself.
            const std::string reason = std::strerror(errno);
            return fail(prefix == path ? reason : prefix + ": " + reason);
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(std::string("it is ") + (S_ISREG(st.st_mode) ? "a file" : kindOf(st.st_mode)) + ", not a folder");
    return true;
}

namespace {

// Set once a write found that standard error's reader has gone: the lines
// after it are dropped without trying.
std::atomic<bool> debugOutputClosed{false};

} // namespace

void writeDebugLine(const char* line, std::size_t length)
{
    if (debugOutputClosed.load(std::memory_order_relaxed))
        return;
    const int savedErrno = errno;
    // A write to a pipe without a reader raises SIGPIPE, which by default
    // ends the process. The signal is held back on this thread for the
    // write, and the one the write raised is taken away before it is let
    // through again: the log's reader going away costs the log and nothing
    // else. How the process handles SIGPIPE is left as it is.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool readerGone = false;
    while (length > 0) {
        const ssize_t n = write(STDERR_FILENO, line, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readerGone = n < 0 && errno == EPIPE;
            break;
        }
        line += n;
        length -= static_cast<std::size_t>(n);
    }
    if (readerGone) {
        debugOutputClosed.store(true, std::memory_order_relaxed);
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
}

void ignoreBrokenPipes()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void exitImmediately()
{
    _Exit(EXIT_FAILURE);
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The temporary files of writeFileAtomically: "<path>.tmp-" and six characters.
constexpr const char* temporarySuffixStart = ".tmp-";

WriteProblem problemOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteProblem::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteProblem::NotAllowed;
    default:
        return WriteProblem::Other;
    }
}

// What mkostemp puts in place of "XXXXXX".
bool isTemporarySuffix(const std::string& text)
{
    if (text.size() != 6)
        return false;
    for (char c : text) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

} // namespace

namespace {

std::function<void(const std::string&)> atomicWritePause;

// Whether flock says the file system keeps no locks.
bool locksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Creates and locks a temporary file beside `path`; its name goes to
// `temporary`. -1 (errno set) when none could be made. A clean-up of another
// process may lock and remove a file in the instant between its creation and
// this lock: then the file no longer has its name, and another is made.
int createLockedTemporary(const std::string& path, std::string& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + temporarySuffixStart + "XXXXXX";
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (locksUnsupported(error))
                return fd; // no locks here: see removeTemporaryFiles
            close(fd);     // a clean-up holds it and is about to remove it
            continue;
        }
        struct stat opened {};
        struct stat named {};
        if (fstat(fd, &opened) == 0 && lstat(temporary.c_str(), &named) == 0 && sameFile(opened, named))
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

} // namespace

std::string resolveLinks(const std::string& path, std::string& error)
{
    // The kernel's own limit on links followed in one lookup.
    constexpr int maximumLinks = 40;
    std::string current = path;
    for (int followed = 0; followed <= maximumLinks; ++followed) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char target[4096];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return current;
        const std::string holds(target, static_cast<std::size_t>(n));
        current = holds[0] == '/' ? holds : folderOf(current) + "/" + holds;
    }
    error = path + ": " + std::strerror(ELOOP);
    return {};
}

namespace {

// The file that a save of `path` writes, through its links; empty (with
// `error` and `problem` set) when the links run in a loop.
std::string fileToReplace(const std::string& path, std::string& error, WriteProblem* problem)
{
    const std::string file = resolveLinks(path, error);
    if (file.empty()) {
        error = "cannot replace " + error;
        if (problem != nullptr)
            *problem = WriteProblem::Other;
    }
    return file;
}

// Makes a temporary file of a name of its own beside `file`, locked (see
// removeTemporaryFiles), with the permissions of `file` when that is there
// (0600 otherwise), and writes the bytes to it and flushes them. The
// descriptor (to be closed once the temporary name is gone) and the name;
// -1 (with `error` and `problem` set, the temporary file removed) on failure.
int writeTemporary(const std::string& file, const void* data, std::size_t size, std::string& temporary,
    std::string& error, WriteProblem* problem)
{
    auto fail = [&](const std::string& what) {
        const int failure = errno;
        error = what + ": " + std::strerror(failure);
        if (problem != nullptr)
            *problem = problemOf(failure);
    };
    const int fd = createLockedTemporary(file, temporary);
    if (fd < 0) {
        fail("cannot create a temporary file beside " + file);
        return -1;
    }
    // A player who let others read the file (or made it read-only) keeps
    // that; a new file is the player's alone.
    struct stat replaced {};
    if (stat(file.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        fchmod(fd, replaced.st_mode & 0777);
    if (atomicWritePause)
        atomicWritePause(temporary);
    bool ok = writeAll(fd, static_cast<const char*>(data), size);
    if (!ok)
        fail("cannot write " + temporary);
    if (ok && fsync(fd) != 0) {
        fail("cannot flush " + temporary);
        ok = false;
    }
    if (ok)
        return fd;
    unlink(temporary.c_str());
    close(fd);
    return -1;
}

// Makes the rename of a save durable.
void flushFolderOf(const std::string& file)
{
    int dir = open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

int moveUnlessTaken(const std::string& from, const std::string& to);

} // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error,
    WriteProblem* problem, const std::function<bool()>& mayReplace)
{
    // A quit signal during start-up waits until the save is whole.
    const SaveInProgress saving;
    // A name of its own in the same folder, so that two copies of the program
    // saving the same file at once never write into each other's temporary
    // file; the rename stays within one file system. The lock taken with it
    // is held until the rename, by keeping the descriptor open until then.
    // A link is written through: the file it leads to is replaced, in its
    // own folder, and the link stays.
    const std::string file = fileToReplace(path, error, problem);
    if (file.empty())
        return false;
    std::string temporary;
    const int fd = writeTemporary(file, data, size, temporary, error, problem);
    if (fd < 0)
        return false;
    // Asked last of all, so that nothing slow (the write, the flush) comes
    // between the caller's look at the file and the rename.
    if (mayReplace && !mayReplace()) {
        error = "the replacement of " + file + " was called off";
        if (problem != nullptr)
            *problem = WriteProblem::None;
        unlink(temporary.c_str());
        close(fd);
        return false;
    }
    const bool renamed = rename(temporary.c_str(), file.c_str()) == 0;
    if (!renamed) {
        const int failure = errno;
        error = "cannot replace " + file + ": " + std::strerror(failure);
        if (problem != nullptr)
            *problem = problemOf(failure);
        unlink(temporary.c_str());
    }
    // Closing releases the lock; the temporary name is gone by now. The bytes
    // were flushed before the rename, so a close can report nothing new.
    close(fd);
    if (!renamed)
        return false;
    if (problem != nullptr)
        *problem = WriteProblem::None;
    flushFolderOf(file);
    return true;
}

bool moveAsideAndReplace(const std::string& path, const std::string& asideSuffix, const void* data, std::size_t size,
    std::string& taken, std::string& error, WriteProblem* problem)
{
    const SaveInProgress saving;
    const std::string file = fileToReplace(path, error, problem);
    if (file.empty())
        return false;
    // Written in full before the old file moves: a write that fails leaves
    // it where it was.
    std::string temporary;
    const int fd = writeTemporary(file, data, size, temporary, error, problem);
    if (fd < 0)
        return false;
    bool ok = moveToFreeName(file, file + asideSuffix, taken, error);
    if (ok && rename(temporary.c_str(), file.c_str()) != 0) {
        const int failure = errno;
        error = "cannot put a new file in place of " + file + ": " + std::strerror(failure);
        if (problem != nullptr)
            *problem = problemOf(failure);
        // The name is free (the old file left it a moment ago) unless
        // another process has saved there since, which is as good.
        moveUnlessTaken(taken, file);
        ok = false;
    } else if (!ok && problem != nullptr) {
        *problem = WriteProblem::Other;
    }
    if (!ok)
        unlink(temporary.c_str());
    close(fd);
    if (!ok)
        return false;
    if (problem != nullptr)
        *problem = WriteProblem::None;
    flushFolderOf(file);
    return true;
}

bool renameFile(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path)
{
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

namespace {

// A leftover on a file system without locks is taken for abandoned once it
// has not changed for this long.
constexpr time_t unlockedLeftoverAge = 60 * 60;

// Whether an open for writing failed only for want of the right to write,
// so that an open for reading may still work.
bool writingRefused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Opens a file to take an exclusive flock on it: for writing, which NFS
// needs; for reading when writing is refused, which local file systems
// accept. `readOnly` says which. -1 (errno set) when neither opens: errno is
// why writing was refused, unless reading failed for a reason of its own.
int openForLock(const std::string& path, int extraFlags, mode_t mode, bool& readOnly)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags;
    readOnly = false;
    int fd = open(path.c_str(), O_RDWR | flags, mode);
    if (fd < 0 && writingRefused(errno)) {
        const int writeError = errno;
        readOnly = true;
        fd = open(path.c_str(), O_RDONLY | (flags & ~O_CREAT));
        // A file that was to be made is missing from reading only because
        // writing could not make it.
        if (fd < 0 && errno == ENOENT && (extraFlags & O_CREAT) != 0)
            errno = writeError;
    }
    return fd;
}

// Whether a failed flock means that no lock can be had here at all: the file
// system keeps none, or (NFS) it refuses a descriptor open only for reading.
bool noLockHere(int error, bool readOnly)
{
    return locksUnsupported(error) || (readOnly && error == EBADF);
}

// Removes one candidate leftover when no living process writes it.
bool removeAbandonedTemporary(const std::string& full)
{
    // Only what mkostemp makes: a regular file, not a link or a folder that
    // happens to carry such a name. O_NONBLOCK: a pipe of that name must not
    // hold the start-up.
    bool readOnly = false;
    const int fd = openForLock(full, 0, 0, readOnly);
    if (fd < 0)
        return false;
    bool remove = false;
    struct stat locked {};
    if (fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode)) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            remove = true;
        else if (noLockHere(errno, readOnly))
            remove = time(nullptr) - locked.st_mtime > unlockedLeftoverAge;
        // Otherwise its writer is alive and holds it.
    }
    // The name must still lead to the file that was locked: its writer may
    // have renamed it into place meanwhile, and a new file may carry it now.
    struct stat named {};
    if (remove)
        remove = lstat(full.c_str(), &named) == 0 && sameFile(locked, named);
    const bool removed = remove && unlink(full.c_str()) == 0;
    close(fd);
    return removed;
}

} // namespace

std::vector<std::string> removeTemporaryFiles(const std::string& path)
{
    std::vector<std::string> removed;
    std::string unused;
    std::string file = resolveLinks(path, unused);
    if (file.empty())
        file = path;
    const std::string folder = folderOf(file);
    const auto slash = file.rfind('/');
    const std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + temporarySuffixStart;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return removed;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !isTemporarySuffix(name.substr(prefix.size())))
            continue;
        if (removeAbandonedTemporary(folder + "/" + name))
            removed.push_back(name);
    }
    closedir(dir);
    return removed;
}

namespace {

// Moves `from` to `to` unless something carries that name. 0 when moved,
// else the error (EEXIST when the name is taken).
int moveUnlessTaken(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int refused = errno;
    if (refused != EINVAL && refused != ENOSYS && refused != EOPNOTSUPP)
        return refused;
    // The file system cannot rename without replacing (NFS): a hard link
    // fails on a taken name just the same, and then the old name goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0)
            return 0;
        const int error = errno;
        unlink(to.c_str());
        return error;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EXDEV)
        return linkError;
    // Nor hard links (FAT): a name seen free is taken, leaving only the
    // instant between the look and the rename.
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool moveToFreeName(const std::string& from, const std::string& firstName, std::string& taken, std::string& error)
{
    for (int number = 1; number <= setAsideNameLimit; ++number) {
        const std::string name = number == 1 ? firstName : firstName + "-" + std::to_string(number);
        const int result = moveUnlessTaken(from, name);
        if (result == 0) {
            taken = name;
            return true;
        }
        if (result != EEXIST && result != ENOTEMPTY) {
            error = std::strerror(result);
            return false;
        }
    }
    const auto slash = firstName.rfind('/');
    const std::string name = slash == std::string::npos ? firstName : firstName.substr(slash + 1);
    error = "every name from " + name + " to " + name + "-" + std::to_string(setAsideNameLimit) + " is taken";
    return false;
}

namespace {

// Whether the program is ending, so that no save waits for another
// process's lock any more; the condition wakes the waits in progress.
std::mutex lockWaitsMutex;
std::condition_variable lockWaitsEnded;
bool endingLockWaits = false; // guarded by lockWaitsMutex

// Waits up to `milliseconds`; false when the waits have been ended.
bool pauseBeforeLockTry(long milliseconds)
{
    std::unique_lock lock(lockWaitsMutex);
    return !lockWaitsEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return endingLockWaits; });
}

} // namespace

void SaveLock::endWaits()
{
    {
        std::lock_guard lock(lockWaitsMutex);
        endingLockWaits = true;
    }
    lockWaitsEnded.notify_all();
}

void SaveLock::allowWaits()
{
    std::lock_guard lock(lockWaitsMutex);
    endingLockWaits = false;
}

SaveLock::SaveLock(const std::string& path, int patienceMilliseconds)
{
    std::string error;
    const std::string file = resolveLinks(path, error);
    if (file.empty()) {
        why = error;
        return;
    }
    lockFile = file + ".lock";
    bool readOnly = false;
    fd = openForLock(lockFile, O_CREAT, 0600, readOnly);
    if (fd < 0) {
        why = "cannot open " + lockFile + ": " + std::strerror(errno);
        return;
    }
    // A save holds the lock for the few milliseconds of a small file's read
    // and write: a short wait between tries keeps the wait short too.
    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (long pause = 1;; pause = std::min(pause * 2, 50L)) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            result = State::Held;
            return;
        }
        const int refused = errno;
        if (refused != EWOULDBLOCK && refused != EINTR) {
            why = noLockHere(refused, readOnly) ? std::string("the file system keeps no locks")
                                                : std::string(std::strerror(refused));
            break;
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= patienceMilliseconds) {
            result = State::Busy;
            why = "another process has held " + lockFile + " for " + std::to_string(waited / 1000) + " s";
            break;
        }
        if (!pauseBeforeLockTry(std::min(pause, patienceMilliseconds - waited))) {
            result = State::CutShort;
            why = "the program is ending and waits no longer for " + lockFile + ", which another process holds";
            break;
        }
    }
    close(fd);
    fd = -1;
}

SaveLock::~SaveLock()
{
    if (fd >= 0)
        close(fd);
}

void setAtomicWritePause(std::function<void(const std::string&)> pause)
{
    atomicWritePause = std::move(pause);
}

// ---------------------------------------------------------------- reading

namespace {

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity identity;
    identity.kind = FileIdentity::Kind::File;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return identity;
}

} // namespace

bool FileIdentity::isSameAs(const FileIdentity& other) const
{
    if (kind == Kind::Unknown || other.kind == Kind::Unknown || kind != other.kind)
        return false;
    return kind == Kind::Absent
        || (device == other.device && inode == other.inode && size == other.size
            && modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds);
}

FileIdentity fileIdentity(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return identityOf(st);
    FileIdentity identity;
    if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG)
        identity.kind = FileIdentity::Kind::Unknown;
    return identity;
}

namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

std::string notAFile(mode_t mode)
{
    return std::string("it is ") + kindOf(mode) + ", not a file";
}

} // namespace

InputFile::InputFile(const std::string& path)
{
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer for
    // ever, and some devices wait too. It changes nothing for a regular file.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        there = lstat(path.c_str(), &st) == 0;
        const bool nothingOnTheWay = !there && (errno == ENOENT || errno == ENOTDIR);
        // No descriptor or memory to spare: the open says nothing about the
        // file, but looking at the name still tells whether one is there.
        shortOfResources = error == EMFILE || error == ENFILE || error == ENOMEM;
        if (!there && (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG)) {
            // Nothing carries the name, and nothing could: a folder on the
            // way is missing or not a folder, or the path is too long.
            result = Found::Absent;
            shortOfResources = false;
        } else if (shortOfResources && nothingOnTheWay) {
            result = Found::Absent;
            shortOfResources = false;
        } else if (there && error == ENOENT) {
            result = Found::NotReadable; // the name is a link that leads nowhere
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            why = n > 0 ? "it is a link to " + std::string(target, static_cast<std::size_t>(n)) + ", which does not exist"
                        : "it is a link to nothing";
        } else {
            result = Found::NotReadable;
            why = error == EACCES || error == EPERM ? "its owner or permissions do not allow it" : std::strerror(error);
        }
        if (result != Found::Absent)
            opened.kind = FileIdentity::Kind::Unknown;
        fd = -1;
        return;
    }
    opened.kind = FileIdentity::Kind::Unknown;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        result = Found::NotReadable;
    } else if (!S_ISREG(st.st_mode)) {
        why = notAFile(st.st_mode);
        result = Found::NotReadable;
    } else {
        // Reads of a regular file do not heed the flag; cleared all the same.
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        result = Found::File;
        there = true;
        opened = identityOf(st);
        return;
    }
    there = true;
    close(fd);
    fd = -1;
}

InputFile::~InputFile()
{
    if (fd >= 0)
        close(fd);
}

long long InputFile::read(void* buffer, std::size_t count)
{
    if (fd < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long long>(n);
    }
}

bool InputFile::seek(std::uint64_t position)
{
    return fd >= 0 && lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::uint64_t InputFile::size() const
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

FolderState checkFolder(const std::string& path, std::string& problem)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        problem = missing ? "it does not exist" : std::strerror(errno);
        return missing ? FolderState::Missing : FolderState::Unusable;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = std::string("it is ") + (S_ISREG(st.st_mode) ? "a file" : kindOf(st.st_mode)) + ", not a folder";
        return FolderState::Unusable;
    }
    if (access(path.c_str(), R_OK | X_OK) != 0) {
        problem = errno == EACCES || errno == EPERM ? "its owner or permissions do not allow reading it"
                                                    : std::strerror(errno);
        return FolderState::Unusable;
    }
    problem.clear();
    return FolderState::Usable;
}

void setCurrentThreadName(const char* name)
{
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace Platform
} // namespace VQ
