// OBJ and MTL import: line parsers over text, index rebasing with range
// checks, and faces written as flat-shaded PNC triangles.
#include "engine/graphics/ObjImport.h"

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/GeometryBuilders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VQ {

namespace {

// Numbers as the engine reads them everywhere: the longest number prefix of
// the token, 0 when there is none.
float toFloat(const std::string& text) { return stringToFloat(text); }
std::int32_t toInt(const std::string& text) { return stringToInt(text); }

// Whether the number the text starts with is above the largest int, which
// toInt then gives in its place.
bool aboveLargestInt(const std::string& text) {
    if (toInt(text) != std::numeric_limits<std::int32_t>::max()) return false;
    const std::size_t start = text.find_first_of("123456789");
    if (start == std::string::npos) return false;
    const std::size_t end = std::min(text.find_first_not_of("0123456789", start), text.size());
    const std::string digits = text.substr(start, end - start);
    return digits.size() > 10 || (digits.size() == 10 && digits > "2147483647");
}

// Splits text into lines the way readLine does: '\n' ends a line and every
// '\r' is dropped.
template <class F>
void forEachLine(std::string_view text, F&& f) {
    std::int32_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        line.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) {
            if (text[i] != '\r') line.push_back(text[i]);
        }
        ++number;
        if (!f(number, line)) return;
        start = end + 1;
    }
}

