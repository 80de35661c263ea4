/*
 * Lays out child elements in four ways: a table that wraps each added element in a fixed-size cell
 * and chains the cells to their left and upper neighbours through Cell_row_col tags, a list whose
 * height is the sum of its children's, a clip element with a fixed or size-relative clip
 * rectangle, and a scrollable area that moves one tagged descendant. Scrolling flows from input
 * through a drag threshold into scrollBy, which clamps the offset between getMinOffset and
 * getMaxOffset and moves the content by the amount actually applied. Layout re-clamps the stored
 * offset and puts the content there. Flags and offset are atomics; tags and bounds are read under
 * the element's lock.
 */
#include "engine/ui/Containers.h"

#include "engine/core/AppServices.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace VQ {

namespace {

// Reads an int with a string stream when the attribute is present and not
// empty; otherwise the default.
std::int32_t streamInt(const XMLNode& node, const char* name, std::int32_t fallback) {
    const std::string text = node.getStringAttribute(name);
    if (text.empty())
        return fallback;
    // Extraction skips leading spaces and stops at the first character that cannot continue the
    // number, so "12px" reads as 12.
    std::istringstream in(text);
    std::int32_t v = fallback;
    in >> v;
    return v;
}

// A table's cell: a plain element whose tag the table writes.
class TableCell : public UIElement {
public:
    // Lets arrangeCells write the Cell_row_col tag onto each cell it positions.
    void setCellTag(const std::string& cellTag) { setTag(cellTag); }
};

// An input counts as the left pointer when its type is 0 or the mouse type and its id is 0.
bool isLeftPointer(Input& input) {
    return (input.getType() == 0 || input.getType() == Input::typeMouse) && input.getId() == 0;
}

} // namespace

// ---- Table ----

UITable::~UITable() = default;

void UITable::configure(const XMLNode& node) {
    // Cells are dropped first, so configuring a table again starts from no cells.
    clearCells();
    UIElement::configure(node);
    // Columns or Rows of 0 means arrangeCells derives that count from the number of cells;
    // negative counts stop the program.
    columns = streamInt(node, "Columns", 0);
    if (columns < 0)
        fatalError("UITable: Invalid cells x: %d", static_cast<int>(columns));
    rows = streamInt(node, "Rows", 0);
    if (rows < 0)
        fatalError("UITable: Invalid cells y: %d", static_cast<int>(rows));
    cellWidth = node.getFloatAttribute("CellXSize", 0.0f);
    // Written as a negated comparison, so a NaN cell size is rejected too, along with zero and
    // negatives.
    if (!(cellWidth > 0.0f))
        fatalError("UITable: Invalid cell xsize");
    cellHeight = node.getFloatAttribute("CellYSize", 0.0f);
    if (!(cellHeight > 0.0f))
        fatalError("UITable: Invalid cell ysize");
}

void UITable::addCell(const std::shared_ptr<UIElement>& contentElement) {
    ElementLock lock(*this);
    // With both counts fixed, adds beyond columns times rows are ignored, e.g. a 3 by 2 table
    // keeps its first 6 cells.
    if (columns > 0 && rows > 0 && cells.size() >= static_cast<std::size_t>(columns * rows))
        return;
    auto cell = std::make_shared<TableCell>();
    auto rule = std::make_shared<UILayout>(cell.get());
    // The rule positions the cell and fixes its size at cellWidth by cellHeight; a null content
    // element leaves the cell empty.
    rule->noX = rule->noY = rule->noXSize = rule->noYSize = false;
    rule->hasXSize = rule->hasYSize = true;
    rule->xSize = cellWidth;
    rule->ySize = cellHeight;
    rule->justifyY = 1.0f;
    rule->alignY = 1.0f;
    cell->setLayout(rule);
    if (contentElement)
        cell->addChild(contentElement);
    addChild(cell);
    cells.push_back(cell);
}

void UITable::clearCells() {
    ElementLock lock(*this);
    // Each cell leaves the child list before the cell list is emptied, all under the table's lock.
    for (auto& cell : cells)
        removeChild(cell, true);
    cells.clear();
}

std::size_t UITable::getCellCount() {
    ElementLock lock(*this);
    return cells.size();
}

