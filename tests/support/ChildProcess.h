// A piece of a test run in a child process of its own: for what may block
// for ever on faulty code (the test then fails at a deadline instead of
// hanging), for what must run as an unprivileged user (root reads every
// file), and for what ends the process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace VQTest {

// What runInChild answers when the child did not end in time (it is killed).
constexpr int childTimedOut = -1;
// The exit status of a child that could not become the unprivileged user.
constexpr int childCannotDropPrivileges = 125;

// Waits for the child `child` of this process to end: its exit status, 128 +
// the signal that ended it, or childTimedOut when it has not ended within
// `deadline` (it is then killed).
inline int waitForChild(pid_t child, std::chrono::seconds deadline = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= end) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return childTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Forks, runs `body` in the child and ends it with the status returned
// (without running the parent's exit handlers), and waits for it as
// waitForChild does. With `unprivileged`, a child of root first becomes the
// user and group "nobody" (65534).
inline int runInChild(const std::function<int()>& body, std::chrono::seconds deadline = std::chrono::seconds(30),
    bool unprivileged = false)
{
    const pid_t child = fork();
    if (child < 0)
        return childTimedOut;
    if (child == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(childCannotDropPrivileges);
        _exit(body());
    }
    return waitForChild(child, deadline);
}

} // namespace VQTest
