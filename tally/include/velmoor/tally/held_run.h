#pragma once
// The tally run of the command-line runner's --json output: the whole file is
// read and decoded before the first line exists, as the source pane loads it,
// and its lines are held in one buffer, one after the other without their
// breaks, with nothing but a length for each. The output pane's lines are made
// afresh each time they are asked for, so they need not be held.
//
// It gives exactly the run of Tally::runOn on panes that hold their lines: the
// same open result, source pane, output pane and total, and the same errors.
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/line_report.h"
#include "velmoor/tally/plain_block.h"
#include "velmoor/tally/tally.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor {

class HeldRun {
public:
    // Opens and loads the named file. Throws EFOpenError when it exists but
    // cannot be opened, EReadError when a read fails.
    explicit HeldRun(const std::string& fileName);

    int openResult() const { return openResult_; }
    // f(line) for each of the source pane's lines after the run, in order.
    template <class F>
    void forEachSourceLine(F&& f) const
    {
        if (openResult_ == 1) f(text::kNoSource);
        else if (openResult_ == 2) f(text::kNothing);
        else forEachLine(f);
    }
    // f(line) for each of the output pane's lines after the run, in order,
    // each made as it is handed out; afterwards total() is set.
    template <class F>
    void forEachOutputLine(F&& f)
    {
        f(text::kOpenCompleted);
        total_ = 0;
        if (openResult_ != 0) {
            f(text::kSeeSource);
            return;
        }
        f(text::kNoError);
        const bool fast = fastPathsEnabled();
        std::string scratch;
        std::int64_t total = 0;
        forEachLine([&](std::string_view line) {
            const detail::LineReport r = detail::reportFor(line, scratch, fast);
            total += r.number;
            f(r.text);
        });
        total_ = total;
    }
    std::int64_t total() const { return total_; }

    // A large regular file is loaded on several threads (parallel.h) and its
    // lines come in pieces of a bounded size, so that the output can be made
    // on several threads too: pieces() of them, 0 when the file was loaded on
    // one thread. f(line) for each line of piece i, in order; the pieces in
    // order are the source pane's lines.
    std::size_t pieces() const { return pieces_.size(); }
    template <class F>
    void forEachLineOfPiece(std::size_t i, F&& f) const
    {
        const Piece& piece = pieces_[i];
        forEachIn(piece.text, piece.segment->sizes.data() + piece.firstSize,
                  piece.segment->sizes.data() + piece.endSize, f);
    }
    // The total of a run whose output lines were made piece by piece.
    void setTotal(std::int64_t total) { total_ = total; }

private:
    struct Segment;
    struct Piece {
        const Segment* segment;
        const char* text;      // the piece's lines, one after the other
        std::size_t offset;    // where they lie in the loaded text
        std::size_t firstSize; // its lengths: segment->sizes[firstSize, endSize)
        std::size_t endSize;
    };
    // A stretch of the loaded bytes that ends just after a line break (or at
    // the end), decoded on its own by one thread.
    struct Segment {
        std::size_t begin = 0; // its bytes in the loaded text
        std::size_t end = 0;
        bool atBreak = false;  // ends just after an LF with more after it
        bool last = false;     // ends at the end of the file
        bool finished = false; // the text ends in it
        std::int64_t lines = 0;
        detail::PlainBlock<std::uint32_t> sizes;
        std::vector<Piece> pieces;
    };
    void loadOnThreads(const std::string& fileName, unsigned threads);
    static void decodeSegment(Segment& seg, char* base, std::vector<LineSpan>& spans, std::size_t pieceBytes);
    template <class F>
    static void forEachIn(const char* p, const std::uint32_t* s, const std::uint32_t* const end, F& f)
    {
        while (s != end) {
            std::size_t length = *s++;
            if (length == kLong) {
                length = static_cast<std::size_t>((static_cast<std::uint64_t>(s[0]) << 32) | s[1]);
                s += 2;
            }
            f(std::string_view(p, length));
            p += length;
        }
    }

    // A length that does not fit 32 bits is this marker followed by its two halves.
    static constexpr std::uint32_t kLong = 0xFFFFFFFFu;
    // Readable bytes before the first line and after the last: the record
    // shape reads the 16 bytes before a line's end and the 16 from its start.
    static constexpr std::size_t kPad = 64;

    template <class F>
    void forEachLine(F&& f) const
    {
        if (!pieces_.empty()) {
            for (const Piece& piece : pieces_)
                forEachIn(piece.text, piece.segment->sizes.data() + piece.firstSize,
                          piece.segment->sizes.data() + piece.endSize, f);
            return;
        }
        forEachIn(text_.data() + kPad, sizes_.data(), sizes_.data() + sizes_.size(), f);
    }
    // Adds a line's length; room for three entries has been reserved.
    static void append(detail::PlainBlock<std::uint32_t>& sizes, std::size_t length)
    {
        if (length < kLong) {
            sizes.push_back_reserved(static_cast<std::uint32_t>(length));
        } else {
            sizes.push_back_reserved(kLong);
            sizes.push_back_reserved(static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) >> 32));
            sizes.push_back_reserved(static_cast<std::uint32_t>(length));
        }
    }

    detail::PlainBlock<char> text_;           // the lines, after a few bytes of padding
    detail::PlainBlock<std::uint32_t> sizes_; // the length of each line; see append()
    // Loaded on threads: the lengths of each segment's lines, and the pieces.
    std::vector<std::unique_ptr<Segment>> segments_;
    std::vector<Piece> pieces_;
    std::int64_t lines_ = 0;
    int openResult_ = 0;
    std::int64_t total_ = 0;
};

} // namespace velmoor
