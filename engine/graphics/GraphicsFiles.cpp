// Whole-file reads of graphics assets, preferences folder first, then assets.
#include "engine/graphics/GraphicsFiles.h"

#include <fstream>

namespace VQ {

namespace {
std::string preferencesRoot;
std::string assetsRoot;

bool openIn(const std::string& root, const std::string& path, std::ifstream& in)
{
    if (root.empty()) {
        return false;
    }
    in.open(root + "/" + path, std::ios::binary);
    return in.is_open();
}
} // namespace

void setGraphicsFileFolders(const std::string& preferences, const std::string& assets)
{
    preferencesRoot = preferences;
    assetsRoot = assets;
}

GraphicsFileResult readGraphicsFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::ifstream in;
    if (path.empty() || (!openIn(preferencesRoot, path, in) && !openIn(assetsRoot, path, in))) {
        return GraphicsFileResult::NotOpened;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) {
        return GraphicsFileResult::Short;
    }
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) {
        bytes.resize(static_cast<size_t>(in.gcount()));
        return GraphicsFileResult::Short;
    }
    return GraphicsFileResult::Read;
}

} // namespace VQ
