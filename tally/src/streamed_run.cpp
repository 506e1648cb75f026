// The streamed tally run: read, decode in place, classify, extract and report
// in one pass over each block of the file. See streamed_run.h.
#include "velmoor/tally/streamed_run.h"

#include "chunk_reader.h"
#include "velmoor/tally/line_report.h"
#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/plain_block.h"
#include "velmoor/tally/source_file.h"
#include "velmoor/tally/tally.h"

#include <cstring>
#include <vector>

namespace velmoor {
namespace {

// Each read asks for this much, like the source pane's reader, so that a read
// that fails meets the run at the same line.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Readable bytes around the data: the record shape reads the 16 bytes before a
// line's end and the 16 from its start, and short lines are copied 32 bytes at
// a time.
constexpr std::size_t kPad = 64;
constexpr std::size_t kReportBlock = std::size_t{1} << 20;

// The report being written, with the point up to which it counts as written:
// the bytes after that point belong to the line whose successor is not yet
// known, and are dropped when a read fails before it is.
class Report {
public:
    explicit Report(ReportWriter& writer) : writer_(writer) { grow(kReportBlock + kPad); }

    // Room for n more bytes plus the over-copy of short lines.
    char* reserve(std::size_t n)
    {
        if (capacity_ - used_ < n + kPad) makeRoom(n + kPad);
        return buffer_.data() + used_;
    }
    void advance(std::size_t n) { used_ += n; }
    void text(std::string_view s)
    {
        std::memcpy(reserve(s.size() + 1), s.data(), s.size());
        used_ += s.size();
        buffer_.data()[used_++] = '\n';
    }
    void commit() { committed_ = used_; }
    // Hands over what counts as written and drops the rest.
    void finish(bool all)
    {
        if (all) committed_ = used_;
        if (committed_ > 0) writer_.writeReport(buffer_.data(), committed_);
        used_ = committed_ = 0;
    }

private:
    void makeRoom(std::size_t n)
    {
        if (committed_ > 0) {
            writer_.writeReport(buffer_.data(), committed_);
            std::memmove(buffer_.data(), buffer_.data() + committed_, used_ - committed_);
            used_ -= committed_;
            committed_ = 0;
        }
        if (capacity_ - used_ < n) grow(used_ + n);
    }
    void grow(std::size_t capacity)
    {
        if (capacity < 2 * capacity_) capacity = 2 * capacity_;
        buffer_.reserve(capacity);
        capacity_ = capacity;
    }

    ReportWriter& writer_;
    detail::PlainBlock<char> buffer_; // capacity_ bytes, used_ of them filled
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t committed_ = 0;
};

class Run {
public:
    Run(ReportWriter& writer, bool fast) : report_(writer), fast_(fast) { grow(kChunk); }

    Report& report() { return report_; }
    std::int64_t lines() const { return lines_; }
    std::int64_t total() const { return total_; }

    // Reads and reports the whole file.
    void readAll(detail::ChunkReader& reader)
    {
        LineDecoder decoder;
        std::vector<LineSpan> spans;
        spans.reserve(std::size_t{1} << 16);
        std::size_t start = 0;  // the pending line and the unused tail: data[start, filled)
        std::size_t filled = 0;
        std::size_t pending = 0; // decoded bytes of the pending line at data[start]
        for (;;) {
            if (capacity_ - filled < kChunk) {
                std::memmove(data(), data() + start, filled - start);
                filled -= start;
                start = 0;
                if (capacity_ - filled < kChunk) grow(filled + kChunk);
            }
            const std::size_t got = reader.read(data() + filled, kChunk);
            filled += got;
            const bool last = got == 0;
            char* const from = data() + start;
            spans.clear();
            const std::size_t used = decoder.decodeInPlace(from, filled - start, pending, last, spans);
            for (const LineSpan& line : spans) reportLine(line.begin, line.end);
            if (decoder.finished()) return;
            // Keep the pending line and put the unused tail right after it.
            const LineSpan kept = decoder.pendingLine();
            const std::size_t tail = filled - start - used;
            char* const keptEnd = const_cast<char*>(kept.end);
            std::memmove(keptEnd, from + used, tail);
            start = static_cast<std::size_t>(kept.begin - data());
            pending = static_cast<std::size_t>(kept.end - kept.begin);
            filled = start + pending + tail;
        }
    }

private:
    char* data() { return buffer_.data() + kPad; }
    void grow(std::size_t size)
    {
        std::size_t capacity = capacity_ == 0 ? size : 2 * capacity_;
        if (capacity < size) capacity = size;
        buffer_.reserve(capacity + 2 * kPad);
        if (capacity_ == 0) std::memset(buffer_.data(), 0, kPad);
        std::memset(buffer_.data() + kPad + capacity, 0, kPad);
        capacity_ = capacity;
    }

    // Copies the line's bytes into the report; short lines 32 bytes at a time
    // (the bytes copied beyond the line are overwritten by what follows).
    void copyLine(const char* begin, std::size_t len)
    {
        char* out = report_.reserve(len + 1);
        if (len <= 32)
            std::memcpy(out, begin, 32);
        else
            std::memcpy(out, begin, len);
        out[len] = '\n';
        report_.advance(len + 1);
    }
    // ProcessLine for one fetched line: its report line, and its number added.
    void reportLine(const char* begin, const char* end)
    {
        // The report of the line before counts as written now that this line exists.
        report_.commit();
        if (lines_++ == 0) {
            report_.text(text::kOpenCompleted);
            report_.commit();
            report_.text(text::kNoError);
        }
        const detail::LineReport r = detail::reportFor({begin, static_cast<std::size_t>(end - begin)}, scratch_, fast_);
        total_ += r.number;
        if (r.counted)
            copyLine(begin, static_cast<std::size_t>(end - begin));
        else
            report_.text(r.text);
    }

    Report report_;
    bool fast_;
    std::string scratch_;
    detail::PlainBlock<char> buffer_; // kPad, capacity_ bytes of data, kPad
    std::size_t capacity_ = 0;
    std::int64_t lines_ = 0;
    std::int64_t total_ = 0;
};

} // namespace

StreamedRunResult streamedRun(const std::string& fileName, ReportWriter& writer,
                              const std::function<void(std::string_view)>& onSourceMessage)
{
    Run run(writer, fastPathsEnabled());
    Report& report = run.report();
    auto noLines = [&](int openResult, std::string_view message) {
        report.text(text::kOpenCompleted);
        if (onSourceMessage) onSourceMessage(message);
        report.text(text::kSeeSource);
        report.finish(true);
        return StreamedRunResult{openResult, 0};
    };
    if (!fileExists(fileName)) return noLines(1, text::kNoSource);
    detail::ChunkReader reader(fileName);
    try {
        run.readAll(reader);
    } catch (...) {
        // A failed read (or no memory): what counts as written goes out first.
        report.finish(false);
        throw;
    }
    if (run.lines() == 0) return noLines(2, text::kNothing);
    report.finish(true);
    return StreamedRunResult{0, run.total()};
}

} // namespace velmoor
