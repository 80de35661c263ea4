// A shortage of file descriptors, made in a child process (runInChild) for
// tests of what the program does when an open fails for want of resources.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace VQTest {

// Lowers the limit on open files to 64 and opens /dev/null until it is
// reached: the next open fails with EMFILE until descriptors are closed.
// `failure` is 10 when the limit cannot be lowered, 11 when the opens did
// not stop at it, 0 once the shortage is made (a child's exit status).
class DescriptorShortage {
public:
    DescriptorShortage()
    {
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            failure = 10;
            return;
        }
        held.reserve(64);
        for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = open("/dev/null", O_RDONLY | O_CLOEXEC))
            held.push_back(fd);
        if (errno != EMFILE || held.empty())
            failure = 11;
    }
    ~DescriptorShortage() { end(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // Frees one descriptor, for one open.
    void easeByOne()
    {
        if (!held.empty()) {
            close(held.back());
            held.pop_back();
        }
    }
    void end()
    {
        for (int fd : held)
            close(fd);
        held.clear();
    }

    int failure = 0;

private:
    std::vector<int> held;
};

} // namespace VQTest
