// The label: text to lines on every change, lines to quads lazily on draw.
#include "engine/ui/Label.h"

#include "engine/core/AppServices.h"
#include "engine/core/Game.h"
#include "engine/core/Log.h"
#include "engine/core/Unicode.h"
#include "engine/core/XMLNode.h"
#include "engine/graphics/Shader.h"
#include "engine/graphics/Texture.h"
#include "engine/text/Font.h"
#include "engine/text/FontLibrary.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UILayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VQ {

// Maps JUSTIFY attribute values to justification numbers. configure ignores any other value and
// keeps the current justification.
const std::map<std::string, int32_t>& justificationNames()
{
    static const std::map<std::string, int32_t> names = {{"Start", 0}, {"Centre", 1}, {"End", 2}};
    return names;
}

// No font is set yet, so setText stores the text but relayoutText leaves the lines empty. They are
// built once setFont runs.
Label::Label(const std::string& initialText)
{
    if (Game* game = currentGame())
        setShader(game->getShader("vq.ui.font_rgb"));
    setText(initialText);
}

Label::~Label() = default;

std::shared_ptr<Label> Label::create()
{
    return std::make_shared<Label>();
}

void Label::setSize(Vec2 newSize)
{
    // Under the mutex: the line records are rebuilt here while input
    // callbacks may set the text from the main thread.
    ElementLock lock(*this);
    const Vec2 old = getSize();
    // An unchanged size returns early, so repeated layouts at the same size do not rewrap the
    // text.
    if (old.x == newSize.x && old.y == newSize.y)
        return;
    UIElement::setSize(newSize);
    relayoutText();
    dirty.store(true);
}

void Label::setText(const std::string& utf8)
{
    // The UTF-8 to UTF-32 conversion runs before the lock is taken, so it is not done while
    // holding the lock. Plain text clears textId, since it stands for no localisation key.
    std::vector<uint32_t> codepoints = Unicode::utf8ToUtf32(utf8);
    ElementLock lock(*this);
    textId.clear();
    setTextLocked(std::move(codepoints));
}

void Label::setLocalisedText(const std::string& key, const std::string& localised)
{
    std::vector<uint32_t> codepoints = Unicode::utf8ToUtf32(localised);
    ElementLock lock(*this);
    textId = key;
    setTextLocked(std::move(codepoints));
}

// The caller holds the lock. Identical codepoints return without relayout or marking dirty, though
// the caller has already updated textId.
void Label::setTextLocked(std::vector<uint32_t> codepoints)
{
    if (codepoints == text)
        return;
    text = std::move(codepoints);
    relayoutText();
    dirty.store(true);
}

// The font is held weakly, through lock() and expired(). Once it goes, draw returns early, and
// relayout leaves no lines.
void Label::setFont(const std::shared_ptr<Font>& newFont)
{
    ElementLock lock(*this);
    if (font.lock() == newFont)
        return;
    font = newFont;
    relayoutText();
    dirty.store(true);
}

void Label::setFontSize(int32_t fontSize)
{
    ElementLock lock(*this);
    if (settings.fontSize == fontSize)
        return;
    settings.fontSize = fontSize;
    relayoutText();
    dirty.store(true);
}

// Colour does not change line metrics, so only the geometry is marked for rebuilding, with no
// relayout.
void Label::setColour(const Colour& colour)
{
    ElementLock lock(*this);
    if (sameColour8(colour, settings.colour))
        return;
    settings.colour = colour;
    dirty.store(true);
}

// Justification only moves lines horizontally in rebuildText, so no relayout is needed.
void Label::setJustification(int32_t value)
{
    ElementLock lock(*this);
    if (value == justification)
        return;
    justification = value;
    dirty.store(true);
}

void Label::setWrap(bool wrapAtWidth)
{
    ElementLock lock(*this);
    if (wrap == wrapAtWidth)
        return;
    wrap = wrapAtWidth;
    relayoutText();
    dirty.store(true);
}

// Does not mark the geometry dirty, since the mode affects only computePosition.
void Label::setBaselineMode(bool on)
{
    ElementLock lock(*this);
    baselineMode = on;
}

