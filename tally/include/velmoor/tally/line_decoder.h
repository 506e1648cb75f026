#pragma once
// The line model: how the bytes of a file become lines.
//
// Line breaks are CR LF, a lone CR or a lone LF. The bytes are decoded as UTF-8;
// an ill-formed sequence becomes one "?", a lead byte too close to the end of the
// text for the bytes it needs drops the rest of the text, overlong forms come
// back in their shortest form, and the first U+0000 ends the text. The last piece
// is dropped when it is empty. Every line handed out is well-formed UTF-8 with no
// NUL, CR or LF.
//
// The decoder is incremental: feed it the file in chunks of any size and it
// produces exactly the lines that decoding the whole file at once would.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmoor {

class LineSink {
public:
    // More bytes of the current line (never empty, never split inside a character).
    virtual void lineBytes(const char* data, std::size_t size) = 0;
    // The current line is complete; the next bytes start a new line.
    virtual void lineEnd() = 0;

protected:
    ~LineSink() = default;
};

class LineDecoder {
public:
    explicit LineDecoder(LineSink& sink) : sink_(sink) {}

    // Decodes as much of data as can be decided without seeing what follows and
    // returns how many bytes it used. The caller presents the unused tail (at most
    // three bytes) again, in front of the next chunk. With last set, data is the
    // rest of the text: everything is used and the final line is delivered.
    std::size_t decode(const char* data, std::size_t size, bool last);

    // True once the text has ended (a U+0000 or the end-of-text rule): nothing
    // more will be read, so the caller may stop reading.
    bool finished() const { return finished_; }

    // Convenience for a whole text held in memory.
    static void decodeAll(std::string_view text, LineSink& sink);

private:
    void endText();

    LineSink& sink_;
    bool pieceNonEmpty_ = false;
    bool finished_ = false;
};

} // namespace velmoor
