// The shape widget: its command language, frames, paths (straight, arc and
// Bezier segments) and the one geometry built from all its shapes.
#include "engine/ui/UIShape.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Geometry.h"
#include "engine/graphics/GeometryBuffer.h"
#include "engine/graphics/GeometryBuilders.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Triangulation.h"
#include "engine/ui/ElementLock.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace VQ {

namespace {

constexpr double pi = 3.14159265358979323846;

// The shapes' own colours are vertex colours, which the plain colour shader
// ignores; this one multiplies them by the element's colour.
std::shared_ptr<Shader> colourShader()
{
    Game* game = currentGame();
    return game ? game->getShader("vq.ui.colour_geo2") : nullptr;
}

// Strips spaces, tabs, CR and LF at both ends. An empty or all-blank text gives the empty string,
// and "  5 \n" gives "5".
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Each piece is trimmed. getline yields no piece after a trailing separator and none for an empty
// text, so "a:b:" gives {"a","b"}, "" gives {} and "a::b" keeps an empty middle piece.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, separator))
        out.push_back(trim(piece));
    return out;
}

// Reads a leading number and ignores the rest, so "12px" gives 12. Text that does not start with a
// number, including "", leaves 0 because a failed extraction stores zero.
float toFloat(const std::string& text)
{
    std::istringstream in(text);
    float v = 0.0f;
    in >> v;
    return v;
}

// A keyword of one of the shape language's tables; an unknown one stops the
// layout with the keyword, the attribute and the element named.
std::int32_t lookUp(const std::string& word, std::initializer_list<const char*> table, const char* attribute,
    const std::string& elementTag)
{
    // The result is the keyword's position in the table. The order of each table therefore fixes
    // the numbers stored in Fill::kind, Command::form and Shape::outlineKind. Matching is exact
    // and case-sensitive.
    std::int32_t i = 0;
    for (const char* entry : table) {
        if (word == entry)
            return i;
        ++i;
    }
    fatalError("UIShape %s: unknown %s keyword \"%s\".", logExcerpt(elementTag).c_str(), attribute, logExcerpt(word).c_str());
}

// "name|value" pieces.
void nameValue(const std::string& piece, std::string& name, std::string& value, const std::string& elementTag)
{
    // Splits at the first bar only, so "Size|3|4" gives the name "Size" and the value "3|4".
    const auto bar = piece.find('|');
    if (bar == std::string::npos)
        fatalError("UIShape %s: parameter \"%s\" has no value (name|value).", logExcerpt(elementTag).c_str(),
            logExcerpt(piece).c_str());
    name = trim(piece.substr(0, bar));
    value = trim(piece.substr(bar + 1));
}

// A missing key keeps the default Self with value 1, so that side of the frame follows the
// element's size. "Fixed:40" gives kind 0 with 40, and "Self:" splits into one piece and is
// rejected.
UIShape::Fill readFill(const XMLNode& node, const char* key, const std::string& elementTag)
{
    UIShape::Fill fill;
    const std::string* text = node.findAttribute(key);
    if (!text)
        return fill;
    const std::vector<std::string> parts = split(*text, ':');
    if (parts.size() != 2 || parts[1].empty())
        fatalError("UIShape %s: %s \"%s\" must be a kind and a number (Self:1).", logExcerpt(elementTag).c_str(), key,
            logExcerpt(*text).c_str());
    fill.kind = lookUp(parts[0], {"Fixed", "Self", "Other"}, key, elementTag);
    fill.value = toFloat(parts[1]);
    return fill;
}

// "0.5,-10" gives an x of half the frame width and a y 10 units back from the frame's far edge.
UIShape::Point readPoint(const std::string& text, const char* what, const std::string& elementTag)
{
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty())
        fatalError("UIShape %s: %s \"%s\" must be two values x,y.", logExcerpt(elementTag).c_str(), what,
            logExcerpt(text).c_str());
    return UIShape::Point{UIShape::parsePointPart(parts[0], true), UIShape::parsePointPart(parts[1], false)};
}

