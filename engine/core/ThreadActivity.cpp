// The notes of ThreadActivity.h: one stack of texts per thread id.
#include "engine/core/ThreadActivity.h"

#include "engine/core/ThreadIdentity.h"

#include <map>
#include <mutex>
#include <vector>

namespace VQ {

namespace {

std::mutex activityMutex;
std::map<std::uint32_t, std::vector<std::string>> activities; // guarded by activityMutex

} // namespace

ActivityNote::ActivityNote(std::string what)
{
    const std::uint32_t id = currentThreadId();
    std::lock_guard lock(activityMutex);
    activities[id].push_back(std::move(what));
}

ActivityNote::~ActivityNote()
{
    const std::uint32_t id = currentThreadId();
    std::lock_guard lock(activityMutex);
    auto found = activities.find(id);
    if (found == activities.end())
        return;
    found->second.pop_back();
    if (found->second.empty())
        activities.erase(found);
}

std::string threadActivity(std::uint32_t threadId)
{
    std::lock_guard lock(activityMutex);
    auto found = activities.find(threadId);
    if (found == activities.end())
        return {};
    std::string joined;
    for (const std::string& what : found->second)
        joined += (joined.empty() ? "" : ": ") + what;
    return joined;
}

} // namespace VQ
