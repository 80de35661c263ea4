// Failed saves on their way to the player; see SaveProblems.h.
#include "engine/core/SaveProblems.h"

#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace VQ {

namespace {

using Report = std::tuple<SavedFile, SaveProblem, std::string>;
using Handler = std::function<void(SavedFile, SaveProblem, const std::string&)>;

std::mutex problemsMutex;
Handler installedHandler;   // guarded by problemsMutex
// Every report ever made until resetSaveProblems, so each distinct (file, problem, detail) is told
// at most once.
std::set<Report> reported;  // guarded by problemsMutex
std::vector<Report> waiting; // guarded by problemsMutex
int holds = 0;               // guarded by problemsMutex: SaveProblemHolds alive
std::function<void(SavedFile, SaveWait)> waitHandler; // guarded by problemsMutex

// The kept reports and the handler to tell them, once they may be told.
std::pair<std::vector<Report>, Handler> dueLocked()
{
    // Nothing is due without a handler or while any hold lives. std::exchange empties the queue,
    // so each report is handed out once.
    if (!installedHandler || holds > 0)
        return {};
    return {std::exchange(waiting, {}), installedHandler};
}

// Called after the mutex is released, so a handler may call back into these functions without
// deadlocking on the non-recursive mutex.
void tell(const std::pair<std::vector<Report>, Handler>& due)
{
    for (const auto& [file, problem, detail] : due.first)
        due.second(file, problem, detail);
}

} // namespace

SaveProblem saveProblemFor(Platform::WriteProblem problem)
{
    switch (problem) {
    case Platform::WriteProblem::NoSpace: return SaveProblem::NoSpace;
    case Platform::WriteProblem::NotAllowed: return SaveProblem::NotAllowed;
    default: return SaveProblem::Other;
    }
}

void reportSaveProblem(SavedFile file, SaveProblem problem, const std::string& detail)
{
    Handler handler;
    {
        std::lock_guard lock(problemsMutex);
        // A repeat is dropped even when the first report is still waiting.
        if (!reported.insert({file, problem, detail}).second)
            return;
        if (!installedHandler || holds > 0) {
            waiting.emplace_back(file, problem, detail);
            return;
        }
        // The handler is copied under the lock and run outside it.
        handler = installedHandler;
    }
    handler(file, problem, detail);
}

void setSaveProblemHandler(std::function<void(SavedFile, SaveProblem, const std::string&)> handler)
{
    std::pair<std::vector<Report>, Handler> due;
    {
        std::lock_guard lock(problemsMutex);
        installedHandler = std::move(handler);
        // A new handler receives the waiting reports at once unless a hold is alive. An empty
        // handler leaves them waiting.
        due = dueLocked();
    }
    tell(due);
}

SaveProblemHold::SaveProblemHold()
{
    std::lock_guard lock(problemsMutex);
    ++holds;
}

SaveProblemHold::~SaveProblemHold()
{
    std::pair<std::vector<Report>, Handler> due;
    {
        std::lock_guard lock(problemsMutex);
        --holds;
        // When the last hold ends, the reports kept meanwhile are told.
        due = dueLocked();
    }
    tell(due);
}

void setSaveProblemHandler(std::nullptr_t)
{
    setSaveProblemHandler(Handler{});
}

void setSaveProblemHandler(std::function<void(SavedFile, SaveProblem)> handler)
{
    if (!handler) {
        setSaveProblemHandler(nullptr);
        return;
    }
    // Wraps the two-argument handler, dropping the detail; an empty one clears the handler
    // instead.
    setSaveProblemHandler(
        [handler = std::move(handler)](SavedFile file, SaveProblem problem, const std::string&) { handler(file, problem); });
}

void tellSaveWait(SavedFile file, SaveWait stage)
{
    std::function<void(SavedFile, SaveWait)> handler;
    {
        std::lock_guard lock(problemsMutex);
        handler = waitHandler;
    }
    if (handler)
        handler(file, stage);
}

void setSaveWaitHandler(std::function<void(SavedFile, SaveWait)> handler)
{
    std::lock_guard lock(problemsMutex);
    waitHandler = std::move(handler);
}

void resetSaveProblems()
{
    std::lock_guard lock(problemsMutex);
    installedHandler = nullptr;
    waitHandler = nullptr;
    // Clearing this set lets a report already made be told again.
    reported.clear();
    waiting.clear();
}

} // namespace VQ
