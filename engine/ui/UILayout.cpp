// Layout rules and the solver: rule choice, placement order from the
// neighbour tags, and the size and position formulas.
#include "engine/ui/UILayout.h"

#include "engine/core/AppServices.h"
#include "engine/core/Log.h"
#include "engine/core/XMLNode.h"
#include "engine/ui/ElementLock.h"
#include "engine/ui/UIElement.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace VQ {

namespace {

// A padding strictly between -1 and 1 is a fraction of the span, floored.
float resolvePad(float value, float span)
{
    // A value strictly between -1 and 1 is read as a fraction of the span, so 0.25 on a span of
    // 400 gives floor(100) = 100 units; 12, -1 and 1 are taken as plain units.
    if (value > -1.0f && value < 1.0f)
        return std::floor(value * span);
    return value;
}

// Flags such as NOX or SCALE are set when the attribute is present at all, whatever its value.
bool present(const XMLNode& node, const char* key) { return node.findAttribute(key) != nullptr; }

} // namespace

UILayout::UILayout(UIElement* owner) : element(owner) {}

// Each field gets a default when its attribute is absent: 0 for numbers, an empty string for tags,
// and a centred, relative pivot.
void UILayout::configure(const XMLNode& node)
{
    tag = node.getStringAttribute("TAG");
    active = !present(node, "INACTIVE");
    minX = node.getFloatAttribute("MINX", 0.0f);
    minY = node.getFloatAttribute("MINY", 0.0f);
    minRX = node.getFloatAttribute("MINRX", 0.0f);
    minRY = node.getFloatAttribute("MINRY", 0.0f);
    const std::string o = node.getStringAttribute("Orientation");
    // 1 means portrait and 2 landscape; selectLayout skips a portrait rule when the span is wider
    // than tall, and the reverse for landscape. A square span passes both.
    orientation = o == "Portrait" ? 1 : (o == "Landscape" ? 2 : 0);
    noX = present(node, "NOX");
    noY = present(node, "NOY");
    noXSize = present(node, "NOXSIZE");
    noYSize = present(node, "NOYSIZE");
    hasXSize = present(node, "XSIZE");
    // hasXSize tells an explicit XSIZE of 0 apart from no XSIZE, which computeExtent treats
    // differently.
    xSize = hasXSize ? node.getFloatAttribute("XSIZE", 0.0f) : 0.0f;
    hasYSize = present(node, "YSIZE");
    ySize = hasYSize ? node.getFloatAttribute("YSIZE", 0.0f) : 0.0f;
    rxSize = node.getFloatAttribute("RXSIZE", 0.0f);
    rySize = node.getFloatAttribute("RYSIZE", 0.0f);
    padLowX = node.getFloatAttribute("PADLX", 0.0f);
    padHighX = node.getFloatAttribute("PADHX", 0.0f);
    padLowY = node.getFloatAttribute("PADLY", 0.0f);
    padHighY = node.getFloatAttribute("PADHY", 0.0f);
    padX = node.getFloatAttribute("PADX", 0.0f);
    justifyX = node.getFloatAttribute("JUSTIFYX", 0.0f);
    alignX = node.getFloatAttribute("ALIGNX", 0.0f);
    neighbourX = node.getStringAttribute("NEIGHBOURX");
    padY = node.getFloatAttribute("PADY", 0.0f);
    justifyY = node.getFloatAttribute("JUSTIFYY", 0.0f);
    alignY = node.getFloatAttribute("ALIGNY", 0.0f);
    neighbourY = node.getStringAttribute("NEIGHBOURY");
    scaleSizes = present(node, "SCALE");
    hasRotation = present(node, "ROT");
    const double degrees = node.getDoubleAttribute("ROT", 0.0);
    // ROT is given in degrees and stored in radians, so 90 becomes about 1.5708.
    rotation = hasRotation ? static_cast<float>(degrees * 3.14159265358979323846 / 180.0) : 0.0f;
    pivot = node.getVec2Attribute("PIVOT", Vec2{0.5f, 0.5f});
    pivotIsRelative = !present(node, "PIVOT_ABS");
}

// Gathers one axis's fields so computePlace and computeExtent serve both axes with one formula.
// The neighbour tag is held by pointer into this rule, so an Axis must not outlive it.
UILayout::Axis UILayout::axis(bool horizontal) const
{
    if (horizontal)
        return Axis{noX, noXSize, hasXSize, xSize, padLowX, padHighX, padX, justifyX, alignX, &neighbourX, true};
    return Axis{noY, noYSize, hasYSize, ySize, padLowY, padHighY, padY, justifyY, alignY, &neighbourY, false};
}