// Only a fraction is scaled, by the frame width or height chosen by its axis flag. A plain number
// is a distance in frame units. For example, 0.25 in a 200-wide frame gives 50.
float evaluate(const UIShape::PointPart& part, Vec2 frame)
{
    float v = part.value;
    if (part.flags & UIShape::PointPart::fraction)
        v *= (part.flags & UIShape::PointPart::ofWidth) ? frame.x : frame.y;
    return v;
}

// A far-edge part counts back from the frame's width or height, so "-10" in a 200-wide frame gives
// x = 190.
Vec2 framePoint(const UIShape::Point& p, Vec2 frame)
{
    const float vx = evaluate(p.x, frame);
    const float vy = evaluate(p.y, frame);
    return Vec2{(p.x.flags & UIShape::PointPart::fromFarEdge) ? frame.x - vx : vx,
        (p.y.flags & UIShape::PointPart::fromFarEdge) ? frame.y - vy : vy};
}

// Bezier controls are offsets from an end point rather than frame positions. A far-edge flag
// subtracts and its absence adds. With frame width 100 and base x 30, "-0.5" gives -20.
Vec2 controlPoint(const UIShape::Point& p, Vec2 frame, Vec2 base)
{
    const float vx = evaluate(p.x, frame);
    const float vy = evaluate(p.y, frame);
    return Vec2{(p.x.flags & UIShape::PointPart::fromFarEdge) ? base.x - vx : base.x + vx,
        (p.y.flags & UIShape::PointPart::fromFarEdge) ? base.y - vy : base.y + vy};
}

float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Wraps atan2's result into [0, 2π), so the sweep in pathOf can treat angles as increasing
// counter-clockwise from a start angle.
float angleOf(Vec2 v)
{
    double a = std::atan2(v.y, v.x);
    if (a < 0.0)
        a += 2.0 * pi;
    return static_cast<float>(a);
}

} // namespace

UIShape::UIShape() { setShader(colourShader()); }

UIShape::~UIShape() = default;

UIShape::PointPart UIShape::parsePointPart(const std::string& rawText, bool isX)
{
    PointPart part;
    std::string text = trim(rawText);
    std::uint32_t axis = isX ? PointPart::ofWidth : PointPart::ofHeight;
    // A trailing X or Y overrides the default axis, so "0.5Y" on an x coordinate scales by the
    // frame height.
    if (!text.empty() && (text.back() == 'X' || text.back() == 'x')) {
        axis = PointPart::ofWidth;
        text.pop_back();
    } else if (!text.empty() && (text.back() == 'Y' || text.back() == 'y')) {
        axis = PointPart::ofHeight;
        text.pop_back();
    }
    part.flags = axis;
    // The sign only sets the far-edge flag. The stored value is always the absolute value.
    if (!text.empty() && text.front() == '-')
        part.flags |= PointPart::fromFarEdge;
    // A dot alone marks a fraction, so "1." is the whole width or height while "1" is one unit. A
    // value without a dot is floored to a whole number.
    const bool isFraction = text.find('.') != std::string::npos;
    if (isFraction)
        part.flags |= PointPart::fraction;
    float v = std::fabs(toFloat(text));
    if (!isFraction)
        v = std::floor(v);
    part.value = v;
    return part;
}

// A Fixed side takes its value and a Self side takes the element's size times the value. An Other
// side takes the other side of the frame times the value, so that other side is computed first. On
// a 200×100 element, xFill Other:2 with yFill Self:0.5 gives fh = 50 and fw = 100.
Vec2 UIShape::frameOf(const Shape& shape, Vec2 s)
{
    float fw = 0.0f;
    float fh = 0.0f;
    auto fromSelf = [](const Fill& f, float own) { return f.kind == 0 ? f.value : own * f.value; };
    if (shape.xFill.kind == 2) {
        fh = fromSelf(shape.yFill, s.y);
        fw = fh * shape.xFill.value;
    } else {
        fw = fromSelf(shape.xFill, s.x);
        fh = shape.yFill.kind == 2 ? fw * shape.yFill.value : fromSelf(shape.yFill, s.y);
    }
    // Orient swaps the frame's sides when the element is taller than it is wide. A 100×50 frame on
    // a 60×120 element becomes 50×100.
    if (shape.orient && s.y > s.x)
        std::swap(fw, fh);
    return Vec2{fw, fh};
}

