// Route layouts drawn as text grids (see SourceCompilers.h):
//
//   layout <id>
//   legend
//     <symbol> <tile id>[:<start state>]      one per line; "." is a hole
//   grid
//     <one row per line: symbols, each with an optional signed count of
//      60-degree turns, such as r, r3, q-1>
//   end
//
// Cells are stored column by column, as the layout reader expects.
#include "tools/datatool/SourceCompilers.h"

#include "engine/core/Log.h"
#include "tools/datatool/TextLexer.h"

#include <cctype>
#include <map>
#include <sstream>
#include <vector>

namespace DataTool {
namespace {

// One legend line: a symbol's tile id, plus the state named after ':' in "tile:state".
struct LegendEntry {
    std::string tileId;
    std::string stateId; // empty: the reader's default
};

// One grid cell. A default-constructed Cell is a hole, which is what parseCell returns for ".";
// buildLayout writes holes as empty tile containers.
struct Cell {
    bool hole = true;
    std::string symbol;
    int rotation = 0;
};

// Every error carries the source name and line number, as in "a.txt:12: message", and is thrown as
// SourceError.
[[noreturn]] void fail(const std::string& source, int line, const std::string& message) {
    throw SourceError(source + ":" + std::to_string(line) + ": " + message);
}

// Drops everything from the first '#' as a comment and splits the rest on whitespace. A blank or
// comment-only line yields no words, and the caller skips it.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Takes the longest run of leading letters as the symbol, and that whole run must be in the
// legend. With symbols "a" and "ab", the token "ab2" is symbol "ab" with 2 turns, never "a". The
// rest must be a whole number that stoi reads in full: "r3" gives 3 and "q-1" gives -1, while
// "r3x" and "r+" fail.
Cell parseCell(const std::string& token, const std::map<std::string, LegendEntry>& legend, const std::string& source,
               int line) {
    Cell cell;
    if (token == ".")
        return cell;
    std::size_t split = 0;
    while (split < token.size() && std::isalpha(static_cast<unsigned char>(token[split])))
        ++split;
    cell.symbol = token.substr(0, split);
    if (cell.symbol.empty() || !legend.count(cell.symbol))
        fail(source, line, "'" + VQ::logExcerpt(token) + "' does not start with a symbol of the legend");
    if (split < token.size()) {
        const std::string turns = token.substr(split);
        std::size_t used = 0;
        int value = 0;
        // stoi throws when there are no digits or the value overflows int; both cases set used to
        // 0 and fall into the error below.
        try {
            value = std::stoi(turns, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != turns.size())
            fail(source, line, "'" + VQ::logExcerpt(token) + "': the turns after the symbol must be a whole number");
        // The range is that of the signed byte buildLayout stores.
        if (value < -128 || value > 127)
            fail(source, line, "'" + VQ::logExcerpt(token) + "': the turns do not fit in a byte");
        cell.rotation = value;
    }
    cell.hole = false;
    return cell;
}

// compileRouteLayouts guarantees rows is non-empty, every row is non-empty and all rows have the
// same length. Tiles are emitted column by column, with x outer and y inner, so tile k is cell (k
// / ysize, k % ysize). For a grid of 2 rows by 3 cells the order is (0,0), (0,1), (1,0) and so on.
// Holes still add an empty "tile", which keeps positions aligned.
std::shared_ptr<VQ::ContainerBlock> buildLayout(const std::string& id, const std::vector<std::vector<Cell>>& rows,
                                                const std::map<std::string, LegendEntry>& legend) {
    const auto ysize = static_cast<std::int32_t>(rows.size());
    const auto xsize = static_cast<std::int32_t>(rows.front().size());
    auto entry = std::make_shared<VQ::ContainerBlock>("route_layout");
    entry->children.push_back(std::make_shared<VQ::StringBlock>("id", id));
    entry->children.push_back(std::make_shared<VQ::IntBlock>("xsize", xsize));
    entry->children.push_back(std::make_shared<VQ::IntBlock>("ysize", ysize));
    auto tiles = std::make_shared<VQ::ContainerBlock>("tiles");
    for (std::int32_t x = 0; x < xsize; ++x) {
        for (std::int32_t y = 0; y < ysize; ++y) {
            const Cell& cell = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            auto block = std::make_shared<VQ::ContainerBlock>("tile");
            if (!cell.hole) {
                // at() cannot miss here, because parseCell accepts only symbols that are in the
                // legend.
                const LegendEntry& e = legend.at(cell.symbol);
                block->children.push_back(std::make_shared<VQ::StringBlock>("tile_id", e.tileId));
                // The turns pass through int8 into the stored byte, so -1 is stored as 255.
                block->children.push_back(
                    std::make_shared<VQ::ByteBlock>("rot", static_cast<std::uint8_t>(static_cast<std::int8_t>(cell.rotation))));
                if (!e.stateId.empty())
                    block->children.push_back(std::make_shared<VQ::StringBlock>("state_id", e.stateId));
            }
            tiles->children.push_back(block);
        }
    }
    entry->children.push_back(tiles);
    return entry;
}

} // namespace

// Works line by line as a state machine: outside a layout it expects "layout <id>", then "legend",
// "grid" and "end". The legend and rows are reset for each layout, and seen maps each id to the
// line that defined it, for the duplicate message.
VQ::FileBlockFile compileRouteLayouts(const std::string& text, const std::string& source) {
    auto root = std::make_shared<VQ::ContainerBlock>("route_layouts");
    std::map<std::string, int> seen;

    enum class Section { Outside, Header, Legend, Grid } section = Section::Outside;
    std::string id;
    int idLine = 0;
    std::map<std::string, LegendEntry> legend;
    std::vector<std::vector<Cell>> rows;

    std::istringstream in(text);
    std::string lineText;
    int line = 0;
    while (std::getline(in, lineText)) {
        ++line;
        const auto w = words(lineText);
        if (w.empty())
            continue;
        if (section == Section::Outside) {
            if (w[0] != "layout" || w.size() != 2)
                fail(source, line, "expected 'layout <id>'");
            id = w[1];
            idLine = line;
            if (seen.count(id))
                fail(source, line, "layout '" + VQ::logExcerpt(id) + "' is already defined on line " + std::to_string(seen[id]));
            seen[id] = line;
            legend.clear();
            rows.clear();
            section = Section::Header;
            continue;
        }
        // Keyword lines are matched before legend or grid content, so a one-cell grid row whose
        // only token is legend, grid or end is read as that keyword.
        if (w.size() == 1 && w[0] == "legend") {
            section = Section::Legend;
            continue;
        }
        if (w.size() == 1 && w[0] == "grid") {
            // "grid" is accepted only while in the legend section and only when the legend has at
            // least one entry.
            if (section != Section::Legend || legend.empty())
                fail(source, line, "layout '" + VQ::logExcerpt(id) + "' has no legend before its grid");
            section = Section::Grid;
            continue;
        }
        if (w.size() == 1 && w[0] == "end") {
            if (section != Section::Grid || rows.empty())
                fail(source, line, "layout '" + VQ::logExcerpt(id) + "' ends without a grid");
            root->children.push_back(buildLayout(id, rows, legend));
            section = Section::Outside;
            continue;
        }
        if (section == Section::Legend) {
            if (w.size() != 2)
                fail(source, line, "a legend line is '<symbol> <tile id>[:<state>]'");
            for (char c : w[0]) {
                if (!std::isalpha(static_cast<unsigned char>(c)))
                    fail(source, line, "legend symbol '" + VQ::logExcerpt(w[0]) + "' must be letters only");
            }
            if (legend.count(w[0]))
                fail(source, line, "legend symbol '" + VQ::logExcerpt(w[0]) + "' is given twice");
            LegendEntry e;
            // Without ':', substr(0, npos) takes the whole word as the tile id and the state stays
            // empty.
            const auto colon = w[1].find(':');
            e.tileId = w[1].substr(0, colon);
            if (colon != std::string::npos) {
                e.stateId = w[1].substr(colon + 1);
                if (e.stateId.empty())
                    fail(source, line, "'" + VQ::logExcerpt(w[1]) + "' names no state after ':'");
            }
            legend[w[0]] = e;
        } else if (section == Section::Grid) {
            std::vector<Cell> row;
            for (const auto& token : w)
                row.push_back(parseCell(token, legend, source, line));
            // The first row fixes the width, and every later row must match it.
            if (!rows.empty() && row.size() != rows.front().size()) {
                fail(source, line, "row has " + std::to_string(row.size()) + " cells, the first row " +
                                       std::to_string(rows.front().size()));
            }
            rows.push_back(std::move(row));
        } else {
            // Reached in the header section, after "layout <id>" but before "legend", by any line
            // that is not a keyword.
            fail(source, line, "expected 'legend' or 'grid'");
        }
    }
    // Input that ends inside a layout is reported at that layout's opening line, not at the end of
    // the text.
    if (section != Section::Outside)
        fail(source, idLine, "layout '" + VQ::logExcerpt(id) + "' has no 'end'");

    VQ::FileBlockFile file;
    file.root = root;
    return file;
}

} // namespace DataTool
