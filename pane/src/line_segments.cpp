// One long line cut into segments, with their estimated or measured sizes
// and places.
#include "velmoor/pane/line_segments.h"

#include "velmoor/pane/pane_text.h"

#include <algorithm>
#include <cmath>

namespace velmoor {
namespace {

// The code point whose first byte is at s[i] (well-formed UTF-8).
char32_t codePointAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1Fu) : n == 2 ? (b & 0x0Fu) : (b & 0x07u);
    for (int k = 1; k <= n && i + static_cast<std::size_t>(k) < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    return cp;
}

std::size_t shifted(std::size_t at, std::ptrdiff_t delta)
{
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + delta);
}

} // namespace

bool LineSegments::joinsPrevious(char32_t cp, IsMark isMark)
{
    if (cp == 0x200C || cp == 0x200D) return true;   // joiners
    if (cp >= 0xFE00 && cp <= 0xFE0F) return true;   // variation selectors
    if (cp >= 0xE0100 && cp <= 0xE01EF) return true; // their supplement
    if (cp >= 0x1F3FB && cp <= 0x1F3FF) return true; // skin tone modifiers
    if (cp >= 0xDC00 && cp <= 0xDFFF) return true;   // never in well-formed text
    return isMark && isMark(cp);
}

std::size_t LineSegments::segmentEnd(std::string_view s, std::size_t from, IsMark isMark)
{
    if (s.size() - from <= kSegmentBytes) return s.size();
    std::size_t cut = from + kSegmentBytes;
    while (cut > from && isUtf8Continuation(s[cut])) --cut;
    // After a blank, where one is near: a wrapped line then breaks there
    // as it would anyway.
    for (std::size_t q = cut; q > from && cut - q < kBlankSearch; --q) {
        if (s[q - 1] == ' ' || s[q - 1] == '\t') return q;
    }
    const std::size_t plain = cut;
    for (int steps = 0; cut > from && steps < 32 && joinsPrevious(codePointAt(s, cut), isMark); ++steps) {
        --cut;
        while (cut > from && isUtf8Continuation(s[cut])) --cut;
    }
    return cut > from ? cut : plain;
}

LineSegments::LineSegments(std::string_view line, Geometry geometry, IsMark isMark)
    : geometry_(geometry), isMark_(isMark)
{
    cut(line, 0, line.size(), segments_);
}

void LineSegments::cut(std::string_view line, std::size_t from, std::size_t to, std::vector<Segment>& into) const
{
    const std::string_view s = line.substr(0, to);
    do {
        Segment seg;
        seg.begin = from;
        seg.end = segmentEnd(s, from, isMark_);
        estimate(line, seg);
        into.push_back(seg);
        from = seg.end;
    } while (from < to);
}

void LineSegments::estimate(std::string_view line, Segment& seg) const
{
    const std::size_t begin = std::min(seg.begin, line.size());
    const std::string_view s = line.substr(begin, std::min(seg.end, line.size()) - begin);
    seg.characters =
        static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !isUtf8Continuation(c); }));
    seg.measured = false;
    seg.width = static_cast<double>(seg.characters) * geometry_.characterWidth;
    seg.rows = geometry_.wrap
                   ? std::max(1, static_cast<int>(std::min(1e9, std::ceil(seg.width / std::max(1.0, geometry_.width)))))
                   : 1;
    placed_ = false;
}

void LineSegments::place() const
{
    if (placed_) return;
    std::int64_t row = 0;
    double left = 0;
    for (Segment& seg : segments_) {
        seg.firstRow = row;
        seg.left = geometry_.wrap ? 0 : left;
        row += geometry_.wrap ? seg.rows : 0;
        left += seg.width;
    }
    placed_ = true;
}

std::size_t LineSegments::edited(std::string_view line, std::size_t at, std::size_t removed, std::size_t inserted)
{
    const std::size_t first = segmentOf(at);
    const std::size_t last = removed > 0 ? segmentOf(at + removed - 1) : first;
    placed_ = false;
    if (last != first || at + removed > segments_[first].end) {
        // Across segments: cut again from the first edited one.
        const std::size_t from = segments_[first].begin;
        segments_.resize(first);
        cut(line, from, line.size(), segments_);
        return first;
    }
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    segments_[first].end = shifted(segments_[first].end, delta);
    for (std::size_t i = first + 1; i < segments_.size(); ++i) {
        segments_[i].begin = shifted(segments_[i].begin, delta);
        segments_[i].end = shifted(segments_[i].end, delta);
    }
    Segment& seg = segments_[first];
    if (seg.end - seg.begin > 2 * kSegmentBytes) {
        // Grown past twice the size: cut into segments again.
        std::vector<Segment> parts;
        cut(line, seg.begin, seg.end, parts);
        segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(first));
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(first), parts.begin(), parts.end());
    } else {
        estimate(line, seg);
    }
    return first;
}

void LineSegments::setGeometry(std::string_view line, Geometry geometry)
{
    geometry_ = geometry;
    for (Segment& seg : segments_) estimate(line, seg);
}

void LineSegments::measured(std::size_t segment, int rows, double width)
{
    Segment& seg = segments_[segment];
    rows = geometry_.wrap ? std::max(1, rows) : 1;
    if (!seg.measured || rows != seg.rows || width != seg.width) placed_ = false;
    seg.measured = true;
    seg.rows = rows;
    seg.width = width;
}

const LineSegments::Segment& LineSegments::operator[](std::size_t segment) const
{
    place();
    return segments_[segment];
}

std::size_t LineSegments::segmentOf(std::size_t byte) const
{
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), byte,
                                     [](std::size_t b, const Segment& seg) { return b < seg.end; });
    return it == segments_.end() ? segments_.size() - 1 : static_cast<std::size_t>(it - segments_.begin());
}

std::size_t LineSegments::segmentAtRow(std::int64_t row) const
{
    place();
    const std::int64_t at = std::clamp<std::int64_t>(row, 0, rowCount() - 1);
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), at,
                                     [](std::int64_t r, const Segment& seg) { return r < seg.firstRow; });
    return static_cast<std::size_t>(it - segments_.begin()) - 1;
}

std::size_t LineSegments::segmentAtX(double x) const
{
    place();
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), x,
                                     [](double at, const Segment& seg) { return at < seg.left; });
    return it == segments_.begin() ? 0 : static_cast<std::size_t>(it - segments_.begin()) - 1;
}

std::int64_t LineSegments::rowCount() const
{
    if (!geometry_.wrap) return 1;
    place();
    return segments_.back().firstRow + segments_.back().rows;
}

double LineSegments::naturalWidth() const
{
    place();
    if (geometry_.wrap) {
        double widest = 0;
        for (const Segment& seg : segments_) widest = std::max(widest, seg.width);
        return widest;
    }
    return segments_.back().left + segments_.back().width;
}

} // namespace velmoor
