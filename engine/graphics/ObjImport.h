// Wavefront OBJ meshes and their MTL material libraries: the subset the mesh
// files use, read into plain records, and faces turned into flat-shaded,
// coloured triangles of a geometry. Runs on the calling thread; no OpenGL.
//
// Every reader comes in two forms: parse(FileReader&) / load(path), which stop
// the program with a message naming the file and line on broken data, and
// parseText(...), which returns the same message instead (for tests and
// fuzzing).
#pragma once

#include "engine/graphics/Geometry.h"
#include "engine/core/Maths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VQ {

class FileReader;

// Where and why a parse stopped: `message` starts with the class name or
// with the fixed text of the fault.
struct ParseError {
    std::int32_t line = 0;
    std::string message;
};

struct MTLMaterial {
    std::string name;
    float specularExponent = 0.0f; // Ns
    float opacity = 1.0f;          // d, or 1 - Tr
    Colour diffuse{0.0f, 0.0f, 0.0f, 1.0f};  // Kd
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};  // Ka
    Colour specular{0.0f, 0.0f, 0.0f, 1.0f}; // Ks
};

class MTLFile {
public:
    std::string path;
    std::vector<MTLMaterial> materials;

    // Opens the path with openFile and parses it; empty when it cannot be
    // opened. Broken data is fatal.
    static std::shared_ptr<MTLFile> load(const std::string& path);
    // Reads every line of the reader; broken data is fatal. Returns true.
    bool parse(FileReader& reader);
    // The same over text; false with `error` filled on broken data.
    bool parseText(std::string_view text, ParseError& error);
};

// One corner of a face: indices into the object's lists, -1 where the face
// gives none. File numbers while parsing, rebased to count from 0 within the
// object afterwards.
struct OBJCorner {
    std::int32_t position = -1;
    std::int32_t textureCoordinate = -1;
    std::int32_t normal = -1;
};

struct OBJFace {
    std::vector<OBJCorner> corners;
    std::int32_t materialIndex = -1; // into the object's material table
    std::int32_t line = 0;           // source line, for messages
};

class OBJObject {
public:
    std::string name;
    std::vector<Vec3> positions;
    std::vector<Colour> colours; // empty, or one per position
    std::vector<Vec2> textureCoordinates;
    std::vector<Vec3> normals;
    std::vector<OBJFace> faces;
    std::vector<MTLMaterial> materials; // this object's own copies
    bool flatNormals = true;

    // Appends a face from the tokens of an "f" line (the first is "f"); each
    // corner token is position[/texture[/normal]], empty pieces dropped.
    // False with `error` when a corner has no position or an index below 1.
    bool addFace(const std::vector<std::string>& tokens, std::int32_t materialIndex, ParseError& error);
    // Appends the face's three vertices to a geometry (PNC in practice).
    // A face of other than three corners is fatal ("Triangulate meshes."),
    // as is an index outside the object's lists.
    void addFaceToGeometry(const OBJFace& face, GeometryBase& geometry) const;
    // The same, returning the message instead of stopping.
    bool tryAddFaceToGeometry(const OBJFace& face, GeometryBase& geometry, std::string& error) const;
};

class OBJFile {
public:
    std::string path;
    std::vector<std::shared_ptr<OBJObject>> objects;
    std::shared_ptr<MTLFile> materialLibrary;
    bool flatNormals = true;

    // Opens the path with openFile and parses it; empty when it cannot be
    // opened. Broken data (in the OBJ or its MTL) is fatal.
    static std::shared_ptr<OBJFile> load(const std::string& path);
    // Reads every line; broken data is fatal. Returns true.
    bool parse(FileReader& reader);

    // Finds the material library named on a "mtllib" line (already joined to
    // the OBJ's folder). Returns the library, or empty with `error` filled.
    using LibraryLoader = std::function<std::shared_ptr<MTLFile>(const std::string& path, ParseError& error)>;
    // The same over text; false with `error` filled on broken data.
    bool parseText(std::string_view text, const LibraryLoader& loadLibrary, ParseError& error);

    // The folder part of an OBJ path (up to its last '/'), empty without one.
    static std::string folderOf(const std::string& path);
};

} // namespace VQ
