/*
 * Runs a program as a child process with its standard error piped back to this process, so that a
 * benchmark can time how long it takes to print a given line, throw its output away for a while,
 * and sample each thread's CPU time. The constructor forks and execs the child. secondsUntilLine
 * and drain both read through readSome, which appends pipe data to `pending` until a deadline.
 * threadTimes reads the per-thread stat files under /proc, and cpuShareByName turns two such
 * samples into CPU shares per thread name. The destructor kills and reaps the child.
 */
#include "ChildProgram.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <thread>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Bench {

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dataHome)
{
    int pipeFds[2];
    // If the pipe cannot be made, no child is started.
    if (pipe(pipeFds) != 0)
        return;
    // The start time is taken before fork, so every time reported counts from launch.
    started = Clock::now();
    child = fork();
    if (child == 0) {
        // The child is killed if this process dies first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        // Standard error goes to the pipe; standard input and output go to /dev/null.
        dup2(pipeFds[1], 2);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        close(pipeFds[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Exit code 127 if execv fails. _exit skips the copied parent's atexit handlers and stream
        // flushes.
        _exit(127);
    }
    // Closing the parent's copy of the write end lets reads see end of file once the child exits.
    close(pipeFds[1]);
    errFd = pipeFds[0];
}

ChildProgram::~ChildProgram()
{
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (errFd >= 0)
        close(errFd);
}

// Waits no later than the deadline. It returns false on timeout, poll failure, end of file or read
// error, and true only when bytes were appended.
bool ChildProgram::readSome(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return false;
    pollfd p{errFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = read(errFd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
}

double ChildProgram::secondsUntilLine(const std::string& text, double timeoutSeconds)
{
    // The timeout counts from launch, not from this call.
    const auto deadline = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        std::size_t end;
        // Only complete lines are taken; a partial line stays in `pending` for the next read.
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.find(text) != std::string::npos)
                return std::chrono::duration<double>(Clock::now() - started).count();
        }
        // Returns -1 when the deadline passes or the pipe closes before the text appears.
        if (!readSome(deadline))
            return -1.0;
    }
}

void ChildProgram::drain(double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        // Once the pipe has closed, readSome returns false at once, so the sleep keeps this loop
        // from spinning until the deadline.
        if (!readSome(deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pending.clear();
    }
}

std::map<int, ChildProgram::ThreadTime> ChildProgram::threadTimes() const
{
    std::map<int, ThreadTime> times;
    const std::string taskDir = "/proc/" + std::to_string(child) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (!dir)
        return times;
    // Clock ticks per second, used to turn tick counts into seconds.
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const int tid = std::atoi(entry->d_name);
        std::ifstream statFile(taskDir + "/" + entry->d_name + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // "tid (name) state ..." — the name may hold spaces; fields after the
        // last ')' are fixed: utime is field 14 and stime field 15.
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        ThreadTime t;
        t.name = stat.substr(open + 1, close - open - 1);
        // Skipping ") " makes the first field read the state, which is field 3.
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        long long utime = 0;
        long long stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                utime = std::atoll(field.c_str());
            if (i == 15)
                stime = std::atoll(field.c_str());
        }
        // For example, utime 150 plus stime 50 at 100 ticks per second gives 2.0 seconds.
        t.seconds = static_cast<double>(utime + stime) / ticks;
        times[tid] = t;
    }
    closedir(dir);
    return times;
}

// Threads absent from `before` count from zero, and threads with the same name are summed. For
// example, 1.0 s then 1.5 s over 2 s of wall time gives 0.25.
std::map<std::string, double> cpuShareByName(const std::map<int, ChildProgram::ThreadTime>& before,
    const std::map<int, ChildProgram::ThreadTime>& after, double wallSeconds)
{
    std::map<std::string, double> shares;
    for (const auto& [tid, t] : after) {
        const auto earlier = before.find(tid);
        const double start = earlier != before.end() ? earlier->second.seconds : 0.0;
        shares[t.name] += (t.seconds - start) / wallSeconds;
    }
    return shares;
}

// Sorts a copy. An even count averages the middle pair, so {1, 3, 5, 7} gives 4; an empty vector
// gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace Bench