std::vector<Vec2> UIShape::pathOf(const Shape& shape, Vec2 frame)
{
    const std::string elementTag = getTag();
    // All points are placed first, because a segment needs the next point and an arc's default
    // tangents also need the points before and after.
    std::vector<Vec2> points;
    for (const Command& c : shape.commands)
        points.push_back(framePoint(c.move, frame));
    const std::size_t n = points.size();
    std::vector<Vec2> path;
    // Segment i runs from point i to point i+1, wrapping to the first point. The path receives
    // point i and then only the segment's inner points, so no point is pushed twice. A Straight
    // command adds nothing more.
    for (std::size_t i = 0; i < n; ++i) {
        path.push_back(points[i]);
        // An open shape stops at its last point. In a closed shape, the last command's form shapes
        // the segment back to the first point.
        if (shape.open && i + 1 == n)
            break;
        const Command& c = shape.commands[i];
        const Vec2 p0 = points[i];
        const Vec2 p1 = points[(i + 1) % n];
        if (c.form == 2) {
            // The start control is taken relative to p0 and the end control relative to p1. The
            // curve's inner points are appended at the command's resolution.
            flattenBezier(path, p0, controlPoint(c.startControl, frame, p0), controlPoint(c.endControl, frame, p1), p1,
                c.resolution);
        } else if (c.form == 1) {
            const Vec2 before = points[(i + n - 1) % n];
            const Vec2 after = points[(i + 2) % n];
            // Without explicit angles, the start tangent points from the previous point into p0,
            // and the end tangent points from p1 toward the following point.
            const Vec2 t0 = c.hasStart ? Vec2{std::cos(c.startAngle), std::sin(c.startAngle)} : p0 - before;
            const Vec2 t1 = c.hasEnd ? Vec2{std::cos(c.endAngle), std::sin(c.endAngle)} : after - p1;
            Vec2 centre = c.centre;
            // The centre is where each end's normal line crosses the chord's perpendicular
            // bisector. With p0 (0,0), p1 (10,0) and start tangent (0,-1): the normal is (1,0),
            // the bisector through (5,0) is met at s = 5, and the centre is (5,0).
            if (!c.hasCentre) {
                const Vec2 mid = (p0 + p1) * 0.5f;
                const Vec2 chord = p1 - p0;
                const Vec2 bisector{-chord.y, chord.x};
                auto candidate = [&](Vec2 from, Vec2 tangent) {
                    const Vec2 normal{-tangent.y, tangent.x};
                    const float d = cross(normal, bisector);
                    // A normal along the bisector meets it nowhere (or
                    // everywhere): no arc is defined.
                    if (d == 0.0f || !std::isfinite(d))
                        fatalError("UIShape %s: arc at command %zu has parallel tangent normals.", elementTag.c_str(),
                            i);
                    const float s = cross(mid - from, bisector) / d;
                    return s < 0.0f ? Vec2{0.0f, 0.0f} : from + normal * s;
                };
                Vec2 c0 = candidate(p0, t0);
                Vec2 c1 = candidate(p1, t1);
                // The two candidate centres are merged at their midpoint when they lie less than
                // one unit apart.
                if (length(c0 - c1) < 1.0f) {
                    c0 = (c0 + c1) * 0.5f;
                    c1 = c0;
                }
                if (!(c0.x == c1.x && c0.y == c1.y))
                    fatalError("UIShape: oblong arcs not implemented.");
                centre = c0;
            }
            const float r = length(p0 - centre);
            const float a0 = angleOf(p0 - centre);
            const float a1 = angleOf(p1 - centre);
            // The sweep always runs counter-clockwise from a0 to a1, and equal angles give a full
            // turn. For centre (5,0), p0 (0,0) and p1 (10,0): a0 = π and a1 = 0, so the sweep is
            // π.
            const float sweep = a1 > a0 ? a1 - a0 : a1 + static_cast<float>(2.0 * pi) - a0;
            std::int64_t segments = 0;
            // Count is truncated, so 2.7 gives 2. The negated tests also reject NaN.
            if (c.segmentMode == 0) {
                if (!(c.segmentValue >= 1.0f))
                    fatalError("UIShape %s: arc at command %zu has a segment count below 1.", elementTag.c_str(), i);
                segments = static_cast<std::int64_t>(c.segmentValue);
            } else {
                if (!(c.segmentValue > 0.0f))
                    fatalError("UIShape %s: arc at command %zu has a segment size of 0 or less.", elementTag.c_str(),
                        i);
                // Size divides the arc length by the segment size and rounds up. With radius 5,
                // sweep π and the default size 5, this gives ceil(3.14) = 4 segments.
                segments = static_cast<std::int64_t>(std::ceil(r * sweep / c.segmentValue));
            }
            // Past this the arc is finer than any display shows.
            segments = std::min<std::int64_t>(segments, 1 << 16);
            // k stops short of segments because the endpoints come from the point list. Four
            // segments add three inner points, and one segment leaves a straight chord.
            for (std::int64_t k = 1; k < segments; ++k) {
                const float a = a0 + static_cast<float>(k) * sweep / static_cast<float>(segments);
                path.push_back(centre + Vec2{std::cos(a), std::sin(a)} * r);
            }
        }
    }
    return path;
}

