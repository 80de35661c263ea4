// Start-up of the program: the time from exec to its first drawn frame and
// to the end of its data loading, against the floor (a minimal GLFW program
// that opens the same window and draws one frame), in one run. Needs a
// display: run under xvfb-run -a with LIBGL_ALWAYS_SOFTWARE=1 and
// ALSOFT_DRIVERS=null. Each run starts with a fresh data folder.
//
// Targets: first frame within 1.3 times the floor; loading done within 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char* trambeo = VQ_BENCH_BINARY_DIR "/trambeo";
const char* floorProgram = VQ_BENCH_BINARY_DIR "/bench/shell/bench_startup_floor";

// Starts `path` with its standard error on a pipe and waits for each marker
// in turn; returns the seconds from the fork to each one (negative when a
// marker did not come within 20 s). The program is then ended with SIGTERM.
std::vector<double> timeMarkers(const char* path, const std::vector<std::string>& markers)
{
    char pattern[] = "/tmp/trambeo-bench-XXXXXX";
    const std::filesystem::path dataHome = mkdtemp(pattern);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        execl(path, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    std::vector<double> seconds;
    size_t next = 0;
    const auto deadline = start + std::chrono::seconds(20);
    while (next < markers.size() && Clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        const auto now = Clock::now();
        output.append(buffer, static_cast<size_t>(n));
        while (next < markers.size() && output.find(markers[next]) != std::string::npos) {
            seconds.push_back(std::chrono::duration<double>(now - start).count());
            ++next;
        }
    }
    while (seconds.size() < markers.size())
        seconds.push_back(-1.0);
    kill(pid, SIGTERM);
    // Drain the pipe so the program never blocks on a full one while ending.
    char buffer[4096];
    while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return seconds;
}

double floorSeconds = 0.0;

void BM_FloorFirstFrame(benchmark::State& state)
{
    double total = 0.0;
    for (auto _ : state) {
        const double s = timeMarkers(floorProgram, {"drawn"})[0];
        if (s < 0.0) {
            state.SkipWithError("the floor program drew nothing");
            return;
        }
        total += s;
        state.SetIterationTime(s);
    }
    floorSeconds = total / static_cast<double>(state.iterations());
}

void BM_TrambeoStartUp(benchmark::State& state)
{
    double firstFrame = 0.0, loaded = 0.0;
    for (auto _ : state) {
        const auto s = timeMarkers(trambeo, {"TrambeoSim: first frame drawn.", "TrambeoSim: data loaded"});
        if (s[0] < 0.0 || s[1] < 0.0) {
            state.SkipWithError("trambeo did not draw or did not load");
            return;
        }
        firstFrame += s[0];
        loaded += s[1];
        state.SetIterationTime(s[0]);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_frame_s"] = firstFrame / n;
    state.counters["loaded_s"] = loaded / n;
    if (floorSeconds > 0.0)
        state.counters["x_floor"] = firstFrame / n / floorSeconds;
}

BENCHMARK(BM_FloorFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrambeoStartUp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
