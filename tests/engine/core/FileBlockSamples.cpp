// Block trees shared by the FileBlock and preference tests, and the sparse reader.
#include "FileBlockSamples.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace VQ::Test {

namespace {

std::string number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// Two lowercase hex digits with zero padding, e.g. 0xFF gives "ff" and 5 gives "05".
std::string hexTag(std::uint8_t tag)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x", tag);
    return buffer;
}

} // namespace

// Builds one comparable line per block by trying each concrete type in turn; the first match wins,
// and anything unmatched falls back to "Unknown". Blob bytes are printed as hex separated by
// spaces, e.g. "Blob 20 'fixed' [01]". Containers recurse, joining children with ", ".
std::string describe(const FileBlock& block)
{
    std::string head = hexTag(block.tag) + " '" + block.name + "' ";
    if (auto* b = dynamic_cast<const BlobBlock*>(&block)) {
        std::string bytes;
        for (auto v : b->data)
            bytes += (bytes.empty() ? "" : " ") + hexTag(v);
        return "Blob " + head + "[" + bytes + "]";
    }
    if (auto* b = dynamic_cast<const ByteBlock*>(&block))
        return "Byte " + head + std::to_string(b->value);
    if (auto* b = dynamic_cast<const IntBlock*>(&block))
        return "Int " + head + std::to_string(b->value);
    if (auto* b = dynamic_cast<const FloatBlock*>(&block))
        return "Float " + head + number(b->value);
    if (auto* b = dynamic_cast<const StringBlock*>(&block))
        return "String " + head + "'" + b->value + "'";
    if (auto* b = dynamic_cast<const BoolBlock*>(&block))
        return "Bool " + head + (b->value ? "true" : "false");
    if (auto* b = dynamic_cast<const ShortBlock*>(&block))
        return "Short " + head + std::to_string(b->value);
    if (auto* b = dynamic_cast<const LongBlock*>(&block))
        return "Long " + head + std::to_string(b->value);
    if (auto* b = dynamic_cast<const UIntBlock*>(&block))
        return "UInt " + head + std::to_string(b->value);
    if (auto* b = dynamic_cast<const DoubleBlock*>(&block))
        return "Double " + head + number(b->value);
    if (auto* b = dynamic_cast<const ContainerBlock*>(&block)) {
        std::string inside;
        for (const auto& child : b->children)
            inside += (inside.empty() ? "" : ", ") + describe(*child);
        return "Container " + head + "{" + inside + "}";
    }
    return "Unknown " + head;
}

// Serializes the whole file into an in-memory writer and returns the resulting bytes.
std::vector<std::uint8_t> writeToBytes(const FileBlockFile& file)
{
    MemoryWriter writer;
    file.write(writer);
    return writer.getBytes();
}

// One tree holding every block class plus edge values: empty blob, the int32 extremes, an empty
// name and string, a non-ASCII string, nested and empty containers, and a name repeated at another
// level.
std::shared_ptr<FileBlock> everyClassTree()
{
    auto root = std::make_shared<ContainerBlock>("root");
    auto& c = root->children;
    c.push_back(std::make_shared<BlobBlock>("blob", std::vector<std::uint8_t>{0, 1, 2, 0xFF}));
    c.push_back(std::make_shared<BlobBlock>("empty blob", std::vector<std::uint8_t>{}));
    // sizeClass 1..7 gives blob lengths 1 << (sizeClass - 1), i.e. 1, 2, 4, ..., 64, and tags
    // sizeClass << 5, i.e. 0x20 through 0xE0. Bytes follow i*7+1 truncated to 8 bits.
    for (int sizeClass = 1; sizeClass < 8; ++sizeClass) {
        std::vector<std::uint8_t> data(std::size_t{1} << (sizeClass - 1));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        auto blob = std::make_shared<BlobBlock>("fixed", data);
        blob->tag = static_cast<std::uint8_t>(sizeClass << 5);
        c.push_back(blob);
    }
    c.push_back(std::make_shared<ByteBlock>("byte", 0xFE));
    c.push_back(std::make_shared<IntBlock>("int min", std::numeric_limits<std::int32_t>::min()));
    c.push_back(std::make_shared<IntBlock>("int max", std::numeric_limits<std::int32_t>::max()));
    c.push_back(std::make_shared<FloatBlock>("float", -0.15625f));
    c.push_back(std::make_shared<StringBlock>("string", "Trambeo \xC3\xA9"));
    c.push_back(std::make_shared<StringBlock>("", ""));
    c.push_back(std::make_shared<BoolBlock>("true", true));
    c.push_back(std::make_shared<BoolBlock>("false", false));
    c.push_back(std::make_shared<ShortBlock>("short", -12345));
    c.push_back(std::make_shared<LongBlock>("long", std::numeric_limits<std::int64_t>::min() + 3));
    c.push_back(std::make_shared<UIntBlock>("uint", 0xDEADBEEF));
    c.push_back(std::make_shared<DoubleBlock>("double", 1.0 / 3.0));
    auto inner = std::make_shared<ContainerBlock>("inner");
    inner->children.push_back(std::make_shared<ContainerBlock>("empty"));
    inner->children.push_back(std::make_shared<IntBlock>("int max", 1)); // repeated name
    c.push_back(inner);
    return root;
}