void UIShape::configure(const XMLNode& node)
{
    // The base attributes are read before this element's lock is taken.
    UIElement::configure(node);
    ElementLock lock(*this);
    const std::string elementTag = getTag();
    colour = node.getColourAttribute("Colour", Colour{1.0f, 1.0f, 1.0f, 1.0f});
    // Everything is rebuilt from the node, and size independence is recomputed over the new
    // shapes.
    shapes.clear();
    sizeIndependent = true;
    for (const auto& shapeNode : node.getChildren("Shape")) {
        Shape shape;
        shape.colour = shapeNode->getColourAttribute("Colour", Colour{0.0f, 0.0f, 0.0f, 1.0f});
        // Open and Orient count by presence alone; their value is not read.
        shape.open = shapeNode->findAttribute("Open") != nullptr;
        shape.orient = shapeNode->findAttribute("Orient") != nullptr;
        // Written as "Kind:Width|2:Corner|1:End|0". Corner and End are truncated to whole numbers,
        // and unknown names are skipped.
        if (const std::string* outline = shapeNode->findAttribute("Outline")) {
            const std::vector<std::string> parts = split(*outline, ':');
            shape.outlineKind = lookUp(parts.empty() ? "" : parts[0], {"None", "Fixed", "XRatio", "YRatio"},
                "Outline", elementTag);
            for (std::size_t k = 1; k < parts.size(); ++k) {
                std::string name, value;
                nameValue(parts[k], name, value, elementTag);
                if (name == "Width")
                    shape.outlineWidth = toFloat(value);
                else if (name == "Corner")
                    shape.corner = static_cast<std::int32_t>(toFloat(value));
                else if (name == "End")
                    shape.end = static_cast<std::int32_t>(toFloat(value));
            }
        }
        shape.xFill = readFill(*shapeNode, "XFill", elementTag);
        shape.yFill = readFill(*shapeNode, "YFill", elementTag);
        if (shape.xFill.kind == 2 && shape.yFill.kind == 2)
            fatalError("ShapeCommands: Both fills can't be Other type.");
        for (const auto& commandNode : shapeNode->getChildren("Command")) {
            Command c;
            c.move = readPoint(commandNode->getStringAttribute("Move"), "Move", elementTag);
            // Written as "Arc:Count|8;Start|90". The keyword comes before the colon and name|value
            // pairs separated by semicolons come after. An empty Form is Straight, and pairs that
            // do not belong to the chosen form are ignored.
            const std::string form = commandNode->getStringAttribute("Form");
            const auto colon = form.find(':');
            c.form = form.empty() ? 0
                                  : lookUp(trim(form.substr(0, colon)), {"Straight", "Arc", "Bezier"}, "Form",
                                        elementTag);
            if (colon != std::string::npos) {
                for (const std::string& piece : split(form.substr(colon + 1), ';')) {
                    if (piece.empty())
                        continue;
                    std::string name, value;
                    nameValue(piece, name, value, elementTag);
                    if (c.form == 1) {
                        if (name == "Count") {
                            c.segmentMode = 0;
                            c.segmentValue = toFloat(value);
                        } else if (name == "Size") {
                            c.segmentMode = 1;
                            c.segmentValue = toFloat(value);
                        } else if (name == "Start") {
                            c.hasStart = true;
                            // Angles are written in degrees and stored in radians.
                            c.startAngle = static_cast<float>(toFloat(value) * pi / 180.0);
                        } else if (name == "End") {
                            c.hasEnd = true;
                            c.endAngle = static_cast<float>(toFloat(value) * pi / 180.0);
                        } else if (name == "Centre") {
                            const std::vector<std::string> xy = split(value, ',');
                            c.hasCentre = true;
                            // The centre is plain frame coordinates, not point syntax. A missing
                            // part reads as 0.
                            c.centre = Vec2{toFloat(xy.empty() ? "" : xy[0]), toFloat(xy.size() > 1 ? xy[1] : "")};
                        }
                    } else if (c.form == 2) {
                        if (name == "Res")
                            c.resolution = toFloat(value);
                        else if (name == "Start")
                            c.startControl = readPoint(value, "Bezier Start", elementTag);
                        else if (name == "End")
                            c.endControl = readPoint(value, "Bezier End", elementTag);
                    }
                }
            }
            shape.commands.push_back(c);
        }
        // A shape depends on the element size only when it has commands and at least one non-Fixed
        // fill. The element skips rebuilding on resize only if no shape depends on its size.
        const bool fixedFrame = shape.commands.empty() || (shape.xFill.kind == 0 && shape.yFill.kind == 0);
        sizeIndependent = sizeIndependent && fixedFrame;
        shapes.push_back(std::move(shape));
    }
    // NoGeoScale counts by presence.
    geometryScaleEnabled = node.findAttribute("NoGeoScale") == nullptr;
    // Must precede updateGeometryScale, which reads the bounds this step computes.
    updateShape();
    updateGeometryScale();
}

