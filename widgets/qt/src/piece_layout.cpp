// One line of a text pane laid out in segments, each by Qt when needed.
#include "piece_layout.h"

#include "velmoor/pane/utf16.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmoor {
namespace {

// Layouts of segments kept per line: enough for the rows in view of a long
// wrapped line and the segment the caret is in.
constexpr std::size_t kKeptSegments = 4;
// How far back from a segment's size a blank is looked for to cut after.
constexpr std::size_t kBlankSearch = 512;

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

// A character that belongs to the one before it: a segment never starts
// with one, so no cluster is split.
bool joinsPrevious(char32_t cp)
{
    if (cp == 0x200C || cp == 0x200D) return true;   // joiners
    if (cp >= 0xFE00 && cp <= 0xFE0F) return true;   // variation selectors
    if (cp >= 0xE0100 && cp <= 0xE01EF) return true; // their supplement
    if (cp >= 0x1F3FB && cp <= 0x1F3FF) return true; // skin tone modifiers
    if (cp >= 0xDC00 && cp <= 0xDFFF) return true;   // never in well-formed text
    const QChar::Category c = QChar::category(static_cast<char32_t>(cp));
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}

// Where the segment that starts at `from` ends.
std::size_t segmentEnd(std::string_view s, std::size_t from)
{
    if (s.size() - from <= PieceLayout::kSegmentBytes) return s.size();
    std::size_t cut = from + PieceLayout::kSegmentBytes;
    while (cut > from && isUtf8Continuation(s[cut])) --cut;
    // After a blank, where one is near: a wrapped line then breaks there
    // as it would anyway.
    for (std::size_t q = cut; q > from && cut - q < kBlankSearch; --q) {
        if (s[q - 1] == ' ' || s[q - 1] == '\t') return q;
    }
    const std::size_t plain = cut;
    for (int steps = 0; cut > from && steps < 32 && joinsPrevious(codePointAt(s, cut)); ++steps) {
        --cut;
        while (cut > from && isUtf8Continuation(s[cut])) --cut;
    }
    return cut > from ? cut : plain;
}

} // namespace

PieceLayout::PieceLayout(const PaneText& text, std::int64_t piece, const QFont& font, bool wrap, int width,
                         int rowHeight)
    : text_(text), piece_(piece), size_(text.piece(piece).size()), font_(font), wrap_(wrap), width_(width),
      rowHeight_(rowHeight), characterWidth_(std::max(1, QFontMetrics(font).averageCharWidth()))
{
    cut(0, size_, segments_);
    // A line of one segment is laid out at once: its measures are exact
    // from the start, as every line's but the longest are.
    if (segments_.size() == 1) layoutOfSegment(0);
}

void PieceLayout::cut(std::size_t from, std::size_t to, std::vector<Segment>& into) const
{
    const std::string_view s = text_.piece(piece_).substr(0, to);
    do {
        Segment seg;
        seg.begin = from;
        seg.end = segmentEnd(s, from);
        estimate(seg);
        into.push_back(seg);
        from = seg.end;
    } while (from < to);
}

void PieceLayout::estimate(Segment& seg) const
{
    const std::string_view s = bytesOf(seg);
    seg.characters =
        static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !isUtf8Continuation(c); }));
    seg.measured = false;
    seg.width = static_cast<qreal>(seg.characters) * characterWidth_;
    seg.rows = wrap_ ? std::max(1, static_cast<int>(std::ceil(seg.width / std::max(1, width_)))) : 1;
    placed_ = false;
}

void PieceLayout::place() const
{
    if (placed_) return;
    std::int64_t row = 0;
    qreal left = 0;
    for (Segment& seg : segments_) {
        seg.firstRow = row;
        seg.left = wrap_ ? 0 : left;
        row += wrap_ ? seg.rows : 0;
        left += seg.width;
    }
    placed_ = true;
}