void UITable::arrangeCells() {
    ElementLock lock(*this);
    const std::int32_t n = static_cast<std::int32_t>(cells.size());
    std::int32_t c = columns, r = rows;
    bool byRows = true;
    // With no column count the cells go row by row: Rows 2 and 5 cells give c = 3; with neither
    // count, one row of n cells.
    if (c == 0) {
        const std::int32_t rr = r == 0 ? 1 : r;
        c = (n + rr - 1) / rr;
        r = rr;
    } else if (r == 0) {
        r = (n + c - 1) / c;
        byRows = false;
    }
    const Vec2 current = getSize();
    // A cell dimension above 1 multiplies by the count (cellWidth 40 and 3 columns give 120);
    // otherwise the current size stays.
    tableSize = {cellWidth > 1.0f ? c * cellWidth : current.x, cellHeight > 1.0f ? r * cellHeight : current.y};
    setSize(tableSize);
    std::vector<std::string> tags(cells.size());
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t row = byRows ? (c > 0 ? k / c : 0) : (r > 0 ? k % r : 0);
        const std::int32_t col = byRows ? (c > 0 ? k % c : 0) : (r > 0 ? k / r : 0);
        // Row by row with c = 3, cell 4 gets Cell_1_1.
        tags[k] = "Cell_" + std::to_string(row) + "_" + std::to_string(col);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t row = byRows ? (c > 0 ? k / c : 0) : (r > 0 ? k % r : 0);
        const std::int32_t col = byRows ? (c > 0 ? k % c : 0) : (r > 0 ? k / r : 0);
        auto& cell = cells[k];
        static_cast<TableCell&>(*cell).setCellTag(tags[k]);
        for (auto& rule : cell->getLayouts()) {
            rule->noX = false;
            rule->noY = false;
            // Column 0 has no horizontal neighbour; every other cell names the cell to its left,
            // so positions chain along the row, and rows chain the same way upward.
            if (col == 0) {
                rule->neighbourX.clear();
                rule->alignX = 0.0f;
            } else {
                rule->neighbourX = "Cell_" + std::to_string(row) + "_" + std::to_string(col - 1);
                rule->alignX = 1.0f;
            }
            if (row == 0) {
                rule->neighbourY.clear();
                rule->alignY = 1.0f;
            } else {
                rule->neighbourY = "Cell_" + std::to_string(row - 1) + "_" + std::to_string(col);
                rule->alignY = 0.0f;
            }
        }
        // The neighbour tags feed the placement order.
        cell->setLayout(cell->getLayouts().front());
    }
    // Runs once, after every cell's rule has its neighbour tags.
    updateLayoutOrder();
}

Vec2 UITable::computeSize(const UILayout& rule, Vec2 span) {
    // In this case the table's size is the tableSize arrangeCells derives from the cell counts,
    // not the one the rule would give.
    if (absoluteCells()) {
        UIElement::layout();
        arrangeCells();
        ElementLock lock(*this);
        return tableSize;
    }
    return UIElement::computeSize(rule, span);
}

void UITable::layout() {
    if (absoluteCells()) {
        arrangeCells();
        UIElement::layout();
        return;
    }
    // arrangeCells sits between two base layouts, so the second pass lays out the rewritten
    // neighbour tags and the table's new size.
    UIElement::layout();
    arrangeCells();
    UIElement::layout();
}

// ---- List ----

UIList::~UIList() = default;

// Sums the children's heights only; an empty list measures 0.
float UIList::getContentLength() {
    float total = 0.0f;
    for (auto& child : getChildren())
        total += child->getSize().y;
    return total;
}

void UIList::layout() {
    // The first pass sizes the children, the height becomes their sum (children of 30 and 50 give
    // 80), and the second pass lays out with that height.
    UIElement::layout();
    setSize({getSize().x, getContentLength()});
    UIElement::layout();
}

// ---- Clip ----

UIClip::UIClip() {
    setClipsChildren(true);
}

UIClip::~UIClip() = default;

void UIClip::configure(const XMLNode& node) {
    UIElement::configure(node);
    // RBounds wins when both are present and is returned unchanged; ABounds holds fractions of the
    // size; with neither, the earlier bounds stay.
    if (node.attributes.count("RBounds")) {
        absolute = true;
        bounds = node.getRect2dAttribute<Rect2d>("RBounds");
    } else if (node.attributes.count("ABounds")) {
        absolute = false;
        bounds = node.getRect2dAttribute<Rect2d>("ABounds");
    }
}