void UIShape::updateShape()
{
    ElementLock lock(*this);
    if (shapes.empty())
        return;
    const Vec2 s = getSize();
    // A size-dependent shape set at a zero, negative or NaN size drops its geometry rather than
    // building a degenerate one.
    if (!sizeIndependent && (!(s.x > 0.0f) || !(s.y > 0.0f))) {
        buffer.reset();
        bounds = Rect2d{0.0f, 0.0f, 0.0f, 0.0f};
        vertexCount = 0;
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    // Starts as an inverted infinite rectangle so the first mesh sets the bounds. If every shape
    // lacks commands, the bounds stay infinite and updateGeometryScale gives a zero scale.
    Rect2d grown{inf, inf, -inf, -inf};
    std::vector<std::unique_ptr<GBMesh2>> meshes;
    std::uint64_t total = 0;
    for (const Shape& shape : shapes) {
        if (shape.commands.empty())
            continue;
        const Vec2 frame = frameOf(shape, s);
        const std::vector<Vec2> path = pathOf(shape, frame);
        std::unique_ptr<GBMesh2> mesh;
        if (shape.outlineKind == 0) {
            mesh = std::make_unique<GBPolygon>(path);
        } else {
            // XRatio and YRatio widths are fractions of the frame, so 0.05 in a 200-wide frame
            // strokes 10 units.
            float width = shape.outlineWidth;
            if (shape.outlineKind == 2)
                width *= frame.x;
            else if (shape.outlineKind == 3)
                width *= frame.y;
            mesh = std::make_unique<GBPolygonOutline>(path, width, shape.corner, !shape.open, shape.end);
        }
        mesh->setColour(shape.colour);
        mesh->expandBounds(grown);
        total += mesh->getVertexCount();
        meshes.push_back(std::move(mesh));
    }
    // The meshes are built first, so the geometry can be sized once with the total vertex count
    // before each mesh writes into it.
    auto geometry = std::make_shared<Geometry<GeometryVertex_P2C>>();
    geometry->setVertexCount(total);
    std::uint64_t index = 0;
    for (const auto& mesh : meshes)
        mesh->writeTo(*geometry, index);
    bounds = grown;
    vertexCount = total;
    // The new buffer is filled completely before it replaces the old one.
    auto fresh = std::make_shared<GeometryBuffer>();
    fresh->setGeometry(geometry);
    buffer = std::move(fresh);
}

void UIShape::updateGeometryScale()
{
    ElementLock lock(*this);
    // The built geometry's extent is stretched to the element size. Bounds of 100×50 in a 200×100
    // element give a scale of (2, 2).
    const float w = bounds.x1 - bounds.x0;
    const float h = bounds.y1 - bounds.y0;
    const Vec2 s = getSize();
    // A zero or non-finite extent, or a zero element size, collapses the geometry to zero width
    // and height, so nothing shows.
    if (w != 0.0f && h != 0.0f && s.x != 0.0f && s.y != 0.0f && std::isfinite(w) && std::isfinite(h))
        geometryScale = geometryScaleEnabled ? Mat4::scaling(Vec3{s.x / w, s.y / h, 1.0f}) : Mat4::identity();
    else
        geometryScale = Mat4::scaling(Vec3{0.0f, 0.0f, 1.0f});
}

void UIShape::setSize(Vec2 newSize)
{
    // The base size is set first so that updateShape reads the new size.
    UIElement::setSize(newSize);
    {
        ElementLock lock(*this);
        if (!sizeIndependent)
            updateShape();
    }
    // Runs on every resize, outside the block, because it takes the lock itself.
    updateGeometryScale();
}

void UIShape::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    if (!buffer || !shader)
        return;
    Shader::bind(shader);
    shader->setMat4(UniformRole::Projection, projection);
    shader->setMat4(UniformRole::World, world * geometryScale);
    // The draw alpha multiplies the element colour's alpha, which in turn multiplies each shape's
    // vertex colours.
    const Colour c{colour.r, colour.g, colour.b, colour.a * alpha};
    // Uses the "colour" uniform when the shader has one, and otherwise "colour_filter".
    const std::int32_t colourAt = shader->getUniformLocation("colour");
    shader->setColour(colourAt >= 0 ? colourAt : shader->getUniformLocation("colour_filter"), c);
    buffer->draw(shader);
}

std::vector<UIShape::Shape> UIShape::getShapes()
{
    // Returns a copy taken under the lock.
    ElementLock lock(*this);
    return shapes;
}

bool UIShape::isSizeIndependent()
{
    ElementLock lock(*this);
    return sizeIndependent;
}

Rect2d UIShape::getBounds()
{
    ElementLock lock(*this);
    return bounds;
}

Mat4 UIShape::getGeometryScale()
{
    ElementLock lock(*this);
    return geometryScale;
}

std::uint64_t UIShape::getVertexCount()
{
    ElementLock lock(*this);
    return vertexCount;
}

} // namespace VQ