// The font is set first because the later setters relayout with it. A missing FONT or an unloaded
// font is fatal. FONTSIZE defaults to 8 and COLOUR to opaque black.
void Label::configure(const XMLNode& node)
{
    UIElement::configure(node);
    const std::string fontName = node.getStringAttribute("FONT");
    if (fontName.empty())
        fatalError("Label %s lacks FONT.", getTag().c_str());
    FontLibrary* library = currentFontLibrary();
    std::shared_ptr<Font> named = library ? library->find(fontName) : nullptr;
    if (!named)
        fatalError("Font not loaded: %s", fontName.c_str());
    setFont(named);
    setFontSize(node.getIntAttribute("FONTSIZE", 8));
    setColour(node.getColourAttribute<Colour>("COLOUR", Colour {0.0f, 0.0f, 0.0f, 1.0f}));
    const std::string justify = node.getStringAttribute("JUSTIFY");
    if (!justify.empty()) {
        auto found = justificationNames().find(justify);
        if (found != justificationNames().end())
            setJustification(found->second);
    }
    setWrap(node.findAttribute("WRAPX") != nullptr);
    // TEXTID takes precedence over TEXT. An empty localisation leaves shown empty.
    std::string shown;
    const std::string key = node.getStringAttribute("TEXTID");
    if (!key.empty()) {
        Game* game = currentGame();
        shown = game ? game->localise(key) : std::string();
    } else {
        shown = node.getStringAttribute("TEXT");
    }
    // The stroke is given in element units and stored as whole device pixels. At scale 2, a stroke
    // of 1.5 gives 3 and a stroke of 0.4 gives 0. With STROKE absent or 0, the existing outline is
    // left as it is.
    const float stroke = node.getFloatAttribute("STROKE", 0.0f);
    if (stroke > 0.0f) {
        const Colour strokeColour = node.getColourAttribute<Colour>("STROKECOLOUR", Colour {0.0f, 0.0f, 0.0f, 1.0f});
        ElementLock lock(*this);
        const auto px = static_cast<int32_t>(std::floor(currentDisplayScale() * stroke));
        if (px != settings.outlineWidth || !sameColour8(strokeColour, settings.outlineColour)) {
            settings.outlineWidth = px;
            settings.outlineColour = strokeColour;
            dirty.store(true);
        }
    }
    // Baseline mode is on unless NOBASELINE is present.
    setBaselineMode(node.findAttribute("NOBASELINE") == nullptr);
    // LINESPACING is converted to device pixels the same way as the stroke. hasLineHeight marks
    // the spacing as set.
    if (node.findAttribute("LINESPACING")) {
        const float spacing = node.getFloatAttribute("LINESPACING", 0.0f);
        ElementLock lock(*this);
        const auto px = static_cast<int32_t>(std::floor(currentDisplayScale() * spacing));
        if (!settings.hasLineHeight || px != settings.lineHeight) {
            settings.hasLineHeight = true;
            settings.lineHeight = px;
            dirty.store(true);
        }
    }
    if (!key.empty()) {
        // Without a localised text the label keeps what it shows, but the
        // key is still the one it stands for.
        ElementLock lock(*this);
        if (shown.empty())
            textId = key;
        else
            setLocalisedText(key, shown);
    } else if (!shown.empty()) {
        setText(shown);
    }
}

// The caller holds the lock. Only the line records are rebuilt here; the quads wait for draw.
// Wrapping uses the current width, which is why setSize relayouts.
void Label::relayoutText()
{
    lines.clear();
    std::shared_ptr<Font> f = font.lock();
    if (text.empty() || !f)
        return;
    if (wrap)
        buildGlyphRuns(wrapText(*f, text, getSize().x, settings));
    else
        buildGlyphRuns(splitLines(text));
}

// textOffset becomes the largest left overhang and the largest descent over all lines; descents of
// 3 and 5 give y = 5. Starting from the first line rather than zero lets negative values survive
// when every line has them.
void Label::buildGlyphRuns(const std::vector<std::vector<uint32_t>>& newLines)
{
    lines.clear();
    if (std::shared_ptr<Font> f = font.lock()) {
        lines.reserve(newLines.size());
        for (const std::vector<uint32_t>& line : newLines)
            lines.push_back({line, measureLine(*f, line.data(), static_cast<int64_t>(line.size()), settings)});
    }
    // With no lines the offset is (0, 0): nothing hangs below or left.
    textOffset = Vec2 {0.0f, 0.0f};
    if (lines.empty())
        return;
    textOffset = Vec2 {lines[0].box.leftOverhang, lines[0].box.descent};
    for (const LineRecord& r : lines) {
        textOffset.x = std::max(textOffset.x, r.box.leftOverhang);
        textOffset.y = std::max(textOffset.y, r.box.descent);
    }
}