void PieceLayout::edited(std::size_t at, std::size_t removed, std::size_t inserted)
{
    const std::size_t first = segmentOf(at);
    const std::size_t last = segmentOf(at + removed > 0 ? at + removed - 1 : 0);
    const std::size_t newSize = size_ - removed + inserted;
    // The kept layouts of the segments from the first edited one on go.
    std::erase_if(kept_, [first](const Kept& k) { return k.segment >= first; });
    if (last != first || at + removed > segments_[first].end) {
        // Across segments: cut again from the first edited one.
        segments_.resize(first);
        size_ = newSize;
        cut(first == 0 ? 0 : segments_.back().end, size_, segments_);
        rtl_ = -1;
        return;
    }
    size_ = newSize;
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    segments_[first].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segments_[first].end) + delta);
    for (std::size_t i = first + 1; i < segments_.size(); ++i) {
        segments_[i].begin = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segments_[i].begin) + delta);
        segments_[i].end = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(segments_[i].end) + delta);
    }
    Segment& seg = segments_[first];
    if (seg.end - seg.begin > 2 * kSegmentBytes) {
        // Grown past twice the size: cut into segments again.
        std::vector<Segment> parts;
        cut(seg.begin, seg.end, parts);
        segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(first));
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(first), parts.begin(), parts.end());
        for (Kept& k : kept_) k.segment += parts.size() - 1;
    } else {
        estimate(seg);
    }
    if (first == 0) rtl_ = -1;
    placed_ = false;
}

QTextLayout& PieceLayout::layoutOfSegment(std::size_t segment) const
{
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (kept_[i].segment != segment) continue;
        if (i + 1 != kept_.size())
            std::rotate(kept_.begin() + static_cast<std::ptrdiff_t>(i),
                        kept_.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept_.end());
        return *kept_.back().layout;
    }
    if (kept_.size() >= kKeptSegments) kept_.erase(kept_.begin());
    Segment& seg = segments_[segment];
    const std::string_view s = bytesOf(seg);
    auto layout = std::make_unique<QTextLayout>(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())), font_);
    QTextOption option;
    option.setWrapMode(wrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (segments_.size() > 1) {
        // Every segment runs in the direction the line's start sets.
        option.setTextDirection(isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    }
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width_);
        line.setPosition(QPointF(0, static_cast<qreal>(row) * rowHeight_));
    }
    layout->endLayout();
    const int rows = wrap_ ? std::max(1, layout->lineCount()) : 1;
    const qreal width = layout->maximumWidth();
    if (!seg.measured || rows != seg.rows || width != seg.width) placed_ = false;
    seg.measured = true;
    seg.rows = rows;
    seg.width = width;
    kept_.push_back(Kept{segment, std::move(layout)});
    return *kept_.back().layout;
}

int PieceLayout::rowCount() const
{
    if (!wrap_) return 1;
    place();
    const Segment& last = segments_.back();
    return static_cast<int>(std::min<std::int64_t>(last.firstRow + last.rows, INT_MAX / 2));
}

qreal PieceLayout::naturalWidth() const
{
    place();
    if (wrap_) {
        qreal widest = 0;
        for (const Segment& seg : segments_) widest = std::max(widest, seg.width);
        return widest;
    }
    return segments_.back().left + segments_.back().width;
}

bool PieceLayout::isRightToLeft() const
{
    if (rtl_ < 0) {
        const std::string_view s = bytesOf(segments_.front());
        rtl_ = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).isRightToLeft() ? 1 : 0;
    }
    return rtl_ == 1;
}

std::size_t PieceLayout::segmentOf(std::size_t byte) const
{
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), byte,
                                     [](std::size_t b, const Segment& seg) { return b < seg.end; });
    return it == segments_.end() ? segments_.size() - 1 : static_cast<std::size_t>(it - segments_.begin());
}

std::size_t PieceLayout::segmentStart(std::size_t byte) const
{
    return segments_[segmentOf(byte)].begin;
}

std::string_view PieceLayout::bytesOf(const Segment& seg) const
{
    // The pane drops the layout of a line it changes; should one be used
    // after all, it reads within the line as it is now.
    const std::string_view s = text_.piece(piece_);
    const std::size_t begin = std::min(seg.begin, s.size());
    return s.substr(begin, std::min(seg.end, s.size()) - begin);
}

