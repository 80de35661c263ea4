// A piece of a test run in a child process of its own: for what may block
// for ever on faulty code (the test then fails at a deadline instead of
// hanging), for what must run as an unprivileged user (root reads every
// file), and for what ends the process. And the pipes a test and its child
// talk through.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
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

// A user id that no other process has, for a test whose child counts or
// limits the processes and threads of its user (Linux counts them per user,
// across every program): one for each test process, from its pid, far above
// the ids of real users and of "nobody", whom other tests share.
inline uid_t userOfItsOwn()
{
    return static_cast<uid_t>(3000000 + getpid());
}

// Whether a child can become `user` (root can, in a system that maps every
// id; others cannot).
inline bool canBecome(uid_t user)
{
    return runInChild([user] { return setgid(user) == 0 && setuid(user) == 0 && getuid() == user ? 0 : 1; }) == 0;
}

// A pipe between the test and a child it forks. After the fork each side
// closes the end it does not use: a reader then sees the pipe end as soon as
// every writer has gone (a child that failed early, a test that stopped
// early) instead of waiting for ever on a write end it holds itself. Ends
// still open close with the object.
class ChildPipe {
public:
    ChildPipe()
    {
        if (pipe(ends) != 0)
            ends[0] = ends[1] = -1;
    }
    ~ChildPipe()
    {
        closeReadEnd();
        closeWriteEnd();
    }
    ChildPipe(const ChildPipe&) = delete;
    ChildPipe& operator=(const ChildPipe&) = delete;

    bool isOpen() const { return ends[0] >= 0 || ends[1] >= 0; }
    int readEnd() const { return ends[0]; }
    int writeEnd() const { return ends[1]; }
    void closeReadEnd() { closeEnd(0); }
    void closeWriteEnd() { closeEnd(1); }

private:
    void closeEnd(int which)
    {
        if (ends[which] >= 0)
            close(ends[which]);
        ends[which] = -1;
    }

    int ends[2];
};

// Reads a text ended by a NUL byte from `fd`: the text, or nullopt when the
// pipe ends first (every writer has closed it) or the NUL does not come
// within `deadline`.
inline std::optional<std::string> readTextUntilNul(int fd, std::chrono::seconds deadline = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return std::nullopt;
        if (c == '\0')
            return text;
        text += c;
    }
}

} // namespace VQTest