// Gives 0 when the font has gone.
float Label::lineHeightLocked()
{
    std::shared_ptr<Font> f = font.lock();
    return f ? f->getLineHeight(settings, true) : 0.0f;
}

// A zero-width or zero-height box leaves no geometry but still clears the dirty flag, so draw does
// not retry every frame. y starts at the top line's baseline and drops one line height per line.
// For 3 lines with a line height of 20 and a last descent of 4, the baselines fall at 44, 24 and
// 4.
void Label::rebuildText()
{
    ElementLock lock(*this);
    lineGeometry.clear();
    const Vec2 box = getSize();
    if (box.x == 0.0f || box.y == 0.0f) {
        dirty.store(false);
        return;
    }
    const float lh = lineHeightLocked();
    const float pixels = currentDisplayScale();
    float y = lines.empty() ? 0.0f : static_cast<float>(lines.size() - 1) * lh + lines.back().box.descent;
    if (std::shared_ptr<Font> f = font.lock()) {
        for (const LineRecord& r : lines) {
            float x = textOffset.x;
            const bool rightToLeft = r.box.direction == 1;
            if (justification == JustifyCentre)
                x = (box.x - r.box.width) * 0.5f;
            else if (justification == JustifyEnd && !rightToLeft)
                x = box.x - r.box.width;
            else if (justification == JustifyStart && rightToLeft)
                x = box.x - r.box.width;
            const std::vector<GlyphPlacement> glyphs =
                layoutLine(*f, r.codepoints.data(), static_cast<int64_t>(r.codepoints.size()), settings);
            // On whole device pixels, as the glyphs are, so none is smeared.
            const Vec3 origin {std::round(x * pixels) / pixels, std::round(y * pixels) / pixels, 0.0f};
            lineGeometry.push_back(buildTextGeometry(Mat4::translation(origin), glyphs, 1.0f));
            y -= lh;
        }
    }
    dirty.store(false);
}

// The geometry is rebuilt lazily here, on the draw thread, whenever a setter has marked it dirty.
// The colour filter uses tint scaled by alpha. Each line sets its own world matrix, and each batch
// prepares its texture on first use.
void Label::draw(const Mat4& projection, const Mat4& world, float alpha)
{
    ElementLock lock(*this);
    if (text.empty() || font.expired())
        return;
    if (dirty.load())
        rebuildText();
    if (lineGeometry.empty() || !shader)
        return;
    shader->setMat4(UniformRole::Projection, projection);
    shader->setColour(UniformRole::ColourFilter, Colour {tint.r, tint.g, tint.b, tint.a * alpha});
    Shader::bind(shader);
    for (const TextGeometry& line : lineGeometry) {
        shader->setMat4(UniformRole::World, Mat4::multiply(world, line.placement));
        for (const TextBatch& batch : line.batches) {
            if (batch.texture->isInvalid())
                batch.texture->prepare();
            shader->setTextureByName("texture", batch.texture->getTextureId());
            shader->setColour(UniformRole::Colour, batch.colour);
            batch.buffer->draw(shader);
        }
    }
}

// With noXSize the width is the widest line. With noYSize and a width that differs from the
// current one, the text is rewrapped at the new width only to measure it; the stored lines are
// left as they are. Otherwise the stored lines are used: a first line of height 16 and descent 4,
// a last descent of 4, 3 lines and a line height of 20 give 12 + 4 + 40 = 56.
Vec2 Label::computeSize(const UILayout& rule, Vec2 span)
{
    Vec2 result = UIElement::computeSize(rule, span);
    ElementLock lock(*this);
    if (rule.noXSize) {
        float widest = 0.0f;
        for (const LineRecord& r : lines)
            widest = std::max(widest, r.box.width);
        result.x = widest;
    }
    if (rule.noYSize) {
        const float lh = lineHeightLocked();
        std::shared_ptr<Font> f = font.lock();
        if (wrap && !text.empty() && result.x != getSize().x) {
            if (!f) {
                result.y = 0.0f;
            } else {
                const auto wrapped = wrapText(*f, text, result.x, settings);
                float top = -std::numeric_limits<float>::infinity();
                float bottom = std::numeric_limits<float>::infinity();
                for (size_t i = 0; i < wrapped.size(); ++i) {
                    const LineMetrics m =
                        measureLine(*f, wrapped[i].data(), static_cast<int64_t>(wrapped[i].size()), settings);
                    // Each later line sits one line height lower. top - bottom spans from the
                    // highest ascent to the lowest descent.
                    const float shift = static_cast<float>(i) * lh;
                    bottom = std::min(bottom, -m.descent - shift);
                    top = std::max(top, m.height - m.descent - shift);
                }
                result.y = wrapped.empty() ? 0.0f : top - bottom;
            }
        } else if (!lines.empty()) {
            const LineMetrics& first = lines.front().box;
            result.y = (first.height - first.descent) + lines.back().box.descent
                + static_cast<float>(lines.size() - 1) * lh;
        }
    }
    if (rule.noXSize || rule.noYSize) {
        // Even device-pixel sizes keep centred labels on whole pixels.
        const float s = currentDisplayScale();
        // At scale 2, a width of 10.25 is ceil(20.5) = 21 device pixels, which is odd, so the
        // width grows by 0.5 to 10.75.
        const auto w = static_cast<int64_t>(std::ceil(result.x * s));
        const auto h = static_cast<int64_t>(std::ceil(result.y * s));
        if (w % 2 != 0)
            result.x += 1.0f / s;
        if (h % 2 != 0)
            result.y += 1.0f / s;
    }
    return result;
}