std::string readAll(FileReader& reader) {
    std::string text;
    char buffer[4096];
    while (!reader.isEndOfFile()) {
        std::int32_t got = reader.read(buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

bool fail(ParseError& error, std::int32_t line, std::string message) {
    error.line = line;
    error.message = std::move(message);
    return false;
}

Colour readColour(const std::vector<std::string>& t) { return {toFloat(t[1]), toFloat(t[2]), toFloat(t[3]), 1.0f}; }

} // namespace

// ---- MTLFile ----

std::shared_ptr<MTLFile> MTLFile::load(const std::string& path) {
    std::shared_ptr<FileReader> reader = openFile(path);
    if (!reader || !reader->isOpen()) return {};
    auto file = std::make_shared<MTLFile>();
    file->path = path;
    file->parse(*reader);
    return file;
}

bool MTLFile::parse(FileReader& reader) {
    ParseError error;
    if (!parseText(readAll(reader), error)) {
        fatalError("%s in %s line %d", error.message.c_str(), path.c_str(), int(error.line));
    }
    return true;
}

bool MTLFile::parseText(std::string_view text, ParseError& error) {
    bool ok = true;
    forEachLine(text, [&](std::int32_t number, const std::string& line) {
        if (line.empty() || line[0] == '#') return true;
        std::vector<std::string> t = splitString(line, ' ');
        if (t.empty()) return true;
        const std::string& key = t[0];
        if (key == "newmtl") {
            if (t.size() < 2) return ok = fail(error, number, "MTLFile: a \"newmtl\" line needs a name");
            MTLMaterial m;
            m.name = t[1];
            materials.push_back(std::move(m));
            return true;
        }
        const bool number1 = key == "Ns" || key == "d" || key == "Tr";
        const bool colour = key == "Kd" || key == "Ka" || key == "Ks";
        if ((!number1 && !colour) || materials.empty()) return true;
        MTLMaterial& m = materials.back();
        if (number1 && t.size() < 2) return ok = fail(error, number, "MTLFile: \"" + key + "\" needs a number");
        if (colour && t.size() < 4) return ok = fail(error, number, "MTLFile: \"" + key + "\" needs three numbers");
        if (key == "Ns") m.specularExponent = toFloat(t[1]);
        else if (key == "d") m.opacity = toFloat(t[1]);
        else if (key == "Tr") m.opacity = static_cast<float>(1.0 - double(toFloat(t[1])));
        else if (key == "Kd") m.diffuse = readColour(t);
        else if (key == "Ka") m.ambient = readColour(t);
        else m.specular = readColour(t);
        return true;
    });
    return ok;
}

// ---- OBJObject ----

bool OBJObject::addFace(const std::vector<std::string>& tokens, std::int32_t materialIndex, ParseError& error) {
    OBJFace face;
    face.materialIndex = materialIndex;
    face.line = error.line;
    if (tokens.size() < 2) return fail(error, error.line, "OBJFile: an \"f\" line needs corners");
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::vector<std::string> pieces = splitString(tokens[i], '/');
        if (pieces.empty()) {
            return fail(error, error.line, "OBJFile: face corner \"" + logExcerpt(tokens[i]) + "\" has no position index");
        }
        OBJCorner c;
        c.position = toInt(pieces[0]);
        if (pieces.size() > 1) c.textureCoordinate = toInt(pieces[1]);
        if (pieces.size() > 2) c.normal = toInt(pieces[2]);
        // File indices count from 1; relative (negative) indices are not used
        // by our files and 0 is never valid.
        if (c.position < 1 || (pieces.size() > 1 && c.textureCoordinate < 1) || (pieces.size() > 2 && c.normal < 1)) {
            return fail(error, error.line, "OBJFile: face corner \"" + logExcerpt(tokens[i]) + "\" has an index below 1");
        }
        // Too large to be held, an index would read as the largest that is:
        // the message quotes the corner as written instead.
        for (std::size_t k = 0; k < pieces.size() && k < 3; ++k) {
            if (aboveLargestInt(pieces[k])) {
                return fail(error, error.line, "OBJFile: face corner \"" + logExcerpt(tokens[i]) + "\" has an index above " +
                                                   std::to_string(std::numeric_limits<std::int32_t>::max()));
            }
        }
        face.corners.push_back(c);
    }
    faces.push_back(std::move(face));
    return true;
}

bool OBJObject::tryAddFaceToGeometry(const OBJFace& face, GeometryBase& geometry, std::string& error) const {
    if (face.corners.size() != 3) {
        error = "Triangulate meshes.";
        return false;
    }
    const GeometryVertexType type = geometry.getVertexType();
    if (type > GeometryVertexType_PNCT) {
        error = "OBJObject: a 2-D geometry cannot hold mesh triangles";
        return false;
    }
    const bool useMaterial = face.materialIndex != -1 && colours.empty();
    if (useMaterial && (face.materialIndex < 0 || std::size_t(face.materialIndex) >= materials.size())) {
        error = "OBJObject: face material " + std::to_string(face.materialIndex) + " outside the " +
                std::to_string(materials.size()) + " materials of object \"" + logExcerpt(name) + "\"";
        return false;
    }
    Vec3 positionsOf[3];
    Colour coloursOf[3];
    for (int i = 0; i < 3; ++i) {
        const OBJCorner& c = face.corners[std::size_t(i)];
        if (c.position < 0 || std::size_t(c.position) >= positions.size()) {
            error = "OBJObject: face corner position " + std::to_string(c.position) + " outside the " +
                    std::to_string(positions.size()) + " positions of object \"" + logExcerpt(name) + "\"";
            return false;
        }
        positionsOf[i] = positions[std::size_t(c.position)];
        if (useMaterial) {
            const MTLMaterial& m = materials[std::size_t(face.materialIndex)];
            coloursOf[i] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.opacity};
        } else if (!colours.empty() && std::size_t(c.position) < colours.size()) {
            coloursOf[i] = colours[std::size_t(c.position)];
        } else {
            coloursOf[i] = {1.0f, 1.0f, 1.0f, 1.0f};
        }
    }
    Vec3 flat = (positionsOf[1] - positionsOf[0]).cross(positionsOf[2] - positionsOf[0]).normalised();
    Vec3 normalsOf[3] = {flat, flat, flat};
    if (!flatNormals) {
        // The file's own normals, where every corner names one in range.
        bool all = true;
        for (const OBJCorner& c : face.corners) all = all && c.normal >= 0 && std::size_t(c.normal) < normals.size();
        if (all) {
            for (int i = 0; i < 3; ++i) normalsOf[i] = normals[std::size_t(face.corners[std::size_t(i)].normal)];
        }
    }
    GBTriangle3 triangle(positionsOf, normalsOf, coloursOf);
    std::uint64_t index = geometry.getVertexCount();
    geometry.setVertexCount(index + 3);
    triangle.writeTo(geometry, index);
    return true;
}

