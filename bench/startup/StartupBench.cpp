// Start-up: the time from exec to the first frame on screen, and to the end
// of the game's start (its data loaded), for the program and for the minimal
// GLFW program, paired round by round. Run under xvfb-run -a with
// LIBGL_ALWAYS_SOFTWARE=1 and ALSOFT_DRIVERS=null like the program tests.
// Arguments: [rounds] [line that marks the game's start].
#include "ChildProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::string gameStarted = argc > 2 ? argv[2] : "PlaceholderGame: initialise.";
    if (!std::getenv("DISPLAY")) {
        std::fputs("needs an X server (run under xvfb-run -a)\n", stderr);
        return 1;
    }
    char pattern[] = "/tmp/trambeo-startup-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dataHome = pattern;
    std::vector<double> minimalFrame, programFrame, programStarted;
    // One run first to fill the caches and write the preferences.
    for (int round = -1; round < rounds; ++round) {
        {
            Bench::ChildProgram minimal(VQ_MINIMAL_PROGRAM, {}, dataHome);
            const double t = minimal.secondsUntilLine("first frame drawn.", 20.0);
            if (round >= 0)
                minimalFrame.push_back(t);
        }
        {
            Bench::ChildProgram program(VQ_PROGRAM, {}, dataHome);
            // The game starts after the window opened and before the first
            // frame is due, so its line usually comes first; read both in
            // whichever order they come.
            const double started = program.secondsUntilLine(gameStarted, 20.0);
            const double frame = program.secondsUntilLine("first frame drawn.", 20.0);
            if (round >= 0) {
                programStarted.push_back(started);
                programFrame.push_back(frame);
            }
        }
    }
    std::filesystem::remove_all(dataHome);
    const double floorFrame = Bench::median(minimalFrame);
    const double frame = Bench::median(programFrame);
    const double started = Bench::median(programStarted);
    std::printf("start-up, medians of %d rounds\n", rounds);
    std::printf("  minimal GLFW program, exec to first frame: %8.1f ms\n", floorFrame * 1000.0);
    std::printf("  program, exec to game started:             %8.1f ms\n", started * 1000.0);
    std::printf("  program, exec to first frame:              %8.1f ms  (%.2fx the floor)\n", frame * 1000.0,
        floorFrame > 0 ? frame / floorFrame : 0.0);
    return 0;
}
