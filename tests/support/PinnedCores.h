// Pins the calling process to some of the cores it may run on, for tests of
// what the program makes of a narrower affinity (as under taskset).
#pragma once

#include <sched.h>

namespace VQTest {

// Pins the calling process to the first `count` of the cores it may run on
// now (all of them when it has fewer). False when it could not.
inline bool pinToFirstCores(unsigned count)
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
        return false;
    cpu_set_t first;
    CPU_ZERO(&first);
    unsigned taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &usable)) {
            CPU_SET(cpu, &first);
            ++taken;
        }
    }
    return taken > 0 && sched_setaffinity(0, sizeof first, &first) == 0;
}

} // namespace VQTest
