// A program started by a benchmark: its stderr is read line by line with the
// time each line arrived, and its threads' CPU time can be sampled from /proc.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Bench {

using Clock = std::chrono::steady_clock;

class ChildProgram {
public:
    // Starts `path` with `args`; `dataHome` becomes its XDG_DATA_HOME.
    ChildProgram(const std::string& path, const std::vector<std::string>& args, const std::string& dataHome);
    ~ChildProgram(); // kills the program if it still runs
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // Reads stderr until a line containing `text` arrives; the seconds from
    // the start (exec) to that line, or a negative number on timeout or exit.
    double secondsUntilLine(const std::string& text, double timeoutSeconds);
    // Reads and drops stderr for the given time (so the program never blocks
    // on a full pipe).
    void drain(double seconds);

    // CPU seconds (user + system) of every thread, by thread id, with the
    // thread's name.
    struct ThreadTime {
        std::string name;
        double seconds = 0.0;
    };
    std::map<int, ThreadTime> threadTimes() const;

    pid_t pid() const { return child; }

private:
    bool readSome(Clock::time_point deadline);

    pid_t child = -1;
    int errFd = -1;
    Clock::time_point started;
    std::string pending;
    std::vector<std::string> lines;
};

// The CPU per thread name (threads of one name added up) between two samples,
// as a share of one core over `wallSeconds`.
std::map<std::string, double> cpuShareByName(const std::map<int, ChildProgram::ThreadTime>& before,
    const std::map<int, ChildProgram::ThreadTime>& after, double wallSeconds);

double median(std::vector<double> values);

} // namespace Bench
