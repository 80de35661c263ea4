// Idle cost: the CPU each named thread uses over 15 s of an idle program
// (seconds 5 to 20 after start), against the minimal GLFW program clearing
// and swapping at 60 frames a second. Run under xvfb-run -a with
// LIBGL_ALWAYS_SOFTWARE=1 and ALSOFT_DRIVERS=null.
// Arguments: [measured seconds] [seconds before measuring].
#include "ChildProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

double measure(const char* label, const char* path, const std::string& dataHome, double settle, double seconds,
    std::map<std::string, double>& shares)
{
    Bench::ChildProgram program(path, {}, dataHome);
    program.drain(settle);
    const auto before = program.threadTimes();
    const auto start = Bench::Clock::now();
    program.drain(seconds);
    const auto after = program.threadTimes();
    const double wall = std::chrono::duration<double>(Bench::Clock::now() - start).count();
    shares = Bench::cpuShareByName(before, after, wall);
    double total = 0.0;
    std::printf("%s (%zu threads):\n", label, after.size());
    for (const auto& [name, share] : shares) {
        std::printf("  %-16s %6.2f%% of a core\n", name.c_str(), share * 100.0);
        total += share;
    }
    std::printf("  %-16s %6.2f%% of a core\n", "total", total * 100.0);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
    const double settle = argc > 2 ? std::atof(argv[2]) : 5.0;
    if (!std::getenv("DISPLAY")) {
        std::fputs("needs an X server (run under xvfb-run -a)\n", stderr);
        return 1;
    }
    char pattern[] = "/tmp/trambeo-idle-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dataHome = pattern;
    std::map<std::string, double> minimalShares, programShares;
    const double floor = measure("minimal GLFW program at 60 fps", VQ_MINIMAL_PROGRAM, dataHome, settle, seconds, minimalShares);
    const double program = measure("program, idle", VQ_PROGRAM, dataHome, settle, seconds, programShares);
    std::filesystem::remove_all(dataHome);
    const double mainAndTick = programShares[std::filesystem::path(VQ_PROGRAM).filename().string().substr(0, 15)] +
        programShares["vq-tick"];
    std::printf("program / floor: %.2fx; main and tick threads together: %.2f%% of a core\n",
        floor > 0 ? program / floor : 0.0, mainAndTick * 100.0);
    return 0;
}