void OBJObject::addFaceToGeometry(const OBJFace& face, GeometryBase& geometry) const {
    std::string error;
    if (!tryAddFaceToGeometry(face, geometry, error)) {
        if (face.corners.size() != 3) fatalError("Triangulate meshes.");
        fatalError("%s (face of line %d)", error.c_str(), int(face.line));
    }
}

// ---- OBJFile ----

std::string OBJFile::folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::shared_ptr<OBJFile> OBJFile::load(const std::string& path) {
    std::shared_ptr<FileReader> reader = openFile(path);
    if (!reader || !reader->isOpen()) return {};
    auto file = std::make_shared<OBJFile>();
    file->path = path;
    file->flatNormals = true;
    file->parse(*reader);
    return file;
}

bool OBJFile::parse(FileReader& reader) {
    ParseError error;
    LibraryLoader loader = [](const std::string& libraryPath, ParseError& e) {
        std::shared_ptr<MTLFile> library = MTLFile::load(libraryPath);
        if (!library) e.message = "Could not read MTL file: " + libraryPath;
        return library;
    };
    if (!parseText(readAll(reader), loader, error)) {
        fatalError("%s in %s line %d", error.message.c_str(), path.c_str(), int(error.line));
    }
    return true;
}

bool OBJFile::parseText(std::string_view text, const LibraryLoader& loadLibrary, ParseError& error) {
    std::shared_ptr<OBJObject> current;
    std::int32_t materialIndex = -1;
    bool ok = true;

    forEachLine(text, [&](std::int32_t number, const std::string& line) {
        if (line.empty() || line[0] == '#') return true;
        std::vector<std::string> t = splitString(line, ' ');
        if (t.empty()) return true;
        const std::string& key = t[0];
        if (key == "v" || key == "vt" || key == "vn" || key == "f") {
            if (!current) return true;
            if (key == "v") {
                if (t.size() < 4) return ok = fail(error, number, "OBJFile: a \"v\" line needs three numbers");
                current->positions.push_back({toFloat(t[1]), toFloat(t[2]), toFloat(t[3])});
                if (t.size() == 8) current->colours.push_back({toFloat(t[5]), toFloat(t[6]), toFloat(t[7]), 1.0f});
                if (!current->colours.empty() && current->colours.size() != current->positions.size()) {
                    return ok = fail(error, number, "Invalid vertex format. Cannot mix coloured and uncoloured vertices");
                }
            } else if (key == "vt") {
                if (t.size() < 3) return ok = fail(error, number, "OBJFile: a \"vt\" line needs two numbers");
                current->textureCoordinates.push_back({toFloat(t[1]), toFloat(t[2])});
            } else if (key == "vn") {
                if (t.size() < 4) return ok = fail(error, number, "OBJFile: a \"vn\" line needs three numbers");
                current->normals.push_back({toFloat(t[1]), toFloat(t[2]), toFloat(t[3])});
            } else {
                error.line = number;
                if (!current->addFace(t, materialIndex, error)) return ok = false;
            }
            return true;
        }
        if (key == "o") {
            if (t.size() < 2) return ok = fail(error, number, "OBJFile: an \"o\" line needs a name");
            bool carry = false;
            MTLMaterial carried;
            if (materialIndex != -1 && current && materialIndex >= 0 &&
                std::size_t(materialIndex) < current->materials.size()) {
                carried = current->materials[std::size_t(materialIndex)];
                carry = true;
            }
            auto object = std::make_shared<OBJObject>();
            object->flatNormals = flatNormals;
            std::size_t same = std::count_if(objects.begin(), objects.end(), [&](const auto& o) { return o->name == t[1]; });
            object->name = same == 0 ? t[1] : t[1] + "_" + std::to_string(same);
            objects.push_back(object);
            current = object;
            if (carry) {
                current->materials.push_back(carried);
                materialIndex = 0;
            }
            return true;
        }
        if (key == "mtllib") {
            if (t.size() < 2) return ok = fail(error, number, "OBJFile: a \"mtllib\" line needs a file name");
            if (materialLibrary) return ok = fail(error, number, "OBJFile: Multiple Material libraries is unhandled");
            std::string libraryPath = joinPath(folderOf(path), t[1]);
            ParseError libraryError;
            materialLibrary = loadLibrary ? loadLibrary(libraryPath, libraryError) : nullptr;
            if (!materialLibrary) {
                if (libraryError.message.empty()) return ok = fail(error, number, "Could not read MTL file: " + logExcerpt(libraryPath));
                if (libraryError.line > 0) {
                    // A fault inside the library: say where in the library.
                    libraryError.message += " in " + logExcerpt(libraryPath) + " line " + std::to_string(libraryError.line);
                }
                return ok = fail(error, number, libraryError.message);
            }
            return true;
        }
        if (key == "usemtl") {
            if (!current || !materialLibrary) return true;
            if (t.size() < 2) return ok = fail(error, number, "OBJFile: a \"usemtl\" line needs a name");
            const auto& library = materialLibrary->materials;
            auto found = std::find_if(library.begin(), library.end(), [&](const MTLMaterial& m) { return m.name == t[1]; });
            if (found == library.end()) return ok = fail(error, number, "OBJFile: usemtl for unknown material: " + logExcerpt(t[1]));
            auto& table = current->materials;
            auto own = std::find_if(table.begin(), table.end(), [&](const MTLMaterial& m) { return m.name == t[1]; });
            if (own != table.end()) {
                materialIndex = std::int32_t(own - table.begin());
            } else {
                table.push_back(*found);
                materialIndex = std::int32_t(table.size() - 1);
            }
            return true;
        }
        return true; // "vp", "g", "s" and every other key
    });
    if (!ok) return false;

    // Rebase every object's indices to count from 0 within its own lists,
    // then make sure each face stays inside them.
    for (const auto& object : objects) {
        if (object->faces.empty()) continue;
        std::int64_t minimum[3] = {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::max()};
        for (const OBJFace& f : object->faces) {
            for (const OBJCorner& c : f.corners) {
                minimum[0] = std::min<std::int64_t>(minimum[0], c.position);
                minimum[1] = std::min<std::int64_t>(minimum[1], c.textureCoordinate);
                minimum[2] = std::min<std::int64_t>(minimum[2], c.normal);
            }
        }
        for (OBJFace& f : object->faces) {
            for (OBJCorner& c : f.corners) {
                // Positions are what geometry reads, so they must land inside
                // the object's list. Texture and normal indices are kept as
                // rebased and checked where they are read.
                const std::int64_t file = c.position;
                const std::int64_t rebased = file - minimum[0];
                if (std::uint64_t(rebased) >= object->positions.size()) {
                    return fail(error, f.line,
                                "OBJFile: face index " + std::to_string(file) + " is outside the " +
                                    std::to_string(object->positions.size()) + " positions of object \"" + logExcerpt(object->name) + "\"");
                }
                c.position = std::int32_t(rebased);
                c.textureCoordinate = std::int32_t(std::int64_t(c.textureCoordinate) - minimum[1]);
                c.normal = std::int32_t(std::int64_t(c.normal) - minimum[2]);
            }
        }
    }
    return true;
}

} // namespace VQ
