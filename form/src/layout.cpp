// The placing rules, the density scaling and the splitter's drag steps.
#include "velmoor/form/layout.h"

#include "velmoor/form/errors.h"

#include <algorithm>

namespace velmoor::form {

int RoundDiv(long long numerator, long long denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const long long twice = 2 * numerator;
    if (numerator >= 0) return static_cast<int>((twice + denominator) / (2 * denominator));
    return -static_cast<int>((-twice + denominator) / (2 * denominator));
}

unsigned ParseAnchors(std::string_view text)
{
    unsigned anchors = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) continue;
        if (part == "akLeft") anchors |= akLeft;
        else if (part == "akTop") anchors |= akTop;
        else if (part == "akRight") anchors |= akRight;
        else if (part == "akBottom") anchors |= akBottom;
        else throw ELayoutError("Invalid anchor " + std::string(part));
    }
    return anchors;
}

FormLayout::FormLayout(const FormDescription& d)
{
    designClient_ = Size{d.window.bounds.width, d.window.bounds.height};
    position_ = Point{static_cast<int>(d.window.numberProperty("Left").value_or(0)),
                      static_cast<int>(d.window.numberProperty("Top").value_or(0))};
    placements_.reserve(d.controls.size());
    for (const ControlDescription& c : d.controls) {
        ControlPlacement p;
        p.design = c.bounds;
        if (auto anchors = c.stringProperty("Anchors")) p.anchors = ParseAnchors(*anchors);
        p.autoSize = c.boolProperty("AutoSize").value_or(false);
        placements_.push_back(p);
    }
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const ControlDescription& c = d.controls[i];
        if (c.className != "TSplitter") continue;
        Splitter s;
        s.bar = i;
        s.left = c.bounds.left;
        s.minSize = static_cast<int>(c.numberProperty("MinSize").value_or(kDefaultSplitterMinSize));
        auto neighbour = [&](const char* property) -> std::optional<std::size_t> {
            const auto name = c.stringProperty(property);
            if (!name || name->empty()) return std::nullopt;
            const int index = d.indexOf(*name);
            if (index < 0 || static_cast<std::size_t>(index) == i)
                throw ELayoutError("Splitter " + c.name + " names " + *name +
                                   " as its neighbour, which is no other control");
            return static_cast<std::size_t>(index);
        };
        s.before = neighbour("LeftControl");
        s.after = neighbour("RightControl");
        measureGaps(s);
        splitters_.push_back(s);
    }
}

void FormLayout::measureGaps(Splitter& s) const
{
    const Rect& bar = placements_[s.bar].design;
    if (s.before) s.gapBefore = s.left - placements_[*s.before].design.right();
    if (s.after) s.gapAfter = placements_[*s.after].design.left - (s.left + bar.width);
}

const FormLayout::Splitter* FormLayout::splitterOf(std::size_t control) const
{
    for (const Splitter& s : splitters_)
        if (s.bar == control) return &s;
    return nullptr;
}

FormLayout::Splitter* FormLayout::splitterOf(std::size_t control)
{
    for (Splitter& s : splitters_)
        if (s.bar == control) return &s;
    return nullptr;
}

bool FormLayout::ScaleTo(int ppi)
{
    if (ppi <= 0 || ppi == pixelsPerInch_) return false;
    const int from = pixelsPerInch_;
    auto s = [&](int v) { return Scale(v, ppi, from); };
    designClient_ = Size{s(designClient_.width), s(designClient_.height)};
    for (ControlPlacement& p : placements_)
        p.design = Rect{s(p.design.left), s(p.design.top), s(p.design.width), s(p.design.height)};
    for (Splitter& sp : splitters_) {
        sp.left = s(sp.left);
        measureGaps(sp);
    }
    pixelsPerInch_ = ppi;
    return true;
}

namespace {

struct Span {
    int start;
    int length;
};

// One axis of a control's placement (see the header).
Span placeAxis(int designStart, int designLength, int length, bool nearAnchor, bool farAnchor, int client,
               int designClient)
{
    if (nearAnchor && farAnchor)
        return {designStart, client - (designClient - (designStart + designLength)) - designStart};
    if (farAnchor) return {client - (designClient - designStart), length};
    if (nearAnchor) return {designStart, length};
    // The design centre: the sum of the design edges halved, rounded down.
    const int designCentre = (2 * designStart + designLength) / 2;
    const int centre = designClient > 0 ? RoundDiv(static_cast<long long>(client) * designCentre, designClient) : 0;
    return {centre - length / 2, length};
}

} // namespace