Vec2 Label::computePosition(const UILayout& rule, Vec2 span)
{
    // With a textOffset.y of 5, a computed y of 100 becomes 95.
    Vec2 p = UIElement::computePosition(rule, span);
    ElementLock lock(*this);
    // Only a y the rule computes is a baseline: a kept y is the bottom edge
    // the last placement gave, and lowering it again would sink the label
    // at every layout.
    if (baselineMode && !rule.noY)
        p.y -= textOffset.y;
    return p;
}

// Measures any string with this label's font, settings and wrap width, without changing the label.
// The width runs from the leftmost overhang to the farthest right edge: overhangs 1 and -2 with
// widths 50 and 40 give 51 - (-2) = 53.
Vec2 Label::measureText(const std::string& utf8, Vec2* second)
{
    if (second)
        *second = Vec2 {0.0f, 0.0f};
    ElementLock lock(*this);
    std::shared_ptr<Font> f = font.lock();
    const std::vector<uint32_t> codepoints = Unicode::utf8ToUtf32(utf8);
    if (!f || codepoints.empty())
        return Vec2 {0.0f, 0.0f};
    const auto measured = wrap ? wrapText(*f, codepoints, getSize().x, settings) : splitLines(codepoints);
    float right = -std::numeric_limits<float>::infinity();
    float left = std::numeric_limits<float>::infinity();
    float top = -std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
    for (const std::vector<uint32_t>& line : measured) {
        const LineMetrics m = measureLine(*f, line.data(), static_cast<int64_t>(line.size()), settings);
        right = std::max(right, m.leftOverhang + m.width);
        left = std::min(left, m.leftOverhang);
        top = std::max(top, m.descent + m.height);
        bottom = std::min(bottom, m.descent);
    }
    if (measured.empty())
        return Vec2 {0.0f, 0.0f};
    return Vec2 {right - left, top - bottom};
}

// Like the getters below, returns a copy taken under the lock, because setters rebuild these
// members from any thread.
std::vector<uint32_t> Label::getText()
{
    ElementLock lock(*this);
    return text;
}

std::string Label::getTextId()
{
    ElementLock lock(*this);
    return textId;
}

std::vector<Label::LineRecord> Label::getLines()
{
    ElementLock lock(*this);
    return lines;
}

Vec2 Label::getTextOffset()
{
    ElementLock lock(*this);
    return textOffset;
}

TextSettings Label::getTextSettings()
{
    ElementLock lock(*this);
    return settings;
}

int32_t Label::getJustification()
{
    ElementLock lock(*this);
    return justification;
}

bool Label::isBaselineMode()
{
    ElementLock lock(*this);
    return baselineMode;
}

bool Label::isWrapping()
{
    ElementLock lock(*this);
    return wrap;
}

std::vector<size_t> Label::getLineBatchCounts()
{
    ElementLock lock(*this);
    std::vector<size_t> counts;
    for (const TextGeometry& g : lineGeometry)
        counts.push_back(g.batches.size());
    return counts;
}

std::vector<Vec2> Label::getLineOrigins()
{
    ElementLock lock(*this);
    std::vector<Vec2> origins;
    for (const TextGeometry& g : lineGeometry)
        origins.push_back(Vec2 {g.placement.m[12], g.placement.m[13]});
    return origins;
}

std::shared_ptr<Font> Label::getFont()
{
    ElementLock lock(*this);
    return font.lock();
}

} // namespace VQ