Rect2d UIClip::getClipRect() {
    if (absolute)
        return bounds;
    // Size 200 by 100 with bounds 0.1, 0, 0.5, 1.2 gives 20, 0, 100, 100: scaled, then held inside
    // the element.
    const Vec2 s = getSize();
    return Rect2d{std::max(s.x * bounds.x0, 0.0f), std::max(s.y * bounds.y0, 0.0f), std::min(s.x * bounds.x1, s.x),
                  std::min(s.y * bounds.y1, s.y)};
}

// ---- Scrollable ----

Scrollable::~Scrollable() = default;

void Scrollable::configure(const XMLNode& node) {
    // Each flag is set by its attribute's presence alone; the attribute's value is never read.
    flags.store(0);
    UIElement::configure(node);
    std::uint32_t f = 0;
    if (node.attributes.count("HORIZONTAL_SCROLL"))
        f |= horizontalScroll;
    if (node.attributes.count("VERTICAL_SCROLL"))
        f |= verticalScroll;
    if (node.attributes.count("SEPARATE_BOUNDS"))
        f |= separateBounds;
    if (node.attributes.count("ANCHOR_X_HIGH"))
        f |= anchorXHigh;
    if (node.attributes.count("ANCHOR_Y_HIGH"))
        f |= anchorYHigh;
    flags.store(f);
    ElementLock lock(*this);
    contentTag = node.getStringAttribute("CONTENT");
}

// Read by getMinOffset and getMaxOffset only while the SEPARATE_BOUNDS flag is set.
void Scrollable::setSeparateBounds(Vec2 lower, Vec2 upper) {
    ElementLock lock(*this);
    lowerBound = lower;
    upperBound = upper;
}

std::shared_ptr<UIElement> Scrollable::content() {
    std::string tagCopy;
    {
        // The tag is copied under the lock and the search runs after the lock is released.
        ElementLock lock(*this);
        tagCopy = contentTag;
    }
    return findDescendantByTag(tagCopy, true);
}

float Scrollable::getContentExtent() {
    auto c = content();
    // A list's extent is its children's total height rather than its own size.
    if (auto list = std::dynamic_pointer_cast<UIList>(c))
        return list->getContentLength();
    return c->getSize().y;
}

Vec2 Scrollable::contentSize() {
    return {content()->getSize().x, getContentExtent()};
}

Vec2 Scrollable::getMinOffset() {
    const std::uint32_t f = flags.load();
    if (f & separateBounds) {
        ElementLock lock(*this);
        return lowerBound;
    }
    const Vec2 s = getSize();
    const Vec2 c = contentSize();
    // A view 300 tall over content 500 tall gives d.y = -200, so the offset ranges from -200 to 0.
    const Vec2 d{s.x - c.x, s.y - c.y};
    // Content shorter than the view gives a positive difference: unanchored the minimum is 0,
    // anchored high it is that difference, pinning the content.
    return {(d.x > 0 && !(f & anchorXHigh)) ? 0.0f : d.x, (d.y > 0 && !(f & anchorYHigh)) ? 0.0f : d.y};
}

Vec2 Scrollable::getMaxOffset() {
    const std::uint32_t f = flags.load();
    if (f & separateBounds) {
        ElementLock lock(*this);
        return upperBound;
    }
    // Without either anchor flag the maximum is 0 on both axes.
    if (!(f & (anchorXHigh | anchorYHigh)))
        return {0.0f, 0.0f};
    const Vec2 s = getSize();
    const Vec2 c = contentSize();
    const Vec2 d{s.x - c.x, s.y - c.y};
    return {(d.x > 0 && (f & anchorXHigh)) ? d.x : 0.0f, (d.y > 0 && (f & anchorYHigh)) ? d.y : 0.0f};
}

Vec2 Scrollable::getScrollOffset() {
    return offset.load();
}

