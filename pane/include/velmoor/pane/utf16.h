#pragma once
// A pane's text counted in UTF-16 code units, as accessibility layers and
// Windows' text messages count it: a character up to U+FFFF is one unit, one
// above it two, and a line break two (its CR and LF), or one where a caller
// counts it as a lone LF (breakUnits 1). Counting strides over the bytes a
// block at a time, and the text keeps each of its blocks' counts until the
// block changes, so a place deep in a text of hundreds of megabytes costs a
// binary search and a count within one block.
#include "velmoor/pane/pane_text.h"

#include <cstdint>
#include <string_view>

namespace velmoor {

// Units of well-formed UTF-8.
std::int64_t utf16UnitsIn(std::string_view utf8);
// Units of the one character whose first byte this is.
inline int utf16UnitsOfCharacter(char first)
{
    return static_cast<unsigned char>(first) >= 0xF0 ? 2 : 1;
}

// Units before a place, and in the whole text.
// Each line break counts breakUnits units: 2 (CR LF) or 1 (LF).
std::int64_t utf16OffsetIn(const PaneText& text, PaneText::Pos at, int breakUnits = 2);
std::int64_t utf16LengthOf(const PaneText& text, int breakUnits = 2);
// The last place at or before a UTF-16 offset.
PaneText::Pos positionAtUtf16In(const PaneText& text, std::int64_t offset, int breakUnits = 2);

// Places for UTF-16 offsets, given in any order, each found through the
// text's index of blocks, with the offset where the last place's piece
// starts.
class Utf16Walk {
public:
    using Pos = PaneText::Pos;
    explicit Utf16Walk(const PaneText& text, int breakUnits = 2);

    // The last place at or before the offset, and that place's offset.
    Pos floor(std::int64_t offset, std::int64_t* at);
    // The first place at or after the offset (the text's end for an offset
    // past it), and that place's offset.
    Pos ceil(std::int64_t offset, std::int64_t* at);
    // The offset where the piece of the last place found starts.
    std::int64_t pieceStart() const { return pieceStart_; }

private:
    const PaneText& text_;
    int breakUnits_;
    std::int64_t piece_ = 0;
    std::int64_t pieceStart_ = 0;
};

} // namespace velmoor
