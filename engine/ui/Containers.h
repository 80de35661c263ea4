// Container widgets: a table that arranges cells in a grid by generating
// layout rules for them ("Table"), a vertical list as tall as its children
// ("List"), a clip that cuts its subtree to a rectangle ("Clip"), and a pane
// that scrolls one descendant by dragging or the wheel ("Scrollable").
// Layout runs on the draw thread (or the building thread), input on the main
// thread; positions are stored whole, so draws never see half a move.
#pragma once

#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace VQ {

class UITable : public UIElement {
public:
    ~UITable() override;
    // Wraps the content in a new cell (a plain element with a rule of the
    // cell size) and appends it; ignored when rows and columns are both set
    // and the table is full. Any thread; takes the mutex.
    void addCell(const std::shared_ptr<UIElement>& content);
    // Removes every cell (detached). Takes the mutex.
    void clearCells();
    // Tags the cells Cell_row_column and hangs them from the table's top-left
    // corner, each beside and below its neighbours; sizes the table.
    void arrangeCells();
    std::size_t getCellCount();
    std::int32_t getColumns() const { return columns; }
    std::int32_t getRows() const { return rows; }

    // Removes the cells, then the base attributes, Columns, Rows, CellXSize
    // and CellYSize. Negative counts and cell sizes not above 0 are fatal.
    void configure(const XMLNode& node) override;
    void layout() override;
    Vec2 computeSize(const UILayout& rule, Vec2 span) override;

private:
    bool absoluteCells() const { return cellWidth > 1.0f && cellHeight > 1.0f; }

    std::vector<std::shared_ptr<UIElement>> cells; // guarded by mutex
    Vec2 tableSize{0.0f, 0.0f};                    // guarded by mutex
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
};

class UIList : public UIElement {
public:
    ~UIList() override;
    // The sum of the children's heights. Takes the mutex.
    float getContentLength();
    // The children placed by their rules; the list as high as they are.
    void layout() override;
};

class UIClip : public UIElement {
public:
    UIClip();
    ~UIClip() override;
    // RBounds: a rectangle in the element's units; else ABounds: fractions of
    // its size; else the whole element.
    void configure(const XMLNode& node) override;
    Rect2d getClipRect() override;

private:
    bool absolute = false;
    Rect2d bounds{0.0f, 0.0f, 1.0f, 1.0f};
};

class Scrollable : public UIElement {
public:
    static constexpr std::uint32_t horizontalScroll = 1;
    static constexpr std::uint32_t verticalScroll = 2;
    static constexpr std::uint32_t separateBounds = 4;
    static constexpr std::uint32_t anchorXHigh = 8;
    static constexpr std::uint32_t anchorYHigh = 16;

    ~Scrollable() override;
    // Moves the content by delta, kept within the bounds; disabled axes do
    // not move. Any thread.
    void scrollBy(Vec2 delta);
    Vec2 getScrollOffset();
    Vec2 getMinOffset();
    Vec2 getMaxOffset();
    // The content's height (a list's children's heights added up).
    float getContentExtent();
    // The stored bounds used with SEPARATE_BOUNDS.
    void setSeparateBounds(Vec2 lower, Vec2 upper);

    void configure(const XMLNode& node) override;
    // Lays out, then clamps the offset and puts the content at it.
    void layout() override;
    bool acceptsInput(Input& input) override;
    void onInputBegan(Input& input) override;
    void onInputMoved(Input& input) override;
    void onInputEnded(Input& input) override;
    void onInputCancelled(Input& input) override;

private:
    std::shared_ptr<UIElement> content();
    Vec2 contentSize();

    std::string contentTag;          // guarded by mutex
    Vec2 lowerBound{0.0f, 0.0f};     // separate bounds, guarded by mutex
    Vec2 upperBound{0.0f, 0.0f};
    std::atomic<std::uint32_t> flags{0};
    std::atomic<Vec2> offset{Vec2{0.0f, 0.0f}};
    std::atomic<bool> dragging{false};
};

} // namespace VQ
