// Failed saves on their way to the player; see SaveProblems.h.
#include "engine/core/SaveProblems.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace VQ {

namespace {

using Report = std::pair<SavedFile, SaveProblem>;

std::mutex problemsMutex;
std::function<void(SavedFile, SaveProblem)> installedHandler; // guarded by problemsMutex
std::set<Report> reported;                                   // guarded by problemsMutex
std::vector<Report> waiting;                                 // guarded by problemsMutex

} // namespace

SaveProblem saveProblemFor(Platform::WriteProblem problem)
{
    switch (problem) {
    case Platform::WriteProblem::NoSpace: return SaveProblem::NoSpace;
    case Platform::WriteProblem::NotAllowed: return SaveProblem::NotAllowed;
    default: return SaveProblem::Other;
    }
}

void reportSaveProblem(SavedFile file, SaveProblem problem)
{
    std::function<void(SavedFile, SaveProblem)> handler;
    {
        std::lock_guard lock(problemsMutex);
        if (!reported.insert({file, problem}).second)
            return;
        if (!installedHandler) {
            waiting.emplace_back(file, problem);
            return;
        }
        handler = installedHandler;
    }
    handler(file, problem);
}

void setSaveProblemHandler(std::function<void(SavedFile, SaveProblem)> handler)
{
    std::vector<Report> due;
    {
        std::lock_guard lock(problemsMutex);
        installedHandler = handler;
        if (handler)
            due.swap(waiting);
    }
    for (const auto& [file, problem] : due)
        handler(file, problem);
}

void resetSaveProblems()
{
    std::lock_guard lock(problemsMutex);
    installedHandler = nullptr;
    reported.clear();
    waiting.clear();
}

} // namespace VQ