// Top-level settings values plus a player container holding stories × 6 route containers, so the
// tree grows linearly with stories.
std::shared_ptr<FileBlock> realisticTree(int stories)
{
    auto root = std::make_shared<ContainerBlock>("");
    auto& top = root->children;
    top.push_back(std::make_shared<StringBlock>("game_title", "Trambeo"));
    top.push_back(std::make_shared<StringBlock>("game_icon", "images/icon_picture.png"));
    top.push_back(std::make_shared<BoolBlock>("game_fullscreen", false));
    top.push_back(std::make_shared<IntBlock>("game_screen_xsize", 800));
    top.push_back(std::make_shared<IntBlock>("game_screen_ysize", 600));
    top.push_back(std::make_shared<FloatBlock>("SystemVolume", 1.0f));
    auto player = std::make_shared<ContainerBlock>("player");
    player->children.push_back(std::make_shared<UIntBlock>("version", 3));
    player->children.push_back(std::make_shared<LongBlock>("played", 1234567890123ll));
    for (int s = 0; s < stories; ++s) {
        auto story = std::make_shared<ContainerBlock>("story");
        story->children.push_back(std::make_shared<StringBlock>("id", "story_" + std::to_string(s)));
        // Route r gets completed = (r even), turns 10+r, time 12.5*r, five point counts of r*3 and
        // a 16-byte blob. For example, route 2 has completed true, turns 12, time 25 and every
        // point set to 6.
        for (int r = 0; r < 6; ++r) {
            auto route = std::make_shared<ContainerBlock>("route");
            route->children.push_back(std::make_shared<StringBlock>("id", "route_" + std::to_string(r)));
            route->children.push_back(std::make_shared<BoolBlock>("completed", r % 2 == 0));
            route->children.push_back(std::make_shared<ShortBlock>("turns", static_cast<std::int16_t>(10 + r)));
            route->children.push_back(std::make_shared<DoubleBlock>("time", 12.5 * r));
            auto points = std::make_shared<ContainerBlock>("points");
            for (const char* kind : {"Blocked", "ReRouted", "Shoved", "WalkOnGrass", "WalkOnRoad"})
                points->children.push_back(std::make_shared<IntBlock>(kind, r * 3));
            route->children.push_back(points);
            route->children.push_back(std::make_shared<BlobBlock>("cells", std::vector<std::uint8_t>(16, 0x5A)));
            story->children.push_back(route);
        }
        player->children.push_back(story);
    }
    top.push_back(player);
    return root;
}

// Holds only the given bytes but reports claimedSize as the file length. Reads past the held bytes
// return zeros, so a large file can be mimicked with little memory.
SparseReader::SparseReader(std::vector<std::uint8_t> held, std::uint64_t claimedSize)
    : bytes(std::move(held)), claimed(claimedSize)
{
}

// Each call returns min(count, claimed bytes left, 2^30), which is why the int32 result cannot
// overflow. A short read or reaching claimed sets endOfFile, and any read after that throws. For
// example, with claimed 10, position 8 and count 4, the call gets 2 and sets endOfFile, so the
// next call throws.
std::int32_t SparseReader::read(void* buffer, std::uint64_t count)
{
    if (endOfFile)
        throw std::runtime_error(readPastEndMessage);
    ++calls;
    const std::uint64_t left = position < claimed ? claimed - position : 0;
    const auto got = static_cast<std::int32_t>(std::min<std::uint64_t>({count, left, std::uint64_t{1} << 30}));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::int32_t i = 0; i < got; ++i) {
        const std::uint64_t at = position + static_cast<std::uint64_t>(i);
        out[i] = at < bytes.size() ? bytes[at] : 0;
    }
    position += static_cast<std::uint64_t>(got);
    bytesRead += static_cast<std::uint64_t>(got);
    endOfFile = static_cast<std::uint64_t>(got) < count || position >= claimed;
    return got;
}

} // namespace VQ::Test
