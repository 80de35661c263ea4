// Run by LeakCheckTest in an AddressSanitizer build, as a program of its own
// so that the test can start it with other runtime options (ASAN_OPTIONS is
// read only at start): loads the thread-local library as the program loads
// the GL drivers, has threads take its thread-local block and wait, and runs
// LeakSanitizer's check while they wait; the report goes to standard error.
//
// Usage: vq_leak_check_child <threads> leak|no-leak
// Status: 0 for no leak, 1 for a leak found, 2 or 3 when the library could
// not be loaded, 4 outside an AddressSanitizer build, 5 for wrong arguments.
// A check that crashes ends the program with the runtime's own status.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)

// Where the planted block's address is kept, turned inside out so that no
// word in memory points at it.
volatile std::uintptr_t hiddenBlock = 0;

__attribute__((noinline)) void plantLeak()
{
    hiddenBlock = ~reinterpret_cast<std::uintptr_t>(new char[40]);
}

int checkWithThreadsHoldingThreadLocals(int threads, bool leak)
{
    void* library = dlopen(VQ_THREAD_LOCAL_LIBRARY, RTLD_NOW);
    if (library == nullptr)
        return 2;
    auto block = reinterpret_cast<char* (*)()>(dlsym(library, "threadLocalBlock"));
    if (block == nullptr)
        return 3;
    block();
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool done = false;
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&] {
            block();
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return waiting == threads; });
    }
    if (leak)
        plantLeak();
    const int found = __lsan_do_recoverable_leak_check();
    {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    for (std::thread& t : running)
        t.join();
    return found != 0 ? 1 : 0;
}

#endif

} // namespace

int main(int argc, char** argv)
{
#if defined(__SANITIZE_ADDRESS__)
    if (argc != 3)
        return 5;
    const int threads = std::atoi(argv[1]);
    const std::string leak = argv[2];
    if (threads < 1 || (leak != "leak" && leak != "no-leak"))
        return 5;
    return checkWithThreadsHoldingThreadLocals(threads, leak == "leak");
#else
    (void)argc;
    (void)argv;
    return 4;
#endif
}