int PieceLayout::unitsIn(std::size_t segment, std::size_t byte) const
{
    const Segment& seg = segments_[segment];
    byte = std::clamp(byte, seg.begin, seg.end);
    return static_cast<int>(utf16UnitsIn(bytesOf(seg).substr(0, byte - seg.begin)));
}

std::size_t PieceLayout::byteAt(std::size_t segment, int units) const
{
    const Segment& seg = segments_[segment];
    const std::string_view s = bytesOf(seg);
    std::size_t i = 0;
    while (i < s.size() && units > 0) {
        units -= utf16UnitsOfCharacter(s[i]);
        ++i;
        while (i < s.size() && isUtf8Continuation(s[i])) ++i;
    }
    return seg.begin + i;
}

std::pair<std::size_t, int> PieceLayout::rowPlace(int row) const
{
    if (!wrap_) return {segments_.size() - 1, 0};
    // The segment that stands on the row once it is laid out: laying one
    // out may move the rows of those after it.
    for (;;) {
        const int at = std::clamp(row, 0, rowCount() - 1);
        const auto it = std::upper_bound(segments_.begin(), segments_.end(), static_cast<std::int64_t>(at),
                                         [](std::int64_t r, const Segment& seg) { return r < seg.firstRow; });
        const std::size_t segment = static_cast<std::size_t>(it - segments_.begin()) - 1;
        if (segments_[segment].measured) return {segment, at - static_cast<int>(segments_[segment].firstRow)};
        layoutOfSegment(segment);
    }
}

int PieceLayout::rowOf(std::size_t byte) const
{
    if (!wrap_) return 0;
    const std::size_t segment = segmentOf(byte);
    const QTextLine line = layoutOfSegment(segment).lineForTextPosition(unitsIn(segment, byte));
    place();
    return static_cast<int>(segments_[segment].firstRow) + (line.isValid() ? line.lineNumber() : 0);
}

std::size_t PieceLayout::rowStart(int row) const
{
    if (!wrap_) return 0;
    const auto [segment, inner] = rowPlace(row);
    const QTextLine line = layoutOfSegment(segment).lineAt(inner);
    return line.isValid() ? byteAt(segment, line.textStart()) : segments_[segment].begin;
}

std::size_t PieceLayout::rowEnd(int row) const
{
    if (!wrap_ || row >= rowCount() - 1) return size_;
    const auto [segment, inner] = rowPlace(row);
    const QTextLine line = layoutOfSegment(segment).lineAt(inner);
    if (!line.isValid()) return segments_[segment].end;
    int end = line.textStart() + line.textLength();
    if (end > line.textStart()) --end;
    return byteAt(segment, end);
}

qreal PieceLayout::xOf(std::size_t byte) const
{
    const std::size_t segment = segmentOf(byte);
    QTextLayout& layout = layoutOfSegment(segment);
    place();
    const int index = unitsIn(segment, byte);
    const QTextLine line = layout.lineForTextPosition(index);
    return segments_[segment].left + (line.isValid() ? line.cursorToX(index) : 0);
}

std::size_t PieceLayout::placeInRow(int row, qreal x) const
{
    std::size_t segment = 0;
    int inner = 0;
    if (wrap_) {
        std::tie(segment, inner) = rowPlace(row);
    } else {
        // The segment under x once it is laid out.
        for (;;) {
            place();
            const auto it = std::upper_bound(segments_.begin(), segments_.end(), x,
                                             [](qreal at, const Segment& seg) { return at < seg.left; });
            segment = it == segments_.begin() ? 0 : static_cast<std::size_t>(it - segments_.begin()) - 1;
            if (segments_[segment].measured) break;
            layoutOfSegment(segment);
        }
        x -= segments_[segment].left;
    }
    QTextLayout& layout = layoutOfSegment(segment);
    const QTextLine line = layout.lineAt(inner);
    const std::size_t at = byteAt(segment, line.isValid() ? line.xToCursor(x) : 0);
    // A segment's last row, when more rows follow, keeps the place on it,
    // as a row broken within a segment does.
    if (wrap_ && inner == layout.lineCount() - 1 && segment + 1 < segments_.size()) return std::min(at, rowEnd(row));
    return at;
}