Rect FormLayout::placeOne(std::size_t control, Size client, Size natural) const
{
    const ControlPlacement& p = placements_[control];
    const Size own = p.autoSize ? natural : Size{p.design.width, p.design.height};
    const Span x = placeAxis(p.design.left, p.design.width, own.width, p.anchors & akLeft, p.anchors & akRight,
                             client.width, designClient_.width);
    const Span y = placeAxis(p.design.top, p.design.height, own.height, p.anchors & akTop, p.anchors & akBottom,
                             client.height, designClient_.height);
    return Rect{x.start, y.start, std::max(0, x.length), std::max(0, y.length)};
}

std::vector<Rect> FormLayout::Place(Size client, const std::function<Size(std::size_t)>& natural) const
{
    std::vector<Rect> bounds;
    bounds.reserve(placements_.size());
    for (std::size_t i = 0; i < placements_.size(); ++i)
        bounds.push_back(placeOne(i, client, placements_[i].autoSize && natural ? natural(i) : Size{}));
    for (const Splitter& s : splitters_) {
        Rect& bar = bounds[s.bar];
        bar.left = s.left;
        if (s.before) {
            Rect& b = bounds[*s.before];
            b.width = std::max(0, s.left - s.gapBefore - b.left);
        }
        if (s.after) {
            Rect& a = bounds[*s.after];
            const ControlPlacement& pa = placements_[*s.after];
            const int newLeft = s.left + bar.width + s.gapAfter;
            int width = a.width;
            if (pa.anchors & akRight) width = client.width - (designClient_.width - pa.design.right()) - newLeft;
            a.left = newLeft;
            a.width = std::max(0, width);
        }
    }
    return bounds;
}

int FormLayout::SplitterLeft(std::size_t bar) const
{
    const Splitter* s = splitterOf(bar);
    return s ? s->left : placements_[bar].design.left;
}

int FormLayout::SplitterMinSize(std::size_t bar) const
{
    const Splitter* s = splitterOf(bar);
    return s ? s->minSize : 0;
}

int FormLayout::LimitSplitterOffset(std::size_t bar, int offset, Size client) const
{
    const Splitter* s = splitterOf(bar);
    if (!s) return offset;
    const int left = s->left;
    const int barWidth = placements_[bar].design.width;
    int minLeft = s->minSize;
    if (s->before) minLeft = std::max(minLeft, placements_[*s->before].design.left + s->gapBefore);
    int maxLeft = client.width - barWidth;
    if (s->after) {
        const ControlPlacement& pa = placements_[*s->after];
        if (pa.anchors & akRight) {
            const int rightMargin = designClient_.width - pa.design.right();
            maxLeft = std::min(maxLeft, client.width - rightMargin - barWidth - s->gapAfter);
        }
    }
    if (offset > 0) offset = std::min(offset, std::max(0, maxLeft - left));
    if (offset < 0) offset = std::max(offset, std::min(0, minLeft - left));
    return offset;
}

void FormLayout::MoveSplitter(std::size_t bar, int newLeft)
{
    if (Splitter* s = splitterOf(bar)) s->left = newLeft;
}

void SplitterDrag::Press(int pointerX, int barLeft)
{
    active_ = true;
    pressX_ = pointerX;
    pressLeft_ = barLeft;
}

bool SplitterDrag::Move(int pointerX, int barLeft, LayoutHost& host, std::size_t bar, const CanOffset& canOffset)
{
    if (!active_) return false;
    int offset = host.LimitSplitterOffset(bar, pressLeft_ + (pointerX - pressX_) - barLeft);
    bool accept = true;
    if (canOffset) canOffset(offset, accept);
    if (!accept || offset == 0) return false;
    host.MoveSplitter(bar, barLeft + offset);
    return true;
}

bool SplitterDrag::Release(int pointerX, int barLeft, LayoutHost& host, std::size_t bar, const CanOffset& canOffset)
{
    const bool moved = Move(pointerX, barLeft, host, bar, canOffset);
    active_ = false;
    return moved;
}

} // namespace velmoor::form
