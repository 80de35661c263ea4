// The flags that other threads raise for the main loop (quit, full-screen
// switch, and any later request of the same kind). The main loop blocks while
// no window event comes, so raising such a flag must also wake it: a
// MainLoopFlag does both in one step, and no caller can forget the wake-up.
#pragma once

#include <atomic>

namespace VQ {

// Any thread. Makes the main loop's wait for window events return, so that it
// looks at its flags at once. Does nothing while no main loop runs (before
// the window opens or after it closed).
void wakeMainLoop();

// An atomic flag whose every store wakes the main loop. The main loop takes
// a request back with exchange, which does not wake it again.
class MainLoopFlag {
public:
    constexpr explicit MainLoopFlag(bool initial) : value(initial) {}
    MainLoopFlag(const MainLoopFlag&) = delete;
    MainLoopFlag& operator=(const MainLoopFlag&) = delete;

    // Any thread.
    bool load() const { return value.load(); }
    // Any thread; wakes the main loop.
    void store(bool wanted)
    {
        value.store(wanted);
        wakeMainLoop();
    }
    // Main thread (the loop taking a request back).
    bool exchange(bool wanted) { return value.exchange(wanted); }

private:
    std::atomic<bool> value;
};

} // namespace VQ
