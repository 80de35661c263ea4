// OBJ sources to archive groups, through the engine's own OBJ reader so the
// packed triangles match the ones the game would read from the OBJ files.
#include "tools/meshpack/MeshPack.h"

#include "engine/graphics/Geometry.h"
#include "engine/graphics/ObjImport.h"

#include <fstream>
#include <sstream>

namespace Game {
namespace {

// Binary mode keeps the bytes unchanged. Returns false when the file cannot be opened.
bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Splits only on '/', so "a/b/tiles.obj" gives "tiles.obj".
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool packOBJText(MeshArchive& archive, const std::string& source, const std::string& text, const std::string& folder,
    std::string& error)
{
    VQ::OBJFile file;
    // With no folder the path is just the source name. file.path also prefixes every error
    // message.
    file.path = folder.empty() ? source : folder + "/" + source;
    VQ::ParseError parseError;
    // Reads whatever path it is given. Failure is signalled by returning null with `e.message`
    // filled, and parse errors are prefixed with the library's path.
    auto loadLibrary = [](const std::string& path, VQ::ParseError& e) -> std::shared_ptr<VQ::MTLFile> {
        std::string mtl;
        if (!readText(path, mtl)) {
            e.message = "cannot read the material library " + path;
            return nullptr;
        }
        auto library = std::make_shared<VQ::MTLFile>();
        library->path = path;
        if (!library->parseText(mtl, e)) {
            e.message = path + ": " + e.message;
            return nullptr;
        }
        return library;
    };
    if (!file.parseText(text, loadLibrary, parseError)) {
        error = file.path + " line " + std::to_string(parseError.line) + ": " + parseError.message;
        return false;
    }
    for (const auto& object : file.objects) {
        // Each object gets a fresh geometry, so it becomes its own group under the source name and
        // the object name.
        VQ::Geometry<VQ::GeometryVertex_PNC> geometry;
        for (const VQ::OBJFace& face : object->faces) {
            std::string faceError;
            // The first face that cannot be added stops packing. Groups already added for earlier
            // objects stay in the archive.
            if (!object->tryAddFaceToGeometry(face, geometry, faceError)) {
                error = file.path + " line " + std::to_string(face.line) + ": " + faceError;
                return false;
            }
        }
        addGroupToArchive(archive, source, object->name, geometry);
    }
    return true;
}

bool packOBJFiles(MeshArchive& archive, const std::vector<std::string>& paths, std::string& error)
{
    for (const std::string& path : paths) {
        std::string text;
        if (!readText(path, text)) {
            error = "cannot read " + path;
            return false;
        }
        const size_t slash = path.rfind('/');
        // The folder is everything before the last '/', or empty when the path has none.
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        // Stops at the first failing file. Groups from the files before it remain in the archive.
        if (!packOBJText(archive, fileNameOf(path), text, folder, error)) {
            return false;
        }
    }
    return true;
}

} // namespace Game
