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
// produces exactly the lines that decoding the whole file at once would. It
// hands its lines out either to a LineSink, piece by piece, or, decoding in
// place, as spans of the buffer it was given.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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

// A complete line decoded in place: its bytes, without the line break.
struct LineSpan {
    const char* begin;
    const char* end;
};

class LineDecoder {
public:
    // Hands the lines to `sink`.
    explicit LineDecoder(LineSink& sink) : sink_(&sink) {}
    // For decodeInPlace only.
    LineDecoder() = default;

    // Decodes as much of data as can be decided without seeing what follows and
    // returns how many bytes it used. The caller presents the unused tail (at most
    // three bytes) again, in front of the next chunk. With last set, data is the
    // rest of the text: everything is used and the final line is delivered.
    std::size_t decode(const char* data, std::size_t size, bool last);

    // The same decoding, in place: the bytes of data are overwritten with the
    // decoded text (never longer than the bytes it came from) and each line
    // completed is appended to `lines` as a span of data. The first `pending`
    // bytes of data are the already decoded start of the current line (what
    // pendingLine() gave after the previous call, moved here); decoding goes on
    // after them. Returns how many bytes of data were used, as decode() does.
    // Afterwards pendingLine() tells where the decoded start of the current,
    // incomplete line now lies in data; the caller keeps it and the unused tail
    // for the next call, the tail directly after the pending bytes. With
    // `compact` each line is moved down to follow the one before it, so that
    // the lines of data lie one after the other without their breaks.
    //
    // With `atBreak` (and not `last`) the caller promises that data ends just
    // after an LF byte and that at least one more byte of the file follows it:
    // then all of data is used, and the decoder's state afterwards is that of
    // a fresh decoder, so the rest of the file may be decoded independently
    // (by another thread). A raw LF always breaks the line, so decoding the
    // file in such pieces gives exactly the lines of decoding it whole.
    std::size_t decodeInPlace(char* data, std::size_t size, std::size_t pending, bool last,
                              std::vector<LineSpan>& lines, bool compact = false, bool atBreak = false);
    LineSpan pendingLine() const { return {pendingBegin_, pendingEnd_}; }

    // True once the text has ended (a U+0000 or the end-of-text rule): nothing
    // more will be read, so the caller may stop reading.
    bool finished() const { return finished_; }

    // Convenience for a whole text held in memory.
    static void decodeAll(std::string_view text, LineSink& sink);

private:
    template <class Out>
    std::size_t run(const char* data, std::size_t size, bool last, Out& out);

    LineSink* sink_ = nullptr;
    bool pieceNonEmpty_ = false;
    bool finished_ = false;
    const char* pendingBegin_ = nullptr;
    const char* pendingEnd_ = nullptr;
};

} // namespace velmoor
