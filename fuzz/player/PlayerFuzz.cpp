// Feeds arbitrary bytes to the reader of "player.fb" as a load takes them:
// the saved-file reader (size cap, FileBlock tree, check value), then the
// player's tree reader. A file either reads as progress or is refused with a
// reason; progress read holds no negative count and no item twice, must save
// and read back unchanged, merging it into the same progress must change
// nothing, and merging it into empty progress must give it back whole.
#include "engine/core/FileBlock.h"
#include "engine/core/SaveFileBlocks.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/Player.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VQ::MemoryReader reader(data, size);
    VQ::FileBlockFile file;
    try {
        VQ::readSaveFile(reader, file);
    } catch (const std::exception&) {
        return 0;
    }
    VQFuzz::runAcceptingFatal([&] {
        Game::Player player;
        std::string problem;
        if (!player.fromFile(file, problem)) {
            if (problem.empty())
                std::abort(); // a refusal always says why
            return;
        }
        // Play gives no negative count, so the reader lets none through.
        for (const auto& [id, record] : player.routeResults) {
            if (record.plays < 0 || record.completion < 0 || record.turns < 0 || record.steps < 0 || record.jerk < 0)
                std::abort();
            for (const auto& [kind, count] : record.jerkPoints) {
                if (count < 0)
                    std::abort();
            }
        }
        for (const auto& [kind, total] : player.jerkStats) {
            if (total < 0)
                std::abort();
        }
        if (std::set<std::string>(player.items.begin(), player.items.end()).size() != player.items.size())
            std::abort();
        // What was read is stored as the player's own tree, which must read
        // back to itself.
        const std::vector<std::uint8_t> first = VQ::saveFileBytes(player.toFile());
        VQ::MemoryReader again(first);
        VQ::FileBlockFile reread;
        VQ::readSaveFile(again, reread);
        Game::Player second;
        if (!second.fromFile(reread, problem))
            std::abort();
        if (VQ::saveFileBytes(second.toFile()) != first)
            std::abort();
        // A save that finds on disk what it holds already takes in nothing.
        std::lock_guard lock(second.mutex);
        if (!second.mergeLocked(player).empty())
            std::abort();
        if (VQ::saveFileBytes(second.toFile()) != first)
            std::abort();
        // A save on a profile with nothing of its own keeps all the file holds.
        Game::Player empty;
        std::lock_guard emptyLock(empty.mutex);
        empty.mergeLocked(player);
        if (VQ::saveFileBytes(empty.toFile()) != first)
            std::abort();
    });
    return 0;
}
