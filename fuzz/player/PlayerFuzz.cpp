// Feeds arbitrary bytes to the reader of "player.fb": the FileBlock reader,
// then the player's tree reader. A file either reads as progress or is
// refused with a reason; progress read must save and read back unchanged,
// and merging it into the same progress must change nothing.
#include "engine/core/FileBlock.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/Player.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VQ::MemoryReader reader(data, size);
    VQ::FileBlockFile file;
    try {
        file.read(reader);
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
        VQ::MemoryWriter first;
        player.toFile().write(first);
        VQ::MemoryReader again(first.getBytes());
        VQ::FileBlockFile reread;
        reread.read(again);
        Game::Player second;
        if (!second.fromFile(reread, problem))
            std::abort();
        VQ::MemoryWriter rewritten;
        second.toFile().write(rewritten);
        if (rewritten.getBytes() != first.getBytes())
            std::abort();
        // A save that finds on disk what it holds already takes in nothing.
        std::lock_guard lock(second.mutex);
        if (!second.mergeLocked(player).empty())
            std::abort();
        VQ::MemoryWriter merged;
        second.toFile().write(merged);
        if (merged.getBytes() != first.getBytes())
            std::abort();
    });
    return 0;
}
