// Thread numbers and the owner-id counter.
#include "engine/core/ThreadIdentity.h"

namespace VQ {

std::atomic<std::uint64_t> nextObjectId{0};

namespace {
std::atomic<std::uint32_t> threadCounter{0};
}

std::uint32_t currentThreadId()
{
    thread_local const std::uint32_t id = threadCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

} // namespace VQ
