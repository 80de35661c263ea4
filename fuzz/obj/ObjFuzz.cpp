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

double cross(VQ::Vec2 a, VQ::Vec2 b, VQ::Vec2 c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Whether the interiors of two counter-clockwise triangles meet: they do
// unless an edge of one has the whole other triangle on its outer side.
bool overlap(const VQ::Triangle2& s, const VQ::Triangle2& t) {
    auto separates = [](const VQ::Triangle2& a, const VQ::Triangle2& b) {
        for (int i = 0; i < 3; ++i) {
            if (cross(a[i], a[(i + 1) % 3], b[0]) <= 0 && cross(a[i], a[(i + 1) % 3], b[1]) <= 0 &&
                cross(a[i], a[(i + 1) % 3], b[2]) <= 0)
                return true;
        }
        return false;
    };
    return !separates(s, t) && !separates(t, s);
}

// The triangulator gives an exact triangulation or nothing: never more than
// n - 2 triangles, none without area, none overlapping another.
void fuzzPolygon(const std::uint8_t* data, std::size_t size) {
    std::vector<VQ::Vec2> points;
    for (std::size_t i = 0; i + 2 <= size && points.size() < 64; i += 2) {
        // Small integer grid: many ties, repeats and collinear runs.
        points.push_back({float(data[i] % 16), float(data[i + 1] % 16)});
    }
    auto triangles = VQ::triangulatePolygon(points);
    if (triangles.empty()) return;
    if (points.size() < 3 || triangles.size() > points.size() - 2) __builtin_trap();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!(cross(triangles[i][0], triangles[i][1], triangles[i][2]) > 0)) __builtin_trap();
        for (std::size_t j = 0; j < i; ++j) {
            if (overlap(triangles[i], triangles[j])) __builtin_trap();
        }
    }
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
