// Fuzz entry for the OBJ and MTL parsers. The input is OBJ text, optionally
// followed by a line "%%MTL%%" and the text that every "mtllib" line gets as
// its library. Goes through the checked parsers, which report broken input
// instead of ending the process, then turns every face into geometry.
// An input starting with "%%POLY%%" is read as points for the triangulator.
#include "engine/graphics/ObjImport.h"
#include "engine/graphics/Triangulation.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void fuzzPolygon(const std::uint8_t* data, std::size_t size) {
    std::vector<VQ::Vec2> points;
    for (std::size_t i = 0; i + 2 <= size && points.size() < 64; i += 2) {
        // Small integer grid: many ties, repeats and collinear runs.
        points.push_back({float(data[i] % 16), float(data[i + 1] % 16)});
    }
    auto triangles = VQ::triangulatePolygon(points);
    if (points.size() >= 3 && triangles.size() > points.size() - 2) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view polyMarker = "%%POLY%%";
    if (input.substr(0, polyMarker.size()) == polyMarker) {
        fuzzPolygon(data + polyMarker.size(), size - polyMarker.size());
        return 0;
    }
    constexpr std::string_view mtlMarker = "\n%%MTL%%\n";
    std::string_view obj = input, mtl;
    if (std::size_t at = input.find(mtlMarker); at != std::string_view::npos) {
        obj = input.substr(0, at);
        mtl = input.substr(at + mtlMarker.size());
    }

    VQ::OBJFile file;
    file.path = "fuzz/input.obj";
    VQ::ParseError error;
    auto loader = [&](const std::string& path, VQ::ParseError& libraryError) -> std::shared_ptr<VQ::MTLFile> {
        auto library = std::make_shared<VQ::MTLFile>();
        library->path = path;
        if (!library->parseText(mtl, libraryError)) return nullptr;
        return library;
    };
    if (!file.parseText(obj, loader, error)) return 0;
    for (const auto& object : file.objects) {
        VQ::Geometry<VQ::GeometryVertex_PNC> geometry;
        std::string message;
        for (const VQ::OBJFace& face : object->faces) object->tryAddFaceToGeometry(face, geometry, message);
    }
    return 0;
}