void Scrollable::scrollBy(Vec2 delta) {
    const std::uint32_t f = flags.load();
    // Movement on an axis whose scroll flag is off is discarded before clamping.
    if (!(f & horizontalScroll))
        delta.x = 0.0f;
    if (!(f & verticalScroll))
        delta.y = 0.0f;
    const Vec2 lower = getMinOffset();
    const Vec2 upper = getMaxOffset();
    const Vec2 old = offset.load();
    float x = old.x + delta.x;
    x = std::max(x, lower.x);
    x = std::min(x, upper.x);
    float y = old.y + delta.y;
    y = std::min(y, upper.y);
    y = std::max(y, lower.y);
    // The applied movement, not the requested one, moves the content, so content and offset stay
    // in step at the bounds.
    const Vec2 moved{x - old.x, y - old.y};
    offset.store({x, y});
    auto c = content();
    const float displayScale = currentDisplayScale();
    // Positions round to whole device pixels: at display scale 2, 10.3 becomes 21 device pixels,
    // i.e. 10.5.
    auto snap = [displayScale](float v) { return static_cast<float>(std::round(v * displayScale) / displayScale); };
    const Vec2 p = c->getPosition();
    c->setPosition({snap(p.x + moved.x), snap(p.y + moved.y)});
}

void Scrollable::layout() {
    UIElement::layout();
    if (contentTag.empty())
        return;
    const Vec2 lower = getMinOffset();
    const Vec2 upper = getMaxOffset();
    Vec2 o = offset.load();
    // Sizes may have changed since the last scroll, so the stored offset is clamped again before
    // the content is placed at it.
    o.x = std::max(std::min(o.x, upper.x), lower.x);
    o.y = std::max(std::min(o.y, upper.y), lower.y);
    offset.store(o);
    content()->setPosition(o);
}

bool Scrollable::acceptsInput(Input& input) {
    const std::uint32_t f = flags.load();
    {
        ElementLock lock(*this);
        if (contentTag.empty())
            return false;
    }
    if (!(f & (horizontalScroll | verticalScroll)))
        return false;
    if (!isLeftPointer(input) && input.getType() != Input::typeScroll)
        return false;
    const Vec2 lower = getMinOffset();
    const Vec2 upper = getMaxOffset();
    // Input is taken only when there is a content tag, a scroll axis is on, the input is the left
    // pointer or a scroll, and an enabled axis has room to move.
    return ((f & horizontalScroll) && upper.x - lower.x > 0) || ((f & verticalScroll) && upper.y - lower.y > 0);
}

void Scrollable::onInputBegan(Input&) {
    // Each gesture begins without a drag, so a pointer press alone never scrolls.
    dragging.store(false);
}

void Scrollable::onInputMoved(Input& input) {
    Vec2 movement{0, 0}, test{0, 0};
    bool pointer = false;
    if (input.getType() == Input::typeScroll) {
        auto& scroll = static_cast<ScrollInput&>(input);
        // A scroll step of 1 moves 10 units.
        movement = {scroll.offset.x * 10.0f, scroll.offset.y * 10.0f};
        test = movement;
    } else if (isLeftPointer(input)) {
        auto* mouse = dynamic_cast<MouseInput*>(&input);
        if (!mouse)
            return;
        pointer = true;
        test = mouse->getDragOffset();
        const float displayScale = currentDisplayScale();
        const Vec2 last = mouse->getLastMove();
        // The last move is in device pixels; dividing by the display scale gives logical units.
        movement = {last.x / displayScale, last.y / displayScale};
    } else {
        return;
    }
    const bool moves = movement.x != 0.0f || movement.y != 0.0f;
    if (dragging.load()) {
        if (moves)
            scrollBy(movement);
        return;
    }
    const std::uint32_t f = flags.load();
    // Crossing 5 units of drag or scroll on an enabled axis claims the gesture, cancelling other
    // owners so a button under the pointer gives up its press.
    if (((f & horizontalScroll) && std::fabs(test.x) >= 5.0f) || ((f & verticalScroll) && std::fabs(test.y) >= 5.0f)) {
        // Only a pointer drag is remembered; scroll input takes this test on every event and
        // scrolls even below the threshold.
        dragging.store(pointer);
        input.cancelOtherOwners(this);
    }
    if ((pointer && dragging.load()) || !pointer) {
        if (moves)
            scrollBy(movement);
    }
}

void Scrollable::onInputEnded(Input&) {
    // Ending or cancelling the gesture clears the drag, so the next press starts below the
    // threshold again.
    dragging.store(false);
}

void Scrollable::onInputCancelled(Input&) {
    dragging.store(false);
}

} // namespace VQ
