// The clock the engine paces and stamps with: the steady clock (the wall
// clock can jump) counted in 100-nanosecond ticks, so an elapsed time in
// seconds is a difference of two readings divided by 10,000,000.
#pragma once

#include <chrono>
#include <cstdint>

namespace VQ {

using ClockTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

constexpr double ticksPerSecond = 10'000'000.0;

// Any thread.
inline std::int64_t clockTicksNow()
{
    return std::chrono::duration_cast<ClockTicks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The steady-clock time point of a reading, for timed waits.
inline std::chrono::steady_clock::time_point clockTimePoint(std::int64_t ticks)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(ClockTicks(ticks)));
}

} // namespace VQ
