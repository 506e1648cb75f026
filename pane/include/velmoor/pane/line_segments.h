#pragma once
// One long line of a pane cut into segments that a view lays out one at a
// time, with no toolkit: where the cuts fall, each segment's size on screen
// (estimated until the view measures it), and where each segment stands.
//
// A segment holds at most kSegmentBytes of the line, cut after a blank where
// one is near and otherwise never inside a character or before a character
// that belongs to the one before it (a combining mark, a joiner, a
// variation selector), so no cluster is split. Unwrapped, the segments stand
// side by side on one row; wrapped, each starts a row of its own below the
// last row of the one before. Until the view measures a segment its size is
// estimated from its characters and the font's average width, so a line of
// any length costs a pass over its bytes to cut and a screenful to lay out;
// places beyond a segment move when its estimate becomes a measure.
//
// Places are bytes within the line; rows count from the line's first; x is
// from the start of the row. The line itself is not kept: every call that
// reads it is given it as it is now.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmoor {

class LineSegments {
public:
    static constexpr std::size_t kSegmentBytes = 16 * 1024;
    // How far back from a segment's size a blank is looked for to cut after.
    static constexpr std::size_t kBlankSearch = 512;

    // Whether a code point is a combining mark (spacing, non-spacing or
    // enclosing): the widget set answers from its system's character data.
    using IsMark = bool (*)(char32_t);

    // What the estimates are made for: rows wrap at `width` pixels, or the
    // line stays on one row; characters are `characterWidth` wide on average.
    struct Geometry {
        bool wrap = false;
        double width = 1;
        double characterWidth = 1;
    };

    struct Segment {
        std::size_t begin = 0, end = 0; // bytes of the line
        std::size_t characters = 0;     // for the estimate
        bool measured = false;
        int rows = 1;              // rows when wrapped, measured or estimated
        double width = 0;          // natural width, measured or estimated
        std::int64_t firstRow = 0; // where it stands, after the segments before
        double left = 0;
    };

    LineSegments(std::string_view line, Geometry geometry, IsMark isMark);

    // Where the segment that starts at `from` ends, by the cut rule above.
    static std::size_t segmentEnd(std::string_view line, std::size_t from, IsMark isMark);
    // A character that a segment never starts with.
    static bool joinsPrevious(char32_t cp, IsMark isMark);

    // The line's bytes [at, at + removed) became `inserted` bytes, none of
    // them a line break; `line` is the line after the edit. The segments
    // before the one edited keep their places and measures; the edited one
    // is estimated again (cut again if it grew past twice the segment size,
    // or the edit ran across segments). Returns the first segment whose
    // layout the view must drop: it and every one after it may have new
    // bytes or a new index.
    std::size_t edited(std::string_view line, std::size_t at, std::size_t removed, std::size_t inserted);
    // New geometry (a width or font change): the cuts stay, every segment
    // is estimated again.
    void setGeometry(std::string_view line, Geometry geometry);
    // The view laid a segment out: its rows (1 when unwrapped) and width.
    void measured(std::size_t segment, int rows, double width);

    std::size_t count() const { return segments_.size(); }
    std::size_t size() const { return segments_.back().end; }
    // A segment with its place (firstRow, left) up to date.
    const Segment& operator[](std::size_t segment) const;
    // The segment holding a byte (the last one for the line's end).
    std::size_t segmentOf(std::size_t byte) const;
    // The segment standing on a row (wrapped; clamped to the line's rows),
    // and the one under an x (unwrapped; clamped to the line).
    std::size_t segmentAtRow(std::int64_t row) const;
    std::size_t segmentAtX(double x) const;
    // The line's rows (1 unwrapped), and its natural width: the sum of the
    // segments' unwrapped, the widest segment's wrapped.
    std::int64_t rowCount() const;
    double naturalWidth() const;

private:
    void cut(std::string_view line, std::size_t from, std::size_t to, std::vector<Segment>& into) const;
    void estimate(std::string_view line, Segment& seg) const;
    void place() const;

    Geometry geometry_;
    IsMark isMark_;
    mutable std::vector<Segment> segments_;
    mutable bool placed_ = false;
};

} // namespace velmoor
