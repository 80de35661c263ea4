// Container widgets that arrange or clip their children: the table (cells in
// a grid placed by generated layout rules), the list (as tall as its
// children together) and the clip (its subtree drawn only inside a
// rectangle). Layout runs on the draw thread; screens fill tables from code
// on any thread. Each takes its own mutex around its child traversals.
#pragma once

#include "engine/ui/UIElement.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VQ {

class UITable : public UIElement {
public:
    ~UITable() override;
    // Removes every cell, then reads the base attributes and Columns, Rows,
    // CellXSize, CellYSize. A negative count or a cell size not above 0 is
    // fatal.
    void configure(const XMLNode& node) override;
    // Base layout; with relative cell sizes arranges the cells first and lays
    // out again.
    void layout() override;
    // With absolute cell sizes the table's own size is the grid's.
    Vec2 computeSize(const UILayout& rule, Vec2 span) override;

    // Wraps the content in a new cell with a generated rule and appends it;
    // ignored when a fixed grid is already full. Any thread; takes the mutex.
    void addCell(const std::shared_ptr<UIElement>& content);
    // Takes every cell out, detached. Any thread; takes the mutex.
    void clearCells();
    // Names each cell "Cell_<row>_<column>", chains its rule to the cells to
    // its left and above, and sizes the table. Takes the mutex.
    void arrangeCells();

    std::size_t getCellCount();
    Vec2 getTableSize();
    void setGrid(std::int32_t newColumns, std::int32_t newRows);
    void setCellSize(float width, float height);

private:
    bool absoluteCells() const { return cellWidth > 1.0f && cellHeight > 1.0f; }

    std::vector<std::shared_ptr<UIElement>> cells; // guarded by mutex
    Vec2 tableSize{0.0f, 0.0f};                    // guarded by mutex
    std::int32_t columns = 0;                      // guarded by mutex
    std::int32_t rows = 0;                         // guarded by mutex
    float cellWidth = 0.0f;                        // guarded by mutex
    float cellHeight = 0.0f;                       // guarded by mutex
};

class UIList : public UIElement {
public:
    ~UIList() override;
    // Base layout, then the height becomes the children's total, then the
    // base layout again with that height.
    void layout() override;
    // The sum of the children's heights. Any thread; takes the mutex.
    float getContentLength();
};

class UIClip : public UIElement {
public:
    UIClip();
    ~UIClip() override;
    // RBounds: the rectangle in the element's own units; otherwise ABounds:
    // the rectangle as fractions of the element's size.
    void configure(const XMLNode& node) override;
    Rect2d getClipRect() override;
    void setBounds(Rect2d newBounds, bool absolute);

private:
    bool absoluteBounds = false;                  // guarded by mutex
    Rect2d bounds{0.0f, 0.0f, 1.0f, 1.0f};        // guarded by mutex
};

} // namespace VQ