// Example: pad 0, justify 0.5, align 0.5, own width 100, span 400 gives 0 - 50 + 200 = 150, which
// centres the element. Justify reads the element's current size, so placeChild sets the size
// before the position.
float UILayout::computePlace(const Axis& a, float span) const
{
    const Vec2 current = element->getPosition();
    if (a.noPosition)
        return a.horizontal ? current.x : current.y;
    float v = a.pad;
    if (a.pad > -1.0f && a.pad < 1.0f)
        v = std::floor(a.pad * span);
    if (a.justify != 0.0f) {
        const Vec2 own = element->getSize();
        v -= (a.horizontal ? own.x : own.y) * a.justify;
    }
    if (a.neighbour->empty())
        return v + a.align * span;
    std::shared_ptr<UIElement> owner = element->getParent();
    std::shared_ptr<UIElement> n = owner ? owner->findChildByTag(*a.neighbour) : nullptr;
    // With an unknown neighbour, the padding alone is returned and align is not applied.
    if (!n) {
        logMessage(LogProblem, "UILayout: %s layout has unknown neighbour (%s) on %s.", element->getTag().c_str(),
            a.neighbour->c_str(), a.horizontal ? "x" : "y");
        return v;
    }
    const Vec2 np = n->getPosition();
    const Vec2 ns = n->getSize();
    // With a neighbour, the coordinate is measured from the sibling's position plus align times
    // its size. Align 1 with pad 5 starts 5 units past the neighbour's right (or top) edge.
    return a.horizontal ? v + np.x + ns.x * a.align : v + np.y + ns.y * a.align;
}

// Paddings are scaled by the display factor k even when the size is a fraction of the span. A
// result that is not positive is taken from the far end: XSIZE -20 on span 300 gives -20, which
// becomes 280. XSIZE 0.5 gives 150.
float UILayout::computeExtent(const Axis& a, float span) const
{
    const float k = scaleSizes ? currentDisplayScale() : 1.0f;
    if (a.noSize) {
        const Vec2 own = element->getSize();
        return a.horizontal ? own.x : own.y;
    }
    const float high = resolvePad(a.padHigh, span);
    const float low = resolvePad(a.padLow, span);
    if (a.hasSize) {
        const float v = a.sizeValue;
        const float m = (v > 1.0f || v < -1.0f) ? k : span;
        const float w = v * m - (low + high) * k;
        return w > 0.0f ? w : std::max(w + span, 0.0f);
    }
    // The span minus both paddings, never below 0. On span 300, PADLX 0.1 gives 30 and PADHX 10
    // gives 10, for a width of 260.
    if (a.neighbour->empty())
        return std::max(0.0f, span - (low + high));
    std::shared_ptr<UIElement> owner = element->getParent();
    std::shared_ptr<UIElement> n = owner ? owner->findChildByTag(*a.neighbour) : nullptr;
    float available = span;
    // Align above 0.5 measures from the neighbour's point to the span's end; otherwise from 0 to
    // that point. A missing neighbour leaves the whole span and logs nothing here.
    if (n) {
        const Vec2 np = n->getPosition();
        const Vec2 ns = n->getSize();
        const float edge = a.horizontal ? a.align * ns.x + np.x : a.align * ns.y + np.y;
        available = a.align > 0.5f ? span - edge : edge;
    }
    return std::max(0.0f, available - (low + high));
}

float UILayout::computeX(float spanWidth) const { return computePlace(axis(true), spanWidth); }
float UILayout::computeY(float spanHeight) const { return computePlace(axis(false), spanHeight); }
float UILayout::computeWidth(float spanWidth) const { return computeExtent(axis(true), spanWidth); }
float UILayout::computeHeight(float spanHeight) const { return computeExtent(axis(false), spanHeight); }

// --- The element's side of layout -------------------------------------------

namespace {
// Collects the rule's distinct, non-empty neighbour tags. The parent's orderChildrenForLayout
// reads these as the child's dependencies.
void addNeighbourTags(std::vector<std::string>& tags, const UILayout& rule)
{
    for (const std::string* t : {&rule.neighbourX, &rule.neighbourY}) {
        if (!t->empty() && std::find(tags.begin(), tags.end(), *t) == tags.end())
            tags.push_back(*t);
    }
}
} // namespace

