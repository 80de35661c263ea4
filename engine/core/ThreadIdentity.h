// Small process-wide identities: a 32-bit number per thread (for "is this the
// draw thread?" checks and the event channels) and the owner-id counter that
// every event-listener owner draws its id from.
#pragma once

#include <atomic>
#include <cstdint>

namespace VQ {

// A number for the calling thread, unique in the process and never 0, so 0
// can mean "no thread yet". Any thread.
std::uint32_t currentThreadId();

// The process-wide owner-id counter, 0 at start.
extern std::atomic<std::uint64_t> nextObjectId;

// Takes the counter's value and advances it in one indivisible step, so ids
// are unique and grow with creation. Any thread.
inline std::uint64_t takeObjectId()
{
    return nextObjectId.fetch_add(1, std::memory_order_relaxed);
}

} // namespace VQ
