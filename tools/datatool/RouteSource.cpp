// Story routes written with the file's own keys (see SourceCompilers.h):
//
//   story_route {
//     id = "intro_1"                      key = value
//     "cam intro" { x = 0 y = 1 time = 1.5 }
//     lane { id = 1 cells = [(0, 2) (1, 2)] }
//     trigger { type = Tap cell = (2, 1) effects = [ { x = 2 y = 1 exit = "press" } ] }
//   }
//
// The schema below gives every key its block class, so a value can only be
// stored the way the route library reads it; unknown keys, values out of a
// class's range and missing required keys are errors.
#include "tools/datatool/SourceCompilers.h"

#include "engine/core/Log.h"
#include "tools/datatool/TextLexer.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

namespace DataTool {
namespace {

// Decides which block class a key is stored as and how its value is written: Container reads "key
// { ... }", the four list types read "key = [ ... ]", and every other type reads "key = value".
enum class Type { String, Int, Short, Byte, Bool, Float, Container, Cell, CellList, ByteList, StringList, ContainerList };
// Picks the word table that an integer key accepts besides plain numbers.
enum class Names { None, Pathing, TriggerType };

struct Schema;

// The schema tables fill these members by position, in the order key, type, required, repeated,
// sub, elementName, names, defaultValue. A default or a name table therefore needs every earlier
// slot spelled out, as the effect and trigger rows do.
struct Field {
    const char* key;
    Type type;
    bool required = false;
    // A repeated key may appear any number of times in one block, and each appearance becomes its
    // own child. Any other key is an error the second time it appears.
    bool repeated = false;
    const Schema* sub = nullptr;       // Container and ContainerList
    const char* elementName = nullptr; // the children of a list
    Names names = Names::None;
    const char* defaultValue = nullptr; // written when the key is left out
};

struct Schema {
    const char* name;
    std::vector<Field> fields;
    // Linear search with an exact match. Keys that contain spaces can only come from quoted key
    // tokens. Returns null for an unknown key, which parseEntries reports.
    const Field* find(const std::string& key) const {
        for (const auto& f : fields) {
            if (key == f.key)
                return &f;
        }
        return nullptr;
    }
};

// Each word is paired with the number that is stored for it. The size of a table also sets the
// numeric range that integer() accepts for that key, so adding a name widens the range.
const std::vector<std::pair<std::string, int>> pathingNames = {{"Direct", 0}, {"Lanes", 1}, {"Crowd", 2}};
const std::vector<std::pair<std::string, int>> triggerTypeNames = {
    {"Enter", 0}, {"Leave", 1}, {"Tap", 2}, {"AfterTurns", 3}, {"EveryTurns", 4}, {"Start", 5}, {"End", 6}};

// A schema's name is used only in error messages. The block written for a container takes its name
// from the field key instead.
const Schema camIntroSchema{"cam intro",
                            {{"x", Type::Short, true}, {"y", Type::Short, true}, {"time", Type::Float, true}}};
const Schema lightSchema{"light",
                         {{"x", Type::Float, true},
                          {"y", Type::Float, true},
                          {"z", Type::Float, true},
                          {"r", Type::Float, true},
                          {"g", Type::Float, true},
                          {"b", Type::Float, true}}};
// Each element of "cells" becomes a container named "cell" that holds a Short "x" and a Short "y".
const Schema laneSchema{"lane", {{"id", Type::Byte, true}, {"cells", Type::CellList, true, false, nullptr, "cell"}}};
// "pathing" takes Direct, Lanes or Crowd, or the number 0 to 2. "lanes" and "initial" have no
// default, so leaving them out writes no child at all.
const Schema waypointSchema{"waypoint",
                            {{"id", Type::String, true},
                             {"x", Type::Short, true},
                             {"y", Type::Short, true},
                             {"exit", Type::Bool, true},
                             {"wait turns", Type::Short, true},
                             {"wait rot", Type::Byte, true},
                             {"pathing", Type::Byte, true, false, nullptr, nullptr, Names::Pathing},
                             {"lanes", Type::ByteList, false, false, nullptr, "lane"},
                             {"initial", Type::Bool}}};
const Schema spawnerSchema{"spawner",
                           {{"id", Type::String, true},
                            {"piece id", Type::String, true},
                            {"state id", Type::String, true},
                            {"x", Type::Short, true},
                            {"y", Type::Short, true},
                            {"rot", Type::Byte, true},
                            {"collectable", Type::Bool, true},
                            {"start", Type::Short, true},
                            {"count", Type::Short, true},
                            {"player id", Type::Byte, true},
                            {"cycle", Type::String, true},
                            {"waypoints", Type::StringList, true, false, nullptr, "waypoint"}}};
const Schema ambientSchema{"ambient",
                           {{"id", Type::String, true},
                            {"sound id", Type::String, true},
                            {"initial", Type::Float, true},
                            {"replay", Type::Float, true},
                            {"range", Type::Float, true},
                            {"cells", Type::CellList, true, false, nullptr, "cell"},
                            {"play nearest", Type::Bool, true}}};
// x, y, energy and the four flags get defaults when left out, so every effect block carries them.
// The other keys appear only when given. "waypoint" also needs "waypoint wait", which parseEntries
// checks after the closing brace.
const Schema effectSchema{"effect",
                          {{"sound id", Type::String},
                           {"x", Type::Short, true, false, nullptr, nullptr, Names::None, "0"},
                           {"y", Type::Short, true, false, nullptr, nullptr, Names::None, "0"},
                           {"exit", Type::String},
                           {"waypoint", Type::String},
                           {"waypoint wait", Type::Bool},
                           {"energy", Type::Short, true, false, nullptr, nullptr, Names::None, "0"},
                           {"unlock shoves", Type::Bool, true, false, nullptr, nullptr, Names::None, "false"},
                           {"unlock slips", Type::Bool, true, false, nullptr, nullptr, Names::None, "false"},
                           {"unlock run", Type::Bool, true, false, nullptr, nullptr, Names::None, "false"},
                           {"cancel triggers", Type::Bool, true, false, nullptr, nullptr, Names::None, "false"},
                           {"msgId", Type::String},
                           {"item", Type::String},
                           {"onetime event", Type::String},
                           {"screen id", Type::String},
                           {"screen data", Type::String}}};
// "type" takes one of the seven trigger names or 0 to 6. Each element of the required "effects"
// list is an "effect" container read with effectSchema.
const Schema triggerSchema{"trigger",
                           {{"id", Type::String},
                            {"cell", Type::Cell},
                            {"type", Type::Byte, true, false, nullptr, nullptr, Names::TriggerType},
                            {"player id", Type::Byte},
                            {"piece id", Type::String, true, false, nullptr, nullptr, Names::None, ""},
                            {"turns", Type::Short, true, false, nullptr, nullptr, Names::None, "0"},
                            {"initial", Type::Short, true, false, nullptr, nullptr, Names::None, "0"},
                            {"collected", Type::String},
                            {"effects", Type::ContainerList, true, false, &effectSchema, "effect"}}};
const Schema parSchema{"Par", {{"Turns", Type::Short}, {"Steps", Type::Short}, {"Points", Type::Short}}};
// The top-level keys of one route. "light" must appear exactly once and "Par" at most once. The
// repeated containers keep their source order among the other children.
const Schema storyRouteSchema{"story_route",
                              {{"id", Type::String, true},
                               {"nameId", Type::String, true},
                               {"descriptionId", Type::String, true},
                               {"route_layout_id", Type::String, true},
                               {"max_turns", Type::Int, true},
                               {"cam start x", Type::Short},
                               {"cam start y", Type::Short},
                               {"cam intro", Type::Container, false, true, &camIntroSchema},
                               {"light", Type::Container, true, false, &lightSchema},
                               {"human", Type::Byte, false, true},
                               {"item", Type::String, false, true},
                               {"lane", Type::Container, false, true, &laneSchema},
                               {"waypoint", Type::Container, false, true, &waypointSchema},
                               {"spawner", Type::Container, false, true, &spawnerSchema},
                               {"ambient", Type::Container, false, true, &ambientSchema},
                               {"trigger", Type::Container, false, true, &triggerSchema},
                               {"Par", Type::Container, false, false, &parSchema}}};

// Parsing is recursive descent: compile reads each route, parseEntries reads a block's keys, and
// parseValue reads one value, calling back into parseEntries for nested blocks. Every error throws
// SourceError through lex.fail, so a failed compile returns no tree at all.
class RouteCompiler {
public:
    RouteCompiler(const std::string& text, const std::string& source) : lex(text, source) {}

