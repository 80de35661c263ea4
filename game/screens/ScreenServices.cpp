#include "game/screens/ScreenServices.h"

#include "engine/core/Log.h"

#include <atomic>
#include <mutex>

namespace Game {

namespace {
std::mutex servicesMutex;
std::shared_ptr<ScreenServices> installed; // guarded by servicesMutex
} // namespace

ScreenServices& screenServices() {
    std::lock_guard lock(servicesMutex);
    if (!installed)
        VQ::fatalError("Screens: no services installed.");
    // The installed object lives until the program (or test) replaces it,
    // which happens only while no screen exists.
    return *installed;
}

void installScreenServices(std::shared_ptr<ScreenServices> services) {
    std::lock_guard lock(servicesMutex);
    installed = std::move(services);
}

} // namespace Game
