#pragma once
// The text a pane holds, with no toolkit: its pieces, the text cut at every
// line break, kept as one byte buffer of UTF-8 without the breaks and a table
// of where each piece ends. The pane's text is its pieces joined by CR LF; a
// text that ends with a line break has an empty last piece, and the line
// model's lines are the pieces less that one. Appending a line, reading a
// line and the line count cost O(1); an edit moves the bytes and piece ends
// after it.
//
// Every piece is well-formed UTF-8 with no NUL, CR or LF: text inserted by an
// edit is cut at its line breaks (CR LF, a lone CR or a lone LF), a NUL
// character in it is dropped, and so is a byte that is not UTF-8 (pasted and
// typed text comes from the toolkit as well-formed UTF-8).
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/pod_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmoor {

// True for the bytes that continue a UTF-8 character.
inline bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

class PaneText final : public LineSink {
public:
    // A place in the text: a piece and a byte offset within it, on a
    // character's first byte or at the piece's end.
    struct Pos {
        std::int64_t piece = 0;
        std::size_t byte = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    PaneText(); // the empty text: one empty piece

    std::int64_t pieceCount() const { return static_cast<std::int64_t>(ends_.size()); }
    std::string_view piece(std::int64_t index) const
    {
        const auto i = static_cast<std::size_t>(index);
        const std::uint64_t start = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + start, static_cast<std::size_t>(ends_[i] - start)};
    }
    // The line model's line count: the pieces, less an empty last one.
    std::int64_t lineCount() const { return pieceCount() - (piece(pieceCount() - 1).empty() ? 1 : 0); }
    bool empty() const { return ends_.size() == 1 && ends_[0] == 0; }
    // Bytes of the pieces alone, and of the whole text with its CR LFs.
    std::size_t pieceBytes() const { return bytes_.size(); }
    std::size_t textBytes() const { return bytes_.size() + 2 * (ends_.size() - 1); }
    Pos end() const { return {pieceCount() - 1, piece(pieceCount() - 1).size()}; }

    void clear();
    void swap(PaneText& other) noexcept;
    void reserve(std::size_t bytes, std::size_t pieces);
    // The line becomes the last line: a text that does not end with a line
    // break gets one first, and the line is followed by one.
    void appendLine(std::string_view line);

    // Building from the line model's decoder: start with build(), feed the
    // lines, then finishBuild(); the text is the lines, each followed by a
    // line break.
    void build();
    void lineBytes(const char* data, std::size_t size) override { bytes_.append(data, size); }
    void lineEnd() override { ends_.push_back(bytes_.size()); }
    void finishBuild() { ends_.push_back(bytes_.size()); }

    // Edits. Inserting returns the place just after the inserted text.
    Pos insert(Pos at, std::string_view utf8);
    void erase(Pos from, Pos to);
    // The text between two places, line breaks as CR LF.
    std::string text(Pos from, Pos to) const;
    std::string text() const { return text({0, 0}, end()); }

    // The place one character, or one line break, before and after; the
    // text's ends stay where they are.
    Pos before(Pos at) const;
    Pos after(Pos at) const;

    // A place moved to the nearest valid one at or before it.
    Pos clamp(Pos at) const;
    // Offsets in the whole text with its CR LFs.
    std::uint64_t offsetOf(Pos at) const;

private:
    void insertPiece(std::int64_t at, std::uint64_t end);

    detail::PodBuffer<char> bytes_;
    detail::PodBuffer<std::uint64_t> ends_; // end offset of each piece in bytes_
};

} // namespace velmoor
