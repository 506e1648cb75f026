// Counting a pane's text in UTF-16 code units (see utf16.h).
#include "velmoor/pane/utf16.h"

#include <algorithm>

namespace velmoor {

namespace {

using Pos = PaneText::Pos;
constexpr std::size_t kBlock = 64 * 1024;

// UTF-16 code units of whole characters of UTF-8: one for every byte that
// starts a character, one more for each of four bytes.
unsigned char unitsOfByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return static_cast<unsigned char>(static_cast<int>((b & 0xC0) != 0x80) + static_cast<int>(b >= 0xF0));
}

// Counted in sixteen byte-wide lanes the compiler turns into vector
// instructions, each emptied before it can overflow (2 x 127 < 256).
std::int64_t unitsIn(const char* data, std::size_t size)
{
    constexpr std::size_t kLanes = 16, kRounds = 127;
    std::int64_t units = 0;
    std::size_t i = 0;
    while (size - i >= kLanes) {
        unsigned char lanes[kLanes] = {};
        const std::size_t rounds = std::min((size - i) / kLanes, kRounds);
        for (std::size_t r = 0; r < rounds; ++r, i += kLanes)
            for (std::size_t j = 0; j < kLanes; ++j) lanes[j] = static_cast<unsigned char>(lanes[j] + unitsOfByte(data[i + j]));
        for (const unsigned char lane : lanes) units += lane;
    }
    for (; i < size; ++i) units += unitsOfByte(data[i]);
    return units;
}

} // namespace

std::int64_t utf16UnitsIn(std::string_view utf8)
{
    return unitsIn(utf8.data(), utf8.size());
}

// The pieces lie one after another in one buffer (pane_text.h), so the units
// before a place are those of one stretch of bytes plus two for each line
// break before it: one pass at the speed of the count above.
std::int64_t utf16OffsetIn(const PaneText& text, Pos at)
{
    at = text.clamp(at);
    const char* first = text.piece(0).data();
    const char* here = text.piece(at.piece).data() + at.byte;
    return unitsIn(first, static_cast<std::size_t>(here - first)) + 2 * at.piece;
}

std::int64_t utf16LengthOf(const PaneText& text)
{
    return unitsIn(text.piece(0).data(), text.pieceBytes()) + 2 * (text.pieceCount() - 1);
}

Pos positionAtUtf16In(const PaneText& text, std::int64_t offset)
{
    std::int64_t at = 0;
    return Utf16Walk(text).floor(offset, &at);
}

// The walk strides over the text a block of bytes at a time and goes
// character by character only in the block where the offset lies.
Utf16Walk::Utf16Walk(const PaneText& text) : text_(text), first_(text.piece(0).data()) {}

Pos Utf16Walk::floor(std::int64_t offset, std::int64_t* at)
{
    offset = std::max<std::int64_t>(offset, 0);
    const std::int64_t count = text_.pieceCount();
    // Whole blocks of pieces.
    while (piece_ + 1 < count) {
        const std::int64_t next = pieceAfterBlock();
        if (next <= piece_ + 1) break;
        const std::int64_t startNext = pieceStart_ + units(piece_, next) + 2 * (next - piece_);
        if (startNext > offset) break;
        piece_ = next;
        pieceStart_ = startNext;
    }
    // Then piece by piece.
    while (piece_ + 1 < count) {
        const std::int64_t startNext = pieceStart_ + units(piece_, piece_ + 1) + 2;
        if (startNext > offset) break;
        ++piece_;
        pieceStart_ = startNext;
    }
    // Within the piece: whole blocks, then character by character.
    const std::string_view s = text_.piece(piece_);
    std::size_t byte = 0;
    std::int64_t reached = pieceStart_;
    while (s.size() - byte > kBlock) {
        std::size_t end = byte + kBlock;
        while (end < s.size() && isUtf8Continuation(s[end])) ++end;
        const std::int64_t u = unitsIn(s.data() + byte, end - byte);
        if (reached + u > offset) break;
        reached += u;
        byte = end;
    }
    while (byte < s.size()) {
        const int u = utf16UnitsOfCharacter(s[byte]);
        if (reached + u > offset) break;
        reached += u;
        ++byte;
        while (byte < s.size() && isUtf8Continuation(s[byte])) ++byte;
    }
    *at = reached;
    return {piece_, byte};
}

Pos Utf16Walk::ceil(std::int64_t offset, std::int64_t* at)
{
    Pos place = floor(offset, at);
    if (*at >= offset) return place;
    const std::string_view s = text_.piece(place.piece);
    if (place.byte < s.size()) { // inside a character of two units
        *at += utf16UnitsOfCharacter(s[place.byte]);
        return text_.after(place);
    }
    if (place.piece + 1 < text_.pieceCount()) { // inside a line break
        *at += 2;
        return {place.piece + 1, 0};
    }
    return place;
}

std::size_t Utf16Walk::startByte(std::int64_t piece) const
{
    return static_cast<std::size_t>(text_.piece(piece).data() - first_);
}

// Units of the pieces from one to another, without their line breaks.
std::int64_t Utf16Walk::units(std::int64_t from, std::int64_t to) const
{
    const std::size_t a = startByte(from);
    const std::size_t b = to < text_.pieceCount() ? startByte(to) : text_.pieceBytes();
    return unitsIn(first_ + a, b - a);
}

// The first piece that starts a block or more of bytes after the present
// one (the table of piece ends is searched, not walked).
std::int64_t Utf16Walk::pieceAfterBlock() const
{
    const std::size_t target = startByte(piece_) + kBlock;
    std::int64_t lo = piece_ + 1, hi = text_.pieceCount();
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (startByte(mid) < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < text_.pieceCount() ? lo : text_.pieceCount() - 1;
}

} // namespace velmoor