std::pair<qreal, qreal> PieceLayout::characterSpan(std::size_t byte, qreal caretWidth) const
{
    const std::size_t segment = segmentOf(byte);
    QTextLayout& layout = layoutOfSegment(segment);
    place();
    const int index = unitsIn(segment, byte);
    const QTextLine line = layout.lineForTextPosition(index);
    if (!line.isValid()) return {segments_[segment].left, segments_[segment].left + caretWidth};
    const qreal x1 = line.cursorToX(index);
    const int next = layout.nextCursorPosition(index);
    qreal x2 = next > index && next <= line.textStart() + line.textLength() ? line.cursorToX(next) : x1;
    if (x2 <= x1) x2 = x1 + caretWidth;
    return {segments_[segment].left + x1, segments_[segment].left + x2};
}

std::optional<std::size_t> PieceLayout::nextStop(std::size_t byte, QTextLayout::CursorMode mode) const
{
    if (byte >= size_) return std::nullopt;
    const std::size_t segment = segmentOf(byte);
    const int index = unitsIn(segment, byte);
    const int to = layoutOfSegment(segment).nextCursorPosition(index, mode);
    // A segment's end is a stop of its own.
    if (to <= index) return segments_[segment].end;
    return byteAt(segment, to);
}

std::optional<std::size_t> PieceLayout::previousStop(std::size_t byte, QTextLayout::CursorMode mode) const
{
    if (byte == 0) return std::nullopt;
    // The segment holding the character before the place.
    const std::size_t segment = segmentOf(byte - 1);
    const int index = unitsIn(segment, byte);
    const int to = layoutOfSegment(segment).previousCursorPosition(index, mode);
    if (to >= index) return segments_[segment].begin;
    return byteAt(segment, to);
}

qreal PieceLayout::endX() const
{
    const std::size_t last = segments_.size() - 1;
    QTextLayout& layout = layoutOfSegment(last);
    place();
    const QTextLine row = layout.lineAt(layout.lineCount() - 1);
    return segments_[last].left + (row.isValid() ? row.naturalTextWidth() : 0);
}

void PieceLayout::draw(QPainter& painter, const Paint& paint) const
{
    // Segments are laid out as they come into view, which may move those
    // after them; each is placed after the ones before it are measured.
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        place();
        const Segment& seg = segments_[segment];
        auto inView = [&] {
            if (wrap_) return seg.firstRow < paint.rowLimit && seg.firstRow + seg.rows > paint.firstRow;
            return seg.left <= paint.clipRight && seg.left + seg.width >= paint.clipLeft;
        };
        if (wrap_ ? seg.firstRow >= paint.rowLimit : seg.left > paint.clipRight) break;
        if (!inView()) continue;
        QTextLayout& layout = layoutOfSegment(segment);
        place();
        if (!inView()) continue;
        const QPointF at = paint.origin + QPointF(seg.left, static_cast<qreal>(seg.firstRow) * rowHeight_);
        QList<QTextLayout::FormatRange> ranges;
        const std::size_t a = std::clamp(paint.selFrom, seg.begin, seg.end);
        const std::size_t b = std::clamp(paint.selTo, seg.begin, seg.end);
        if (b > a) {
            const int ua = unitsIn(segment, a);
            ranges.append({ua, unitsIn(segment, b) - ua, paint.selected});
        }
        layout.draw(&painter, at, ranges);
        if (paint.caret && *paint.caret >= seg.begin &&
            (*paint.caret < seg.end || (*paint.caret == seg.end && segment + 1 == segments_.size())))
            layout.drawCursor(&painter, at, unitsIn(segment, *paint.caret), 1);
    }
}

QString PieceLayout::segmentText(std::size_t byte, int* offset) const
{
    const std::size_t segment = segmentOf(byte);
    const Segment& seg = segments_[segment];
    if (offset) *offset = unitsIn(segment, byte);
    const std::string_view s = bytesOf(seg);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace velmoor
