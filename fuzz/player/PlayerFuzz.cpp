// Feeds arbitrary bytes to the reader of "player.fb" as a load takes them:
// the saved-file reader (size cap, FileBlock tree, check value), then the
// player's tree reader. A file either reads as progress or is refused with a
// reason; progress read must save and read back unchanged, and merging it
// into the same progress must change nothing.
#include "engine/core/FileBlock.h"
#include "engine/core/SaveFileBlocks.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/Player.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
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
    });
    return 0;
}