// Replaces every rule, and rebuilds the neighbour tags from the new rule alone. A null rule leaves
// none, so selectLayout would then fail.
void UIElement::setLayout(const std::shared_ptr<UILayout>& rule)
{
    ElementLock lock(*this);
    layouts.clear();
    neighbourTags.clear();
    if (rule) {
        layouts.push_back(rule);
        addNeighbourTags(neighbourTags, *rule);
    }
}

// Tags accumulate over all rules, so a child depends on the union of every rule's neighbours.
void UIElement::addLayout(const std::shared_ptr<UILayout>& rule)
{
    if (!rule)
        return;
    ElementLock lock(*this);
    layouts.push_back(rule);
    addNeighbourTags(neighbourTags, *rule);
}

std::vector<std::shared_ptr<UILayout>> UIElement::getLayouts()
{
    ElementLock lock(*this);
    return layouts;
}

std::vector<std::string> UIElement::getNeighbourTags()
{
    ElementLock lock(*this);
    return neighbourTags;
}

// orderChildrenForLayout reads only the children, not the rule's fields, so every rule receives
// the same order.
void UIElement::updateLayoutOrder()
{
    ElementLock lock(*this);
    for (auto& rule : layouts)
        orderChildrenForLayout(*rule);
}

// Orders the children so that each comes after the siblings it names as neighbours. Tags that name
// no sibling are ignored. Children [A, B], where A names B, give the order B, A. A sweep that
// places nobody means a cycle; a child naming its own tag is one, and it is fatal.
void UIElement::orderChildrenForLayout(UILayout& rule)
{
    ElementLock lock(*this);
    std::set<std::string> childTags;
    for (auto& child : children)
        childTags.insert(child->getTag());
    rule.placementOrder.clear();
    std::set<std::string> placed;
    std::vector<std::pair<std::string, std::vector<std::string>>> waiting;
    for (auto& child : children) {
        std::vector<std::string> dependencies;
        for (const std::string& n : child->getNeighbourTags()) {
            if (childTags.count(n))
                dependencies.push_back(n);
        }
        const bool ready = std::all_of(
            dependencies.begin(), dependencies.end(), [&](const std::string& d) { return placed.count(d) != 0; });
        std::string childTag = child->getTag();
        if (ready) {
            rule.placementOrder.push_back(childTag);
            placed.insert(childTag);
        } else {
            waiting.emplace_back(std::move(childTag), std::move(dependencies));
        }
    }
    while (!waiting.empty()) {
        bool progress = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const bool ready = std::all_of(it->second.begin(), it->second.end(),
                [&](const std::string& d) { return placed.count(d) != 0; });
            if (ready) {
                rule.placementOrder.push_back(it->first);
                placed.insert(it->first);
                it = waiting.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        if (!progress)
            fatalError("Invalid UILayout: cyclic dependency");
    }
}

// The first fitting rule is always taken, because the best minimums start at -1. A later rule
// replaces it only when both its minimums are at least as large, and a tie goes to the later rule.
// A zero MINX uses MINRX times the height: a span of 800×600 with MINRX 1.2 needs a width of 720.
std::shared_ptr<UILayout> UIElement::selectLayout(Vec2 span)
{
    const float w = span.x;
    const float h = span.y;
    if (w < 0.0f || h < 0.0f)
        fatalError("Attempting to layout for a negative sizes on %s", getTag().c_str());
    ElementLock lock(*this);
    std::shared_ptr<UILayout> best;
    float bestMinW = -1.0f;
    float bestMinH = -1.0f;
    for (auto& rule : layouts) {
        if (!rule->active)
            continue;
        if ((rule->orientation == 1 && w > h) || (rule->orientation == 2 && h > w))
            continue;
        const float minW = rule->minX == 0.0f ? h * rule->minRX : rule->minX;
        const float minH = rule->minY == 0.0f ? w * rule->minRY : rule->minY;
        if (minW > w || minH > h)
            continue;
        if (minW >= bestMinW && minH >= bestMinH) {
            best = rule;
            bestMinW = minW;
            bestMinH = minH;
        }
    }
    if (!best)
        fatalError("Invalid layout for UI. None exists for span (%f, %f) on %s.", static_cast<double>(w),
            static_cast<double>(h), getTag().c_str());
    return best;
}

// The rule is chosen for this element's own size. The children are placed in that rule's order,
// then each child lays out its subtree, in child-list order.
void UIElement::layout()
{
    ElementLock lock(*this);
    const Vec2 span = getSize();
    std::shared_ptr<UILayout> rule = selectLayout(span);
    // Copied, because updateLayoutOrder below rewrites rule->placementOrder.
    std::vector<std::string> order = rule->placementOrder;
    for (const std::string& childTag : order) {
        std::shared_ptr<UIElement> child = findChildByTag(childTag);
        if (!child) {
            // A child's tag changed after the order was made (a layout file
            // loaded into an element that already was a child): order again
            // rather than leave every later child unplaced.
            logMessage(LogProblem, "UILayout: %s placement order names no child (%s); ordering again.",
                getTag().c_str(), childTag.c_str());
            updateLayoutOrder();
            order = rule->placementOrder;
            // Children placed before the miss are placed again in the new order; tags still naming
            // no child are skipped.
            for (const std::string& again : order) {
                if (std::shared_ptr<UIElement> c = findChildByTag(again))
                    placeChild(c, span);
            }
            break;
        }
        placeChild(child, span);
    }
    // The recursion runs over a snapshot of the child list.
    const std::vector<std::shared_ptr<UIElement>> list = children;
    for (auto& child : list)
        child->layout();
}

namespace {
// A rule whose numbers overflow (a size of 1e999, infinite paddings taken
// from each other) would give the child an infinite or undefined extent, and
// its own children no rule that fits: such values become 0, with a message.
Vec2 finiteOrZero(Vec2 v, UIElement& child, const char* what)
{
    if (std::isfinite(v.x) && std::isfinite(v.y))
        return v;
    logMessage(LogProblem, "UILayout: %s layout gives a %s that is not a finite number; using 0.",
        child.getTag().c_str(), what);
    // Only the component that is not finite is replaced, so (inf, 40) becomes (0, 40).
    return Vec2{std::isfinite(v.x) ? v.x : 0.0f, std::isfinite(v.y) ? v.y : 0.0f};
}
} // namespace

// The child picks one of its own rules for the parent's span, and this is fatal when none fits.
// Size comes before position because justify and NOXSIZE read the current size. Rotation stays
// unchanged when the rule has no ROT.
void UIElement::placeChild(const std::shared_ptr<UIElement>& child, Vec2 span)
{
    std::shared_ptr<UILayout> rule = child->selectLayout(span);
    child->setSize(finiteOrZero(child->computeSize(*rule, span), *child, "size"));
    child->setPosition(finiteOrZero(child->computePosition(*rule, span), *child, "position"));
    child->setRotation(child->computeRotation(*rule));
    bool relative = true;
    const Vec2 p = child->computePivot(*rule, relative);
    child->setPivot(p, relative);
}

// Null children and elements that are not this element's children are ignored. Siblings that name
// this child as a neighbour are not placed again.
void UIElement::layoutChild(const std::shared_ptr<UIElement>& child)
{
    if (!child)
        return;
    ElementLock lock(*this);
    if (child->getParent().get() != this)
        return;
    placeChild(child, getSize());
    child->layout();
}

void UIElement::layoutChildByTag(const std::string& childTag)
{
    std::shared_ptr<UIElement> child = findChildByTag(childTag);
    if (child)
        layoutChild(child);
}

// A positive RXSIZE makes the width a multiple of the height formula: a height of 200 with RXSIZE
// 1.5 gives 300. With both RXSIZE and RYSIZE set, each dimension uses the other's plain formula,
// not the other's derived value.
Vec2 UIElement::computeSize(const UILayout& rule, Vec2 span)
{
    const float width = rule.rxSize > 0.0f ? rule.computeHeight(span.y) * rule.rxSize : rule.computeWidth(span.x);
    const float height = rule.rySize > 0.0f ? rule.computeWidth(span.x) * rule.rySize : rule.computeHeight(span.y);
    return Vec2{width, height};
}

Vec2 UIElement::computePosition(const UILayout& rule, Vec2 span)
{
    return Vec2{rule.computeX(span.x), rule.computeY(span.y)};
}

float UIElement::computeRotation(const UILayout& rule) { return rule.hasRotation ? rule.rotation : getRotation(); }

// The relative flag is returned through the out-parameter, for placeChild to pass to setPivot.
Vec2 UIElement::computePivot(const UILayout& rule, bool& relative)
{
    relative = rule.pivotIsRelative;
    return rule.pivot;
}

} // namespace VQ
