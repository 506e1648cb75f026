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

// A combining mark, which a segment never starts with.
bool isMark(char32_t cp)
{
    const QChar::Category c = QChar::category(cp);
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing;
}

} // namespace

PieceLayout::PieceLayout(const PaneText& text, std::int64_t piece, const QFont& font, bool wrap, int width,
                         int rowHeight)
    : text_(text), piece_(piece), size_(text.piece(piece).size()), font_(font), wrap_(wrap), width_(width),
      rowHeight_(rowHeight), characterWidth_(std::max(1, QFontMetrics(font).averageCharWidth())),
      segments_(text.piece(piece), LineSegments::Geometry{wrap, static_cast<double>(width), characterWidth_}, &isMark)
{
    // A line of one segment is laid out at once: its measures are exact
    // from the start, as every line's but the longest are.
    if (segments_.count() == 1) layoutOfSegment(0);
}

void PieceLayout::edited(std::size_t at, std::size_t removed, std::size_t inserted)
{
    size_ = size_ - removed + inserted;
    const std::size_t first = segments_.edited(text_.piece(piece_), at, removed, inserted);
    // The kept layouts of the segments from the first edited one on go; the
    // ones before keep their indices.
    std::erase_if(kept_, [first](const Kept& k) { return k.segment >= first; });
    if (first == 0) rtl_ = -1;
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
    const Segment& seg = segments_[segment];
    const std::string_view s = bytesOf(seg);
    auto layout = std::make_unique<QTextLayout>(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())), font_);
    QTextOption option;
    option.setWrapMode(wrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (segments_.count() > 1) {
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
    segments_.measured(segment, rows, width);
    kept_.push_back(Kept{segment, std::move(layout)});
    return *kept_.back().layout;
}

int PieceLayout::rowCount() const
{
    return static_cast<int>(std::min<std::int64_t>(segments_.rowCount(), INT_MAX / 2));
}

qreal PieceLayout::naturalWidth() const
{
    return segments_.naturalWidth();
}

bool PieceLayout::isRightToLeft() const
{
    if (rtl_ < 0) {
        const std::string_view s = bytesOf(segments_[0]);
        rtl_ = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).isRightToLeft() ? 1 : 0;
    }
    return rtl_ == 1;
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
    if (!wrap_) return {segments_.count() - 1, 0};
    // The segment that stands on the row once it is laid out: laying one
    // out may move the rows of those after it.
    for (;;) {
        const int at = std::clamp(row, 0, rowCount() - 1);
        const std::size_t segment = segments_.segmentAtRow(at);
        if (segments_[segment].measured) return {segment, at - static_cast<int>(segments_[segment].firstRow)};
        layoutOfSegment(segment);
    }
}

int PieceLayout::rowOf(std::size_t byte) const
{
    if (!wrap_) return 0;
    const std::size_t segment = segmentOf(byte);
    const QTextLine line = layoutOfSegment(segment).lineForTextPosition(unitsIn(segment, byte));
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
            segment = segments_.segmentAtX(x);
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
    if (wrap_ && inner == layout.lineCount() - 1 && segment + 1 < segments_.count()) return std::min(at, rowEnd(row));
    return at;
}

std::pair<qreal, qreal> PieceLayout::characterSpan(std::size_t byte, qreal caretWidth) const
{
    const std::size_t segment = segmentOf(byte);
    QTextLayout& layout = layoutOfSegment(segment);
    const int index = unitsIn(segment, byte);
    const QTextLine line = layout.lineForTextPosition(index);
    if (!line.isValid()) return {segments_[segment].left, segments_[segment].left + caretWidth};
    const qreal x1 = line.cursorToX(index);
    const int next = layout.nextCursorPosition(index);
    qreal x2 = next > index && next <= line.textStart() + line.textLength() ? line.cursorToX(next) : x1;
    if (x2 <= x1) x2 = x1 + caretWidth;
    return {segments_[segment].left + x1, segments_[segment].left + x2};
}

qreal PieceLayout::endX() const
{
    const std::size_t last = segments_.count() - 1;
    QTextLayout& layout = layoutOfSegment(last);
    const QTextLine row = layout.lineAt(layout.lineCount() - 1);
    return segments_[last].left + (row.isValid() ? row.naturalTextWidth() : 0);
}

void PieceLayout::draw(QPainter& painter, const Paint& paint) const
{
    // Segments are laid out as they come into view, which may move those
    // after them; each is placed after the ones before it are measured.
    for (std::size_t segment = 0; segment < segments_.count(); ++segment) {
        const Segment& seg = segments_[segment];
        auto inView = [&] {
            if (wrap_) return seg.firstRow < paint.rowLimit && seg.firstRow + seg.rows > paint.firstRow;
            return seg.left <= paint.clipRight && seg.left + seg.width >= paint.clipLeft;
        };
        if (wrap_ ? seg.firstRow >= paint.rowLimit : seg.left > paint.clipRight) break;
        if (!inView()) continue;
        QTextLayout& layout = layoutOfSegment(segment);
        (void)segments_[segment]; // placed again after the measure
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
            (*paint.caret < seg.end || (*paint.caret == seg.end && segment + 1 == segments_.count())))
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
