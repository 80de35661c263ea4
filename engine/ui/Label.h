// The text widget: lines of shaped text in one font, size and colour,
// optionally outlined, wrapped at its width or broken at the text's own line
// breaks, justified per line, and sized by the layout rules to its text.
// Setters take the element's mutex from any thread (screens call them from
// draw-thread listeners and main-thread input); the geometry is rebuilt
// lazily by draw on the draw thread, under the same mutex.
#pragma once

#include "engine/text/TextGeometry.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/UIElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VQ {

class Font;

class Label : public UIElement {
public:
    // One laid-out line: its code points, its box in logical units and its
    // direction (1 right-to-left).
    struct LineRecord {
        std::vector<uint32_t> codepoints;
        LineMetrics box;
    };

    enum Justification : int32_t { JustifyStart = 0, JustifyCentre = 1, JustifyEnd = 2 };

    // Always held by a single-allocation shared pointer (std::make_shared).
    explicit Label(const std::string& text = "");
    ~Label() override;
    // The node-type table's factory: an empty label.
    static std::shared_ptr<Label> create();

    // Stores the size when it differs, re-breaks the lines. Takes the mutex.
    void setSize(Vec2 newSize) override;
    // Reads FONT (required), FONTSIZE, COLOUR, JUSTIFY, WRAPX, TEXTID, TEXT,
    // STROKE, STROKECOLOUR, NOBASELINE and LINESPACING after the base
    // attributes. A missing FONT or an unknown font name is fatal.
    void configure(const XMLNode& node) override;
    // Rebuilds the geometry when dirty, then draws it. Draw thread, under the mutex.
    void draw(const Mat4& projection, const Mat4& world, float alpha) override;
    // Fits the text on the axes the rule leaves unsized, in even device pixels.
    Vec2 computeSize(const UILayout& rule, Vec2 span) override;
    // In baseline mode the text's descent hangs below a y the rule computes;
    // a rule that keeps y keeps the label where it stands.
    Vec2 computePosition(const UILayout& rule, Vec2 span) override;
    // Builds the per-line geometry from the line records. Draw thread; takes the mutex.
    virtual void rebuildText();

    // Setters: each does nothing for an unchanged value. Any thread; take the mutex.
    // A text given as it stands has no localisation key: the text id is cleared.
    void setText(const std::string& utf8);
    // Shows `localised`, the text of localisation key `key`, and records the
    // key as the label's text id, in one step.
    void setLocalisedText(const std::string& key, const std::string& localised);
    void setFont(const std::shared_ptr<Font>& newFont);
    void setFontSize(int32_t size);
    // Compared at 8 bits a channel; marks dirty only.
    void setColour(const Colour& colour);
    void setJustification(int32_t value);
    void setWrap(bool wrapAtWidth);
    void setBaselineMode(bool on);

    // The size the text would take in this label: the lines are not stacked,
    // so several lines measure about their largest. `second` (when given) is
    // always (0, 0). Any thread; takes the mutex.
    Vec2 measureText(const std::string& utf8, Vec2* second = nullptr);
    // Re-breaks the text into lines and rebuilds the line records. Caller
    // holds the mutex or owns the label.
    void relayoutText();
    // Fills the line records and the text offset from lines. Caller holds
    // the mutex or owns the label.
    void buildGlyphRuns(const std::vector<std::vector<uint32_t>>& lines);

    // Readers. Any thread; take the mutex.
    std::vector<uint32_t> getText();
    // The localisation key of the text shown (TEXTID, or the key a screen
    // showed); empty for a text given as it stands.
    std::string getTextId();
    std::vector<LineRecord> getLines();
    Vec2 getTextOffset();
    TextSettings getTextSettings();
    int32_t getJustification();
    bool isBaselineMode();
    bool isWrapping();
    bool isDirty() const { return dirty.load(); }
    // How many line geometries the last rebuild made and the batches of each.
    std::vector<size_t> getLineBatchCounts();
    // The origin (baseline start) of each line of the last rebuild.
    std::vector<Vec2> getLineOrigins();
    std::shared_ptr<Font> getFont();

private:
    float lineHeightLocked();
    void setTextLocked(std::vector<uint32_t> codepoints);

    std::vector<uint32_t> text;
    std::string textId;
    std::weak_ptr<Font> font;
    Colour tint {1.0f, 1.0f, 1.0f, 1.0f};
    TextSettings settings;
    bool baselineMode = false;
    int32_t justification = JustifyStart;
    bool wrap = false;
    std::atomic<bool> dirty {true};
    Vec2 textOffset {0.0f, 0.0f};
    std::vector<LineRecord> lines;
    std::vector<TextGeometry> lineGeometry;
};

// The names of JUSTIFY: "Start" 0, "Centre" 1, "End" 2.
const std::map<std::string, int32_t>& justificationNames();

} // namespace VQ