    // Each top-level "story_route { ... }" becomes one child of the "story_routes" root, in source
    // order.
    VQ::FileBlockFile compile() {
        auto root = std::make_shared<VQ::ContainerBlock>("story_routes");
        // Maps a route id to the line of its "story_route" word, so a duplicate can name the
        // earlier line.
        std::map<std::string, int> ids;
        while (!lex.atEnd()) {
            const Token head = lex.next();
            if (head.kind != Token::Kind::Word || head.text != "story_route")
                lex.fail(head, "expected 'story_route {'");
            lex.expect("{");
            auto entry = std::make_shared<VQ::ContainerBlock>("story_route");
            parseEntries(storyRouteSchema, *entry);
            // Only the route's direct children are scanned. Ids inside waypoints, spawners or
            // triggers therefore never clash with route ids. "id" is required and not repeated, so
            // exactly one child matches.
            for (const auto& child : entry->children) {
                auto* id = dynamic_cast<VQ::StringBlock*>(child.get());
                if (id && id->name == "id") {
                    if (ids.count(id->value))
                        lex.fail(head, "story route '" + VQ::logExcerpt(id->value) + "' is already defined on line " +
                                           std::to_string(ids[id->value]));
                    ids[id->value] = head.line;
                }
            }
            root->children.push_back(entry);
        }
        VQ::FileBlockFile file;
        file.root = root;
        return file;
    }

private:
    // Reads "key = value" and "key { ... }" up to the closing '}'.
    void parseEntries(const Schema& schema, VQ::ContainerBlock& out) {
        // Counts how often each key appears. The final loop uses these counts to add defaults and
        // find missing keys.
        std::map<std::string, int> given;
        for (;;) {
            // At the end of the text, peek() is the End token, so the error names the last line.
            if (lex.atEnd())
                lex.fail(lex.peek(), std::string("'") + schema.name + "' is not closed with '}'");
            if (lex.peekIs("}"))
                break;
            // Keys may be bare words or quoted strings. A key with spaces, such as "cam intro",
            // must be quoted to come out as one token.
            const Token key = lex.next();
            if (key.kind != Token::Kind::Word && key.kind != Token::Kind::String)
                lex.fail(key, std::string("expected a key of '") + schema.name + "', found '" + VQ::logExcerpt(key.text) + "'");
            const Field* field = schema.find(key.text);
            if (!field)
                lex.fail(key, "unknown key \"" + VQ::logExcerpt(key.text) + "\" in '" + schema.name + "'");
            if (given.count(key.text) && !field->repeated)
                lex.fail(key, "key \"" + VQ::logExcerpt(key.text) + "\" is given twice");
            ++given[key.text];
            // Children are appended in the order they appear in the source.
            out.children.push_back(parseValue(*field, key));
        }
        // Consumes the '}' that peekIs found. Its line is where missing-key errors point.
        const Token close = lex.next();
        // Defaults are appended after all given keys, in schema order. A key that has a default is
        // always filled, so the required check only fires for keys without one.
        for (const auto& field : schema.fields) {
            if (given.count(field.key))
                continue;
            if (field.defaultValue)
                out.children.push_back(makeDefault(field));
            else if (field.required)
                lex.fail(close, std::string("'") + schema.name + "' lacks the key \"" + field.key + "\"");
        }
        // A rule that spans keys, checked only for effect blocks.
        if (&schema == &effectSchema && given.count("waypoint") && !given.count("waypoint wait"))
            lex.fail(close, "an effect with \"waypoint\" needs \"waypoint wait\"");
    }

