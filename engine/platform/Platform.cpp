// Linux implementation of the platform contract: folders, locale, debug
// output, process exit and crash-safe file replacement.
#include "engine/platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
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

bool createFolders(const std::string& path)
{
    if (path.empty())
        return false;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string prefix = path.substr(0, pos);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void writeDebugLine(const char* line, std::size_t length)
{
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, line, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        line += n;
        length -= static_cast<std::size_t>(n);
    }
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

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size, std::string& error,
    WriteProblem* problem)
{
    // A name of its own in the same folder, so that two copies of the program
    // saving the same file at once never write into each other's temporary
    // file; the rename stays within one file system.
    std::string temporary = path + temporarySuffixStart + "XXXXXX";
    int failure = 0;
    auto fail = [&](const std::string& what) {
        failure = errno;
        error = what + ": " + std::strerror(failure);
    };
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("cannot create a temporary file beside " + path);
        if (problem != nullptr)
            *problem = problemOf(failure);
        return false;
    }
    bool ok = writeAll(fd, static_cast<const char*>(data), size);
    if (!ok)
        fail("cannot write " + temporary);
    if (ok && fsync(fd) != 0) {
        fail("cannot flush " + temporary);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        fail("cannot close " + temporary);
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        fail("cannot replace " + path);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        if (problem != nullptr)
            *problem = problemOf(failure);
        return false;
    }
    if (problem != nullptr)
        *problem = WriteProblem::None;
    // Make the rename itself durable.
    int dir = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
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

std::vector<std::string> removeTemporaryFiles(const std::string& path)
{
    std::vector<std::string> removed;
    const std::string folder = folderOf(path);
    const auto slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + temporarySuffixStart;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return removed;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || !isTemporarySuffix(name.substr(prefix.size())))
            continue;
        // Only what mkostemp makes: a regular file, not a link or a folder
        // that happens to carry such a name.
        const std::string full = folder + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(full.c_str()) == 0)
            removed.push_back(name);
    }
    closedir(dir);
    return removed;
}

void setCurrentThreadName(const char* name)
{
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

} // namespace Platform
} // namespace VQ
