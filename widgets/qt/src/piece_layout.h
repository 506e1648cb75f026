#pragma once
// One line of a text pane laid out for the screen, in segments. A line of
// any length can be seen, reached and edited: it is cut into segments as
// velmoor/pane/line_segments.h says, each laid out by Qt on its own when it
// is first needed: painted, or asked for a place in it. Until then its size
// on screen is the core's estimate, so a line of any length costs a
// screenful to paint and a pass over its bytes to cut, never a layout of
// the whole.
//
// Only a few segments' layouts are kept; of the others only their measures.
// Places are bytes within the line (the pane's UTF-8 piece); rows count
// from the line's first; x is from the start of the row.
#include "velmoor/pane/line_segments.h"
#include "velmoor/pane/pane_text.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace velmoor {

class PieceLayout {
public:
    static constexpr std::size_t kSegmentBytes = LineSegments::kSegmentBytes;

    // Lays out piece `piece` of `text`, which must not change while this
    // layout is in use: the pane drops its layouts of pieces an edit touches.
    // Rows stand rowHeight pixels apart.
    PieceLayout(const PaneText& text, std::int64_t piece, const QFont& font, bool wrap, int width, int rowHeight);

    // The line's bytes [at, at + removed) became `inserted` bytes, none of
    // them a line break: the segments before keep their layouts and
    // measures, the edited one is laid out again when next needed.
    void edited(std::size_t at, std::size_t removed, std::size_t inserted);

    std::int64_t piece() const { return piece_; }
    // Lines of more than one segment have measures that may still change.
    bool inSegments() const { return segments_.count() > 1; }
    std::size_t size() const { return size_; }
    // Rows of the line (1 when it does not wrap), and its natural width
    // (the sum of its segments' when it does not), estimated where not
    // yet laid out.
    int rowCount() const;
    qreal naturalWidth() const;
    // Whether the line runs right to left (its first strong character).
    bool isRightToLeft() const;

    int rowOf(std::size_t byte) const;
    std::size_t rowStart(int row) const;
    // The end of a row's text: a wrapped row that is not the line's last
    // ends before its last character (the blank it was broken at, or the
    // character that the next row follows), so the caret stays on it.
    std::size_t rowEnd(int row) const;
    qreal xOf(std::size_t byte) const;
    std::size_t placeInRow(int row, qreal x) const;
    // The left and right of the character at `byte` in its row (a caret's
    // width past the end of the line).
    std::pair<qreal, qreal> characterSpan(std::size_t byte, qreal caretWidth) const;

    // Paints the rows from `firstRow` up to `rowLimit` (exclusive) at
    // `origin` (the top left of the line's first row), the selection
    // [selFrom, selTo) in the given format; `clipLeft` and `clipRight` give
    // the x range in view (unwrapped lines paint only the segments there).
    // The caret is drawn at `caret` if given.
    struct Paint {
        QPointF origin;
        int firstRow = 0, rowLimit = 1;
        qreal clipLeft = 0, clipRight = 0;
        std::size_t selFrom = 0, selTo = 0;
        QTextCharFormat selected;
        std::optional<std::size_t> caret;
    };
    void draw(QPainter& painter, const Paint& paint) const;
    // The x just after the last row's text, where a selected line break is shown.
    qreal endX() const;

    // The text of the segment around a place and the place's UTF-16 offset
    // in it, for word boundaries and input methods.
    QString segmentText(std::size_t byte, int* offset = nullptr) const;
    std::size_t segmentStart(std::size_t byte) const;

private:
    using Segment = LineSegments::Segment;
    struct Kept {
        std::size_t segment;
        std::unique_ptr<QTextLayout> layout;
    };

    std::size_t segmentOf(std::size_t byte) const { return segments_.segmentOf(byte); }
    QTextLayout& layoutOfSegment(std::size_t segment) const;
    // The segment and row within it of a row of the line.
    std::pair<std::size_t, int> rowPlace(int row) const;
    std::string_view bytesOf(const Segment& seg) const;
    int unitsIn(std::size_t segment, std::size_t byte) const;
    std::size_t byteAt(std::size_t segment, int units) const;

    const PaneText& text_;
    std::int64_t piece_;
    std::size_t size_;
    QFont font_;
    bool wrap_;
    int width_;
    int rowHeight_;
    qreal characterWidth_;
    mutable LineSegments segments_;
    mutable std::vector<Kept> kept_; // the most recently used last
    mutable int rtl_ = -1;
};

} // namespace velmoor
