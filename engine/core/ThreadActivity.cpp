// The notes and save marks of ThreadActivity.h: one stack of texts per
// thread id for each.
#include "engine/core/ThreadActivity.h"

#include "engine/core/ThreadIdentity.h"

#include <map>
#include <mutex>
#include <vector>

namespace VQ {

namespace {

// Each map is keyed by currentThreadId, and a thread has an entry only while it holds at least one
// note or mark, so an idle thread is simply absent and its lookups return an empty string.
std::mutex activityMutex;
using Stacks = std::map<std::uint32_t, std::vector<std::string>>;
Stacks activities; // guarded by activityMutex
Stacks saveMarks;  // guarded by activityMutex: the files being saved

void pushForThisThread(Stacks& stacks, std::string what)
{
    // The id is taken before locking; only the map change needs the mutex.
    const std::uint32_t id = currentThreadId();
    std::lock_guard lock(activityMutex);
    stacks[id].push_back(std::move(what));
}

void popForThisThread(Stacks& stacks)
{
    const std::uint32_t id = currentThreadId();
    std::lock_guard lock(activityMutex);
    auto found = stacks.find(id);
    // A pop for a thread with no stack does nothing.
    if (found == stacks.end())
        return;
    // pop_back drops the innermost entry, which is correct only because notes and marks are
    // destroyed on their own thread, innermost first.
    found->second.pop_back();
    if (found->second.empty())
        stacks.erase(found);
}

} // namespace

ActivityNote::ActivityNote(std::string what)
{
    pushForThisThread(activities, std::move(what));
}

ActivityNote::~ActivityNote()
{
    popForThisThread(activities);
}

std::string threadActivity(std::uint32_t threadId)
{
    std::lock_guard lock(activityMutex);
    auto found = activities.find(threadId);
    if (found == activities.end())
        return {};
    std::string joined;
    // Notes "loading data" then "reading fonts.xml" give "loading data: reading fonts.xml"; the
    // first part gets no separator.
    for (const std::string& what : found->second)
        joined += (joined.empty() ? "" : ": ") + what;
    return joined;
}

SaveWriteMark::SaveWriteMark(std::string path)
{
    pushForThisThread(saveMarks, std::move(path));
}

SaveWriteMark::~SaveWriteMark()
{
    popForThisThread(saveMarks);
}

std::string saveBeingWritten(std::uint32_t threadId)
{
    std::lock_guard lock(activityMutex);
    auto found = saveMarks.find(threadId);
    // front is the outermost mark; it is never taken from an empty vector, because a pop erases
    // the entry once its vector empties.
    return found == saveMarks.end() ? std::string() : found->second.front();
}

} // namespace VQ