    std::shared_ptr<VQ::FileBlock> makeDefault(const Field& field) {
        switch (field.type) {
        case Type::String: return std::make_shared<VQ::StringBlock>(field.key, field.defaultValue);
        case Type::Short:
            return std::make_shared<VQ::ShortBlock>(field.key, static_cast<std::int16_t>(std::atoi(field.defaultValue)));
        case Type::Bool: return std::make_shared<VQ::BoolBlock>(field.key, std::string(field.defaultValue) == "true");
        default: lex.fail(0, std::string("no default for key ") + field.key);
        }
    }

    // With a name table, a Word token is looked up by name, for example type = Tap gives 2. An
    // unknown word fails and lists every name gathered in `known`. A Number token falls through to
    // the numeric path below.
    long long integer(const Token& t, long long lo, long long hi, Names names = Names::None) {
        if (names != Names::None && t.kind == Token::Kind::Word) {
            const auto& table = names == Names::Pathing ? pathingNames : triggerTypeNames;
            std::string known;
            for (const auto& [name, value] : table) {
                if (name == t.text)
                    return value;
                known += " " + name;
            }
            lex.fail(t, "'" + VQ::logExcerpt(t.text) + "' is not one of:" + known);
        }
        if (t.kind != Token::Kind::Number)
            lex.fail(t, "expected a whole number, found '" + VQ::logExcerpt(t.text) + "'");
        errno = 0;
        char* end = nullptr;
        // The conversion is base 10 and must use up the whole token. "1.5" stops at '.' and "1e3"
        // stops at 'e', so both fail. errno catches values too large for long long.
        const long long v = std::strtoll(t.text.c_str(), &end, 10);
        if (errno != 0 || *end != '\0')
            lex.fail(t, "'" + VQ::logExcerpt(t.text) + "' is not a whole number");
        // For a key with a name table, the range is 0 to size - 1 and replaces the caller's
        // bounds. With seven trigger names that is 0 to 6, so "type = 7" is out of range.
        if (names == Names::Pathing)
            hi = static_cast<long long>(pathingNames.size()) - 1, lo = 0;
        if (names == Names::TriggerType)
            hi = static_cast<long long>(triggerTypeNames.size()) - 1, lo = 0;
        if (v < lo || v > hi)
            lex.fail(t, VQ::logExcerpt(t.text) + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        return v;
    }

    std::shared_ptr<VQ::FileBlock> shortBlock(const char* name, const Token& t) {
        // Accepts the full int16 range, so the cast cannot change the value.
        return std::make_shared<VQ::ShortBlock>(name, static_cast<std::int16_t>(integer(t, -32768, 32767)));
    }

    std::shared_ptr<VQ::FileBlock> byteBlock(const std::string& name, const Token& t, Names names = Names::None) {
        // Allows -128 to 127, or the table's range when `names` is set. The value is stored as the
        // unsigned byte with the same bits, so -1 is written as 255.
        const auto v = static_cast<std::int8_t>(integer(t, -128, 127, names));
        return std::make_shared<VQ::ByteBlock>(name, static_cast<std::uint8_t>(v));
    }

    // Only a quoted token is accepted, so a bare word fails even when it would read as text.
    std::string string(const Token& t) {
        if (t.kind != Token::Kind::String)
            lex.fail(t, "expected a quoted string, found '" + VQ::logExcerpt(t.text) + "'");
        return t.text;
    }

    // Reads "(x y)". Commas count as blanks, so "(0, 2)" reads the same way. Each coordinate
    // becomes a Short, which limits it to -32768 to 32767.
    std::shared_ptr<VQ::ContainerBlock> cell(const std::string& name) {
        lex.expect("(");
        auto block = std::make_shared<VQ::ContainerBlock>(name);
        block->children.push_back(shortBlock("x", lex.next()));
        block->children.push_back(shortBlock("y", lex.next()));
        lex.expect(")");
        return block;
    }

    // A Container value follows its key directly with '{' and has no '='. Every other type needs
    // '=' first.
    std::shared_ptr<VQ::FileBlock> parseValue(const Field& field, const Token& key) {
        if (field.type == Type::Container) {
            lex.expect("{");
            auto block = std::make_shared<VQ::ContainerBlock>(field.key);
            parseEntries(*field.sub, *block);
            return block;
        }
        lex.expect("=");
        switch (field.type) {
        case Type::String: return std::make_shared<VQ::StringBlock>(field.key, string(lex.next()));
        case Type::Int: {
            // Bounds the value to int32 so the cast keeps it unchanged.
            const auto v = integer(lex.next(), INT32_MIN, INT32_MAX);
            return std::make_shared<VQ::IntBlock>(field.key, static_cast<std::int32_t>(v));
        }
        case Type::Short: return shortBlock(field.key, lex.next());
        case Type::Byte: return byteBlock(field.key, lex.next(), field.names);
        case Type::Bool: {
            const Token t = lex.next();
            // Only the bare words true and false are accepted. Quoted "true" and the digits 0 or 1
            // fail.
            if (t.kind != Token::Kind::Word || (t.text != "true" && t.text != "false"))
                lex.fail(t, "expected true or false, found '" + VQ::logExcerpt(t.text) + "'");
            return std::make_shared<VQ::BoolBlock>(field.key, t.text == "true");
        }
        case Type::Float: {
            const Token t = lex.next();
            char* end = nullptr;
            // strtod runs only on Number tokens, and the whole token must be consumed. "1.5x"
            // fails, and so does a word.
            const double v = t.kind == Token::Kind::Number ? std::strtod(t.text.c_str(), &end) : 0.0;
            if (t.kind != Token::Kind::Number || *end != '\0')
                lex.fail(t, "expected a number, found '" + VQ::logExcerpt(t.text) + "'");
            return std::make_shared<VQ::FloatBlock>(field.key, static_cast<float>(v));
        }
        case Type::Cell: return cell(field.key);
        default: break;
        }
        // The lists.
        lex.expect("[");
        // The list becomes a container named after the key, and each element is named by
        // elementName.
        auto list = std::make_shared<VQ::ContainerBlock>(field.key);
        // accept consumes the ']' that ends the loop. An empty "[]" gives a container with no
        // children.
        while (!lex.accept("]")) {
            // At End, accept fails and the loop would never end, so the error is raised here and
            // points at the list's key.
            if (lex.atEnd())
                lex.fail(key, std::string("the list of \"") + field.key + "\" is not closed with ']'");
            switch (field.type) {
            case Type::CellList: list->children.push_back(cell(field.elementName)); break;
            case Type::ByteList: list->children.push_back(byteBlock(field.elementName, lex.next())); break;
            case Type::StringList:
                list->children.push_back(std::make_shared<VQ::StringBlock>(field.elementName, string(lex.next())));
                break;
            case Type::ContainerList: {
                lex.expect("{");
                auto element = std::make_shared<VQ::ContainerBlock>(field.elementName);
                parseEntries(*field.sub, *element);
                list->children.push_back(element);
                break;
            }
            // Reached only by a field type that none of the branches above handles.
            default: lex.fail(key, "internal: unhandled key class");
            }
        }
        return list;
    }

    TextLexer lex;
};

} // namespace

// A new compiler is made for each call. The first problem throws SourceError instead of returning.
VQ::FileBlockFile compileStoryRoutes(const std::string& text, const std::string& sourceName) {
    RouteCompiler compiler(text, sourceName);
    return compiler.compile();
}

} // namespace DataTool
