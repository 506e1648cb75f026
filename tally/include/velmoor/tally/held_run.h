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
#include "velmoor/tally/line_report.h"
#include "velmoor/tally/plain_block.h"
#include "velmoor/tally/tally.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmoor {

class HeldRun {
public:
    // Opens and loads the named file. Throws EFOpenError when it exists but
    // cannot be opened, EReadError when a read fails.
    explicit HeldRun(const std::string& fileName);

    int openResult() const { return openResult_; }
    // f(line) for each of the source pane's lines after the run, in order.
    template <class F> void forEachSourceLine(F&& f) const
    {
        if (openResult_ == 1)
            f(text::kNoSource);
        else if (openResult_ == 2)
            f(text::kNothing);
        else
            forEachLine(f);
    }
    // f(line) for each of the output pane's lines after the run, in order,
    // each made as it is handed out; afterwards total() is set.
    template <class F> void forEachOutputLine(F&& f)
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

private:
    // A length that does not fit 32 bits is this marker followed by its two halves.
    static constexpr std::uint32_t kLong = 0xFFFFFFFFu;
    // Readable bytes before the first line and after the last: the record
    // shape reads the 16 bytes before a line's end and the 16 from its start.
    static constexpr std::size_t kPad = 64;

    template <class F> void forEachLine(F&& f) const
    {
        const char* p = text_.data() + kPad;
        const std::uint32_t* s = sizes_.data();
        const std::uint32_t* const end = s + sizes_.size();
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
    // Adds a line's length; room for three entries has been reserved.
    void append(std::size_t length)
    {
        if (length < kLong) {
            sizes_.push_back_reserved(static_cast<std::uint32_t>(length));
        } else {
            sizes_.push_back_reserved(kLong);
            sizes_.push_back_reserved(static_cast<std::uint32_t>(static_cast<std::uint64_t>(length) >> 32));
            sizes_.push_back_reserved(static_cast<std::uint32_t>(length));
        }
        ++lines_;
    }

    detail::PlainBlock<char> text_;           // the lines, after a few bytes of padding
    detail::PlainBlock<std::uint32_t> sizes_; // the length of each line; see append()
    std::int64_t lines_ = 0;
    int openResult_ = 0;
    std::int64_t total_ = 0;
};

} // namespace velmoor
