// Linux: the limit from getrlimit, the count from /proc/<pid>/status (its
// real user id and its threads), the cores from sched_getaffinity.
#include "engine/platform/UserThreads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace VQ::Platform {
namespace {

// The text of a small /proc file; empty when it cannot be read (the process
// has gone meanwhile).
std::string readProcFile(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// The number after `field` (as "Threads:") at the start of a line of a
// /proc status text; -1 when there is none.
long long statusNumber(const std::string& status, const char* field)
{
    const std::string key = std::string("\n") + field;
    const std::size_t at = status.find(key);
    if (at == std::string::npos)
        return -1;
    const char* start = status.c_str() + at + key.size();
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    return end == start ? -1 : value;
}

std::uint64_t countThreadsOf(uid_t user)
{
    std::uint64_t count = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return count;
    while (const dirent* entry = readdir(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        // A leading newline lets the first field be found as the others.
        const std::string status = "\n" + readProcFile(std::string("/proc/") + entry->d_name + "/status");
        // "Uid:" gives the real, effective, saved and file-system ids, the
        // real one first.
        const long long realUser = statusNumber(status, "Uid:");
        const long long threads = statusNumber(status, "Threads:");
        if (realUser == static_cast<long long>(user) && threads > 0)
            count += static_cast<std::uint64_t>(threads);
    }
    closedir(processes);
    return count;
}

} // namespace

UserThreads userThreads()
{
    UserThreads threads;
    rlimit limit{};
    if (getuid() == 0 || getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return threads;
    threads.limited = true;
    threads.limit = limit.rlim_cur;
    threads.inUse = countThreadsOf(getuid());
    return threads;
}

unsigned usableCores()
{
    // The kernel refuses a mask shorter than its own (EINVAL): machines with
    // more than cpu_set_t's 1024 cores need a larger one.
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        cpu_set_t* mask = CPU_ALLOC(static_cast<std::size_t>(size));
        if (mask == nullptr)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
        const bool read = sched_getaffinity(0, bytes, mask) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(bytes, mask) : 0;
        CPU_FREE(mask);
        if (read && count > 0)
            return static_cast<unsigned>(count);
        if (read || error != EINVAL)
            break;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::optional<std::string> rendererThreadSetting()
{
    const char* value = std::getenv("LP_NUM_THREADS");
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace VQ::Platform
