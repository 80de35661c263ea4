// Tables, lists and clips.
#include "engine/ui/UITable.h"

#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <sstream>

namespace VQ {

namespace {

// A table cell: a plain pane whose tag and rule the table rewrites.
class TableCell : public Pane {
public:
    void renameTo(const std::string& newTag) { setTag(newTag); }
    // The neighbour list follows the rule after the table changed it.
    void refreshNeighbours()
    {
        // Works from a copy because setLayout and addLayout rewrite layouts itself. Setting the
        // first rule again and adding the others back in their old order leaves the rules as they
        // were, while the cell takes up the neighbour names the table just wrote into them.
        ElementLock lock(*this);
        const std::vector<std::shared_ptr<UILayout>> rules = layouts;
        setLayout(rules.empty() ? nullptr : rules.front());
        for (std::size_t i = 1; i < rules.size(); ++i)
            addLayout(rules[i]);
    }
};

// Returns false and leaves out unchanged only when the attribute is absent or empty. Text that
// does not start with a number still returns true and stores 0, and "-3" stores -3, which
// configure then rejects.
bool readCount(const XMLNode& node, const char* key, std::int32_t& out)
{
    const std::string* text = node.findAttribute(key);
    if (!text || text->empty())
        return false;
    std::istringstream in(*text);
    std::int32_t value = 0;
    in >> value;
    out = value;
    return true;
}

std::string cellTag(std::int32_t row, std::int32_t column)
{
    // Row 2, column 3 gives "Cell_2_3". arrangeCells writes these same strings into neighbourX and
    // neighbourY, so a cell's tag and the names that point at it must be built the same way.
    return "Cell_" + std::to_string(row) + "_" + std::to_string(column);
}

} // namespace

// --- Table ------------------------------------------------------------------

UITable::~UITable() = default;

void UITable::configure(const XMLNode& node)
{
    // The old cells go first, so that a table configured again starts without the cells of an
    // earlier fill.
    clearCells();
    UIElement::configure(node);
    ElementLock lock(*this);
    // A count left at 0 is worked out later from the number of cells by arrangeCells.
    std::int32_t c = 0;
    std::int32_t r = 0;
    readCount(node, "Columns", c);
    readCount(node, "Rows", r);
    if (c < 0)
        fatalError("UITable: Invalid cells x: %d", c);
    if (r < 0)
        fatalError("UITable: Invalid cells y: %d", r);
    columns = c;
    rows = r;
    // Absent sizes keep 0 (cells span the table); a size written as 0 or
    // less is a broken layout.
    cellWidth = node.getFloatAttribute("CellXSize", 0.0f);
    cellHeight = node.getFloatAttribute("CellYSize", 0.0f);
    // The !(x > 0) form also rejects a written size that reads as NaN.
    if (node.findAttribute("CellXSize") && !(cellWidth > 0.0f))
        fatalError("UITable: Invalid cell xsize");
    if (node.findAttribute("CellYSize") && !(cellHeight > 0.0f))
        fatalError("UITable: Invalid cell ysize");
}

void UITable::setGrid(std::int32_t newColumns, std::int32_t newRows)
{
    ElementLock lock(*this);
    // A negative count is clamped to 0, which lets arrangeCells derive that side of the grid.
    columns = std::max(newColumns, 0);
    rows = std::max(newRows, 0);
}

void UITable::setCellSize(float width, float height)
{
    ElementLock lock(*this);
    cellWidth = width;
    cellHeight = height;
}

std::size_t UITable::getCellCount()
{
    ElementLock lock(*this);
    return cells.size();
}

Vec2 UITable::getTableSize()
{
    ElementLock lock(*this);
    return tableSize;
}

void UITable::addCell(const std::shared_ptr<UIElement>& content)
{
    ElementLock lock(*this);
    // The fullness test applies only when both counts are set. A 3 by 2 grid takes six cells and
    // silently drops the seventh; with either count at 0 there is no limit.
    if (columns > 0 && rows > 0 && cells.size() >= static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
        return;
    auto cell = std::make_shared<TableCell>();
    auto rule = std::make_shared<UILayout>(cell.get());
    rule->noX = false;
    rule->noY = false;
    rule->noXSize = false;
    rule->noYSize = false;
    rule->hasXSize = true;
    rule->xSize = cellWidth;
    rule->hasYSize = true;
    rule->ySize = cellHeight;
    rule->padX = 0.0f;
    rule->justifyX = 0.0f;
    rule->alignX = 0.0f;
    rule->padY = 0.0f;
    rule->justifyY = 1.0f;
    rule->alignY = 1.0f;
    cell->setLayout(rule);
    // A null content still gives an empty cell, and that cell takes a slot in the grid.
    if (content)
        cell->addChild(content);
    addChild(cell);
    cells.push_back(cell);
}

void UITable::clearCells()
{
    ElementLock lock(*this);
    // A moved-from vector is valid but its contents are unspecified, so clear() makes it empty
    // before the removals. Only the cells are removed; other children stay.
    const std::vector<std::shared_ptr<UIElement>> old = std::move(cells);
    cells.clear();
    for (auto& cell : old)
        removeChild(cell, true);
}

void UITable::arrangeCells()
{
    ElementLock lock(*this);
    const auto n = static_cast<std::int32_t>(cells.size());
    std::int32_t gridColumns = columns;
    std::int32_t gridRows = rows;
    bool byRows = true;
    // Worked cases for 7 cells. With rows 2 and columns 0, there are 4 columns filled row by row.
    // With columns 3 and rows 0, there are 3 rows filled column by column. With both at 0, there
    // is one row of 7. With n above 0, any derived count is at least 1, so the loop's divisors are
    // never 0.
    if (gridColumns == 0) {
        const std::int32_t r = gridRows == 0 ? 1 : gridRows;
        gridColumns = (n + r - 1) / r;
    } else if (gridRows == 0) {
        gridRows = (n + gridColumns - 1) / gridColumns;
        byRows = false;
    }
    const Vec2 current = getSize();
    // An axis with a cell size above 1 takes count times size (4 columns of 50 give 200). Any
    // other axis keeps the table's current size.
    tableSize = Vec2{cellWidth > 1.0f ? static_cast<float>(gridColumns) * cellWidth : current.x,
        cellHeight > 1.0f ? static_cast<float>(gridRows) * cellHeight : current.y};
    setSize(tableSize);
    for (std::int32_t k = 0; k < n; ++k) {
        // In row order, with 4 columns, k = 5 is row 1, column 1. In column order, with 3 rows, k
        // = 5 is row 2, column 1.
        const std::int32_t row = byRows ? k / gridColumns : k % gridRows;
        const std::int32_t column = byRows ? k % gridColumns : k / gridRows;
        auto cell = std::static_pointer_cast<TableCell>(cells[static_cast<std::size_t>(k)]);
        // In both orders the cells to the left of and above cell k have smaller indices. They
        // therefore already carry their new tags when cell k's rule names them.
        cell->renameTo(cellTag(row, column));
        std::shared_ptr<UILayout> rule = cell->selectLayout(tableSize);
        {
            // The table's lock is held first, then the cell's, while the rule is edited.
            ElementLock cellLock(*cell);
            rule->noX = false;
            if (column == 0) {
                rule->neighbourX.clear();
                rule->alignX = 0.0f;
            } else {
                rule->neighbourX = cellTag(row, column - 1);
                rule->alignX = 1.0f;
            }
            rule->noY = false;
            if (row == 0) {
                rule->neighbourY.clear();
                rule->alignY = 1.0f;
            } else {
                rule->neighbourY = cellTag(row - 1, column);
                rule->alignY = 0.0f;
            }
        }
        cell->refreshNeighbours();
    }
    // Runs once, after every cell has its final neighbours.
    updateLayoutOrder();
}

Vec2 UITable::computeSize(const UILayout& rule, Vec2 span)
{
    ElementLock lock(*this);
    if (!absoluteCells())
        return UIElement::computeSize(rule, span);
    // With absolute cells the grid's size is returned in place of the size the base would derive
    // from the span.
    UIElement::layout();
    arrangeCells();
    return tableSize;
}

void UITable::layout()
{
    ElementLock lock(*this);
    if (absoluteCells()) {
        UIElement::layout();
        return;
    }
    // In the first pass the table gets its size, which arrangeCells keeps on any relative axis.
    // The second pass places the cells under their rewritten rules.
    UIElement::layout();
    arrangeCells();
    UIElement::layout();
}

// --- List -------------------------------------------------------------------

UIList::~UIList() = default;

void UIList::layout()
{
    ElementLock lock(*this);
    UIElement::layout();
    // With children of heights 20, 30 and 10, the list becomes 60 tall and keeps its width. The
    // second pass places the children with that height.
    setSize(Vec2{getSize().x, getContentLength()});
    UIElement::layout();
}

float UIList::getContentLength()
{
    ElementLock lock(*this);
    float total = 0.0f;
    for (auto& child : children)
        total += child->getSize().y;
    return total;
}

// --- Clip -------------------------------------------------------------------

UIClip::UIClip() { setClipsChildren(true); }

UIClip::~UIClip() = default;

void UIClip::configure(const XMLNode& node)
{
    UIElement::configure(node);
    ElementLock lock(*this);
    // When both attributes are present, RBounds wins. With neither, the earlier bounds stay; by
    // default that is the whole element as fractions.
    if (node.findAttribute("RBounds")) {
        bounds = node.getRect2dAttribute<Rect2d>("RBounds");
        absoluteBounds = true;
    } else if (node.findAttribute("ABounds")) {
        bounds = node.getRect2dAttribute<Rect2d>("ABounds");
        absoluteBounds = false;
    }
}

void UIClip::setBounds(Rect2d newBounds, bool absolute)
{
    ElementLock lock(*this);
    bounds = newBounds;
    absoluteBounds = absolute;
}

Rect2d UIClip::getClipRect()
{
    ElementLock lock(*this);
    if (absoluteBounds)
        return bounds;
    const Vec2 s = getSize();
    // Relative bounds are scaled by the size and clamped to it. For a 200 by 100 element, bounds
    // (-0.1, 0.25, 0.5, 1.5) give (0, 25, 100, 100). Absolute bounds are returned unclamped.
    return Rect2d{std::max(s.x * bounds.x0, 0.0f), std::max(s.y * bounds.y0, 0.0f), std::min(s.x * bounds.x1, s.x),
        std::min(s.y * bounds.y1, s.y)};
}

} // namespace VQ
