// Feeds arbitrary bytes to the route library's readers. One input holds, one
// after the other, the route layouts file, the story route layouts file (both
// FileBlock files) and the stories XML; the corpus starts from the shipped
// three. Broken data may end in a fatal error naming the file and entry;
// anything else (a crash, a hang, another exception) is a finding.
#include "engine/core/FileBlock.h"
#include "engine/core/XMLFile.h"
#include "fuzz/FuzzSupport.h"
#include "game/data/RouteLibrary.h"

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VQ::MemoryReader reader(data, size);
    VQ::FileBlockFile layouts;
    VQ::FileBlockFile storyRoutes;
    try {
        layouts.read(reader);
        storyRoutes.read(reader);
    } catch (const std::exception&) {
        return 0;
    }
    const std::uint64_t used = reader.getPosition();
    VQ::MemoryReader rest(data + used, size - used);
    std::shared_ptr<VQ::XMLNode> stories = VQ::XMLFile::parse(rest);
    VQFuzz::runAcceptingFatal([&] {
        Game::RouteLibrary library;
        library.loadFrom(layouts, storyRoutes, stories.get());
    });
    return 0;
}
