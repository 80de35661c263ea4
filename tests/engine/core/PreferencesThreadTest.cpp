// Preferences used from several threads at once: no change is lost and no
// reader sees a half-written file.
#include "engine/core/Preferences.h"

#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts log lines at level 3 that arrive while the test runs. It is atomic because the observer
// can be called from several worker threads at once, and a plain int could lose increments.
std::atomic<int> problemLines{0};

TEST(PreferencesThreads, ConcurrentChangesAreAllKept)
{
    // The process id keeps separate test processes out of each other's folder. The folder is
    // emptied first, so the root-child count checked at the end sees only this run's keys.
    auto folder = std::filesystem::temp_directory_path() / ("vq_prefs_threads_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string saved = VQ::preferencesFolder;
    VQ::preferencesFolder = folder.string();
    // The final check treats any level-3 line as a damaged file having been seen, so the observer
    // counts only that level.
    VQ::setLogObserver([](int level, const char*) {
        if (level == 3)
            ++problemLines;
    });

    constexpr int threadCount = 4;
    constexpr int changesPerThread = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // Each thread writes its own 8 keys, for example "t2_5" = 2 * 100 + 5 = 205. Between
        // writes it sets the same default as every other thread and reads keys other threads
        // write, so reads and writes overlap.
        threads.emplace_back([t] {
            for (int i = 0; i < changesPerThread; ++i) {
                std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                VQ::setPreference(std::make_shared<VQ::IntBlock>(key, t * 100 + i));
                VQ::addDefaultIntPreference("shared_default", t);
                VQ::getIntPreference("t0_0", 0);
                VQ::getStringPreference("game_title", "");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t) {
        for (int i = 0; i < changesPerThread; ++i) {
            std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(VQ::getIntPreference(key, -1), t * 100 + i) << key;
        }
    }
    auto root = VQ::loadPreferences()->root;
    // 4 * 8 = 32 distinct keys plus the one "shared_default" make 33 children. This holds only if
    // the repeated default is stored once and reading "game_title" with a fallback adds no entry.
    // The cast assumes the root is a ContainerBlock.
    EXPECT_EQ(static_cast<VQ::ContainerBlock&>(*root).children.size(), std::size_t{threadCount * changesPerThread + 1});
    EXPECT_EQ(problemLines.load(), 0) << "no damaged file seen";

    // The observer is cleared before the folder is restored, so later tests do not add to
    // problemLines.
    VQ::setLogObserver(nullptr);
    VQ::preferencesFolder = saved;
    std::filesystem::remove_all(folder);
}

} // namespace
