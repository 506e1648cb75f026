// Counting a pane's text in UTF-16 code units (see utf16.h).
#include "velmoor/pane/utf16.h"

#include <algorithm>

namespace velmoor {

namespace {

using Pos = PaneText::Pos;
constexpr std::size_t kBlock = 64 * 1024; // bytes a stride through a long piece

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
            for (std::size_t j = 0; j < kLanes; ++j)
                lanes[j] = static_cast<unsigned char>(lanes[j] + unitsOfByte(data[i + j]));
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

std::int64_t utf16OffsetIn(const PaneText& text, Pos at, int breakUnits)
{
    at = text.clamp(at);
    const std::string_view p = text.piece(at.piece);
    return text.unitsBeforePiece(at.piece) + unitsIn(p.data(), at.byte) + breakUnits * at.piece;
}

std::int64_t utf16LengthOf(const PaneText& text, int breakUnits)
{
    return text.pieceUnits() + breakUnits * (text.pieceCount() - 1);
}

Pos positionAtUtf16In(const PaneText& text, std::int64_t offset, int breakUnits)
{
    std::int64_t at = 0;
    return Utf16Walk(text, breakUnits).floor(offset, &at);
}

Utf16Walk::Utf16Walk(const PaneText& text, int breakUnits) : text_(text), breakUnits_(breakUnits) {}

// The piece through the text's index, then within the piece whole strides
// of bytes and character by character only in the stride where the offset
// lies.
Pos Utf16Walk::floor(std::int64_t offset, std::int64_t* at)
{
    offset = std::max<std::int64_t>(offset, 0);
    piece_ = text_.pieceAtUnits(offset, breakUnits_, &pieceStart_);
    // Within the piece: whole strides, then character by character.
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
        *at += breakUnits_;
        return {place.piece + 1, 0};
    }
    return place;
}

} // namespace velmoor
