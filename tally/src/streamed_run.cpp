// The streamed tally run: read, decode in place, classify, extract and report
// in one pass over each block of the file. See streamed_run.h.
#include "velmoor/tally/streamed_run.h"

#include "chunk_reader.h"
#include "velmoor/tally/ordered_pipeline.h"
#include "velmoor/tally/line_report.h"
#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/parallel.h"
#include "velmoor/tally/plain_block.h"
#include "velmoor/tally/source_file.h"
#include "velmoor/tally/tally.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <vector>

namespace velmoor {
namespace {

// Each read asks for this much (the tuning's read size, which is the same
// unless a test makes it tiny), like the source pane's reader, so that a
// read that fails meets the run at the same line.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// Readable bytes around the data: the record shape reads the 16 bytes before a
// line's end and the 16 from its start, and short lines are copied 32 bytes at
// a time.
constexpr std::size_t kPad = 64;
constexpr std::size_t kReportBlock = std::size_t{1} << 20;

// The number of an ordinary line too long to hold, decided from its bytes
// as they pass: the number field's text once trimmed and without its
// commas, of which no more than the conversion could accept is kept.
class LongNumberScan {
public:
    void feed(const char* p, std::size_t n)
    {
        std::size_t i = 0;
        if (!sawComma_) {
            const void* comma = std::memchr(p, ',', n);
            if (comma == nullptr) return;
            sawComma_ = true;
            i = static_cast<std::size_t>(static_cast<const char*>(comma) - p) + 1;
        }
        for (; i < n && !tooLong_; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if (!started_) {
                if (b <= 32) continue; // trimmed from the field's start
                started_ = true;
            }
            if (b == ',') {
                // Dropped, but the bytes 0..32 before it are no longer at the end.
                trimmedLength_ = length_;
            } else {
                if (length_ < kKept) kept_[length_] = static_cast<char>(b);
                ++length_;
                if (b > 32) trimmedLength_ = length_;
            }
            // Past this no text converts, whatever follows.
            if (trimmedLength_ > kKept) tooLong_ = true;
        }
    }
    // The line's number, or kNoNumber: the general extraction on a line of
    // the same cleaned number text, which it leaves as it is between commas.
    std::int32_t number() const
    {
        if (!sawComma_ || tooLong_) return kNoNumber;
        std::string line = "x,,";
        line.append(kept_, trimmedLength_);
        line += ',';
        return iParseLineGeneral(line);
    }

private:
    static constexpr std::size_t kKept = 256; // longer than any text the conversion accepts
    bool sawComma_ = false;
    bool started_ = false;
    bool tooLong_ = false;
    std::uint64_t length_ = 0;        // bytes of the field kept so far, trailing blanks included
    std::uint64_t trimmedLength_ = 0; // of them, up to the last byte that is not trimmed from the end
    char kept_[kKept] = {};
};

// A line too long to hold: where its bytes start in the file, how many
// decoded bytes it has, and which report it gets.
struct LongLine {
    enum Kind { Counted, Comment, NoNumber };
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Kind kind = Counted;
};

// The report being written, with the point up to which it counts as written:
// the bytes after that point belong to the line whose successor is not yet
// known, and are dropped when a read fails before it is. That line may be a
// long one, held as where to read it again (holdLong), whose report is made
// when it counts as written.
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
    void commit()
    {
        committed_ = used_;
        if (held_) {
            held_ = false;
            writeLong();
        }
    }
    // The last line is a long one, read again from `reader` once it counts as written.
    void holdLong(const LongLine& line, detail::ChunkReader& reader, std::size_t chunk)
    {
        long_ = line;
        reader_ = &reader;
        chunk_ = chunk;
        held_ = true;
    }
    // Hands over what counts as written and drops the rest.
    void finish(bool all)
    {
        if (all) commit();
        held_ = false;
        if (committed_ > 0) writer_.writeReport(buffer_.data(), committed_);
        used_ = committed_ = 0;
    }

private:
    // Bytes that count as written at once.
    void append(const char* p, std::size_t n)
    {
        while (n > 0) {
            const std::size_t piece = std::min(n, kReportBlock);
            std::memcpy(reserve(piece), p, piece);
            used_ += piece;
            committed_ = used_;
            p += piece;
            n -= piece;
        }
    }
    // The held long line's report: its bytes decoded again from its offset,
    // between the texts of its kind, written a block at a time.
    void writeLong()
    {
        if (long_.kind == LongLine::Comment) append(text::kIgnored.data(), text::kIgnored.size());
        if (long_.kind == LongLine::NoNumber) append(text::kNoNumberHead.data(), text::kNoNumberHead.size());
        // Decoded in place a read at a time, as in the first pass: the line
        // goes on across reads without its bytes being kept.
        LineDecoder decoder;
        std::vector<LineSpan> spans;
        if (rereadBuffer_.capacity() < chunk_ + kPad) rereadBuffer_.reserve(chunk_ + kPad);
        char* const buf = rereadBuffer_.data();
        std::uint64_t at = long_.offset;
        std::uint64_t left = long_.length;
        std::size_t kept = 0;
        while (left > 0) {
            const std::size_t got = reader_->readAt(at, buf + kept, chunk_);
            at += got;
            const std::size_t have = kept + got;
            spans.clear();
            const std::size_t used = decoder.decodeInPlace(buf, have, 0, got == 0, spans);
            const LineSpan piece = spans.empty() ? decoder.pendingLine() : spans.front();
            const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(piece.end - piece.begin), left);
            append(piece.begin, static_cast<std::size_t>(n));
            left -= n;
            if (left == 0) break;
            // The file no longer holds the line it held a moment ago.
            if (!spans.empty() || decoder.finished() || got == 0) throw EReadError(reader_->fileName());
            kept = have - used;
            std::memmove(buf, buf + used, kept);
        }
        if (long_.kind == LongLine::NoNumber) append(text::kNoNumberTail.data(), text::kNoNumberTail.size());
        append("\n", 1);
    }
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
    bool held_ = false; // long_ is the last line, after the bytes in the buffer
    LongLine long_;
    detail::ChunkReader* reader_ = nullptr;
    std::size_t chunk_ = kChunk; // each read again asks for this much
    detail::PlainBlock<char> rereadBuffer_;
};

class Run {
public:
    Run(ReportWriter& writer, bool fast) : report_(writer), fast_(fast) { grow(kChunk); }

    Report& report() { return report_; }
    std::int64_t lines() const { return lines_; }
    std::int64_t total() const { return total_; }

    // Goes on from where the threads stopped: after `lines` lines adding up
    // to `total`, the last line's report `held` not yet written, with the
    // undecoded bytes `raw` that start a line at `offset` in the file.
    void resume(std::int64_t lines, std::int64_t total, std::string_view held, const char* raw, std::size_t size,
                std::uint64_t offset)
    {
        lines_ = lines;
        total_ = total;
        if (!held.empty()) {
            std::memcpy(report_.reserve(held.size()), held.data(), held.size());
            report_.advance(held.size());
        }
        if (capacity_ < size + kChunk) grow(size + kChunk);
        std::memcpy(data(), raw, size);
        preloaded_ = size;
        preloadedAt_ = offset;
    }

    // Reads and reports the whole file (or, after resume(), the rest of it).
    // A line of a regular file that grows past `longLine` bytes is not held:
    // its bytes are decided as they pass (LongNumberScan) and dropped, and
    // its report is made by reading it again once it counts as written.
    // Each read asks for `chunk` bytes.
    void readAll(detail::ChunkReader& reader, std::size_t longLine, std::size_t chunk)
    {
        chunk_ = chunk;
        LineDecoder decoder;
        std::vector<LineSpan> spans;
        spans.reserve(std::size_t{1} << 16);
        const bool rereadable = reader.rereadable();
        std::size_t start = 0; // the pending line and the unused tail: data[start, filled)
        std::size_t filled = preloaded_;
        std::size_t pending = 0;             // decoded bytes of the pending line at data[start]
        std::uint64_t rawAt = preloadedAt_;  // the file offset of data[start + pending]
        std::uint64_t lineAt = preloadedAt_; // the file offset of the pending line's first byte
        bool inLong = false;                 // the pending line is a long one; none of it is kept
        for (;;) {
            if (capacity_ - filled < chunk) {
                std::memmove(data(), data() + start, filled - start);
                filled -= start;
                start = 0;
                if (capacity_ - filled < chunk) grow(filled + chunk);
            }
            const std::size_t got = reader.read(data() + filled, chunk);
            filled += got;
            const bool last = got == 0;
            char* const from = data() + start;
            spans.clear();
            const std::size_t used = decoder.decodeInPlace(from, filled - start, pending, last, spans);
            std::size_t first = 0;
            if (inLong && !spans.empty()) {
                // The first line completed is the rest of the long one.
                feedLong(spans[0].begin, spans[0].end);
                endLong(reader);
                inLong = false;
                first = 1;
            }
            for (std::size_t i = first; i < spans.size(); ++i) reportLine(spans[i].begin, spans[i].end);
            if (decoder.finished()) return;
            const LineSpan kept = decoder.pendingLine();
            // A line started after the raw bytes' first one: where it lies in the file.
            if (!spans.empty()) lineAt = rawAt + static_cast<std::uint64_t>(kept.begin - (from + pending));
            rawAt += used - pending;
            const std::size_t tail = filled - start - used;
            const auto keptSize = static_cast<std::size_t>(kept.end - kept.begin);
            if (!inLong && rereadable && keptSize > longLine) {
                startLong(kept.begin, lineAt);
                inLong = true;
            }
            if (inLong) {
                // The line's decoded bytes so far are decided and dropped; the tail starts the buffer.
                feedLong(kept.begin, kept.end);
                std::memmove(data(), from + used, tail);
                start = pending = 0;
                filled = tail;
                continue;
            }
            // Keep the pending line and put the unused tail right after it.
            char* const keptEnd = const_cast<char*>(kept.end);
            std::memmove(keptEnd, from + used, tail);
            start = static_cast<std::size_t>(kept.begin - data());
            pending = keptSize;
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
        if (len <= 32) std::memcpy(out, begin, 32);
        else std::memcpy(out, begin, len);
        out[len] = '\n';
        report_.advance(len + 1);
    }
    // A long line begins (never a blank line): its category from its first byte.
    void startLong(const char* begin, std::uint64_t offset)
    {
        long_ = LongLine{offset, 0, *begin == '*' ? LongLine::Comment : LongLine::Counted};
        scan_ = LongNumberScan();
    }
    void feedLong(const char* begin, const char* end)
    {
        const auto n = static_cast<std::size_t>(end - begin);
        long_.length += n;
        if (long_.kind != LongLine::Comment) scan_.feed(begin, n);
    }
    // ProcessLine for the long line, now complete: its number added, and its
    // report held as where to read it again.
    void endLong(detail::ChunkReader& reader)
    {
        report_.commit();
        if (lines_++ == 0) {
            report_.text(text::kOpenCompleted);
            report_.commit();
            report_.text(text::kNoError);
        }
        if (long_.kind != LongLine::Comment) {
            const std::int32_t number = scan_.number();
            if (number == kNoNumber) long_.kind = LongLine::NoNumber;
            else total_ += number;
        }
        report_.holdLong(long_, reader, chunk_);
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
        if (r.counted) copyLine(begin, static_cast<std::size_t>(end - begin));
        else report_.text(r.text);
    }

    Report report_;
    bool fast_;
    std::string scratch_;
    detail::PlainBlock<char> buffer_; // kPad, capacity_ bytes of data, kPad
    std::size_t capacity_ = 0;
    std::size_t chunk_ = kChunk;
    std::size_t preloaded_ = 0; // bytes put in by resume()
    std::uint64_t preloadedAt_ = 0;
    std::int64_t lines_ = 0;
    std::int64_t total_ = 0;
    LongLine long_;
    LongNumberScan scan_;
};

// ---------------------------------------------------------------------------
// The same run on several threads, for large regular files.
//
// The reader (the calling thread) reads the file into blocks and ends each
// block just after an LF that has at least one more byte after it; the bytes
// after that LF start the next block. A raw LF always breaks the line, so
// each block decodes on its own into exactly the lines that decoding the
// whole file gives (LineDecoder::decodeInPlace with atBreak). Worker threads
// decode, classify and report the blocks; the reports are written in the
// file's order. The report of the last line written so far is held back until
// a later line exists or the text has ended, as in the run on one thread, so
// that a read error meets the same lines.

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
// The blocks in the ring at most, unless there are more threads than this.
constexpr std::size_t kMostBlocks = 10;

struct Block : detail::PipelineSlot {
    // AtBreak: ends just after an LF with more after it. Last: ends at the end
    // of the file. Partial: a read failed after it. Cut: holds a zero byte and
    // the three bytes after it (or all there are), so the text ends in it.
    enum Mode { AtBreak, Last, Partial, Cut };

    detail::PlainBlock<char> in; // kPad, capacity bytes of data, kPad
    std::size_t capacity = 0;
    std::size_t size = 0;
    Mode mode = AtBreak;

    detail::PlainBlock<char> out; // the report, outCapacity bytes, used of them filled
    std::size_t outCapacity = 0;
    std::size_t used = 0;
    std::size_t holdFrom = kNoLine; // where the last line's report starts
    bool flushed = false;           // its worker wrote part of the report at its turn
    bool dropped = false;           // the text ended in an earlier block
    bool finished = false;          // the text ends in this block
    std::int64_t lines = 0;
    std::int64_t total = 0;
    std::vector<LineSpan> spans; // the lines of the piece being reported

    char* data() { return in.data() + kPad; }
    void reserveIn(std::size_t n)
    {
        if (n <= capacity) return;
        // Room for the start of a line carried over, at first (in huge pages,
        // which cost far fewer page faults); doubling for long lines.
        std::size_t c = capacity == 0 ? n + n / 16 : 2 * capacity;
        if (c < n) c = n;
        if (capacity == 0) in.reserveHuge(c + 2 * kPad);
        else in.reserve(c + 2 * kPad);
        if (capacity == 0) std::memset(in.data(), 0, kPad);
        capacity = c;
    }
};

// The state of the writing side; only the thread holding the write turn
// touches it.
struct ParallelWriter {
    ReportWriter& writer;
    detail::OrderedPipeline<Block>* pipe = nullptr;
    Block* tail = nullptr; // holds the report of the last line written so far
    std::size_t tailFrom = 0;
    std::size_t tailTo = 0;
    bool ended = false;     // the text has ended (or the read error met): later blocks are dropped
    bool readError = false; // the run ends with the read error
    std::int64_t lines = 0;
    std::int64_t total = 0;
    std::atomic<bool> stop{false}; // for the reader: nothing more is needed

    // The held report counts as written: a later line exists, or the text ended.
    void commitTail(const Block* current)
    {
        if (tail == nullptr) return;
        if (tailTo > tailFrom) writer.writeReport(tail->out.data() + tailFrom, tailTo - tailFrom);
        Block* b = tail;
        tail = nullptr;
        if (b != current) pipe->release(*b);
    }
    void dropTail(const Block* current)
    {
        Block* b = tail;
        tail = nullptr;
        if (b != nullptr && b != current) pipe->release(*b);
    }
    // Writes the block's report but for its last line, which is held. True
    // when the block is free again.
    bool write(Block& b)
    {
        if (ended) return true;
        if (b.lines > 0) {
            if (!b.flushed) commitTail(&b);
            if (b.holdFrom > 0) writer.writeReport(b.out.data(), b.holdFrom);
            tail = &b;
            tailFrom = b.holdFrom;
            tailTo = b.used;
        }
        lines += b.lines;
        total += b.total;
        if (b.finished) {
            ended = true;
            commitTail(&b);
        } else if (b.mode == Block::Partial) {
            ended = true;
            readError = true;
            dropTail(&b);
        }
        if (ended) stop.store(true, std::memory_order_relaxed);
        return tail != &b;
    }
    // At the block's turn, while it is still being made: what counts as
    // written goes out, and the buffer starts again with the held line.
    void flushAtTurn(Block& b)
    {
        if (ended) {
            b.dropped = true;
            b.used = 0;
            b.holdFrom = b.lines > 0 ? 0 : kNoLine;
            return;
        }
        if (b.lines == 0 || b.holdFrom == 0) return;
        if (!b.flushed) commitTail(&b);
        b.flushed = true;
        writer.writeReport(b.out.data(), b.holdFrom);
        std::memmove(b.out.data(), b.out.data() + b.holdFrom, b.used - b.holdFrom);
        b.used -= b.holdFrom;
        b.holdFrom = 0;
    }
};

// A worker's run over one block.
class BlockWork {
public:
    BlockWork(ParallelWriter& w, const ParallelTuning& t, bool fast) : w_(w), t_(t), fast_(fast) {}

    void operator()(Block& b)
    {
        b.used = 0;
        b.holdFrom = kNoLine;
        b.flushed = b.dropped = b.finished = false;
        b.lines = b.total = 0;
        reserveOut(b, std::max(t_.blockSize + t_.blockSize / 4, b.size + b.size / 8) + kPad);
        std::vector<LineSpan>& spans = b.spans;
        char* const data = b.data();
        const std::size_t n = b.size;
        std::memset(data + n, 0, kPad);
        std::size_t pos = 0;
        while (pos < n && !b.dropped) {
            // The next piece ends just after an LF with more after it, or at
            // the block's end.
            std::size_t end = n;
            bool atBreak = false;
            if (n - pos > t_.pieceSize) {
                std::size_t q = pos + t_.pieceSize;
                while (q > pos && data[q - 1] != '\n') --q;
                if (q == pos) {
                    const void* lf = std::memchr(data + pos + t_.pieceSize, '\n', n - 1 - pos - t_.pieceSize);
                    if (lf != nullptr) q = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
                }
                if (q > pos) {
                    end = q;
                    atBreak = true;
                }
            }
            if (!atBreak && b.mode == Block::AtBreak) atBreak = true; // the block itself ends so
            LineDecoder decoder;
            spans.clear();
            decoder.decodeInPlace(data + pos, end - pos, 0, !atBreak && b.mode == Block::Last, spans, false, atBreak);
            for (const LineSpan& line : spans) {
                reportLine(b, line.begin, line.end);
                if (b.dropped) break;
            }
            if (decoder.finished()) {
                b.finished = true;
                break;
            }
            pos = end;
        }
    }

private:
    void reserveOut(Block& b, std::size_t capacity)
    {
        if (capacity <= b.outCapacity) return;
        if (capacity < 2 * b.outCapacity) capacity = 2 * b.outCapacity;
        if (b.outCapacity == 0) b.out.reserveHuge(capacity);
        else b.out.reserve(capacity);
        b.outCapacity = capacity;
    }
    char* reserve(Block& b, std::size_t n)
    {
        if (b.outCapacity - b.used < n + kPad) {
            // Beyond the limit the block waits for its turn and writes what counts as written.
            if (b.used > t_.reportLimit && w_.pipe->awaitTurn(b)) w_.flushAtTurn(b);
            if (b.outCapacity - b.used < n + kPad) reserveOut(b, b.used + n + kPad);
        }
        return b.out.data() + b.used;
    }
    void text(Block& b, std::string_view s)
    {
        char* out = reserve(b, s.size() + 1);
        std::memcpy(out, s.data(), s.size());
        out[s.size()] = '\n';
        b.used += s.size() + 1;
    }
    void reportLine(Block& b, const char* begin, const char* end)
    {
        const std::size_t len = static_cast<std::size_t>(end - begin);
        if (b.lines++ == 0 && b.seq == 0) {
            text(b, text::kOpenCompleted);
            b.holdFrom = b.used;
            text(b, text::kNoError);
        } else {
            b.holdFrom = b.used;
        }
        const detail::LineReport r = detail::reportFor({begin, len}, scratch_, fast_);
        b.total += r.number;
        if (r.counted) {
            char* out = reserve(b, len + 1);
            if (len <= 32) std::memcpy(out, begin, 32);
            else std::memcpy(out, begin, len);
            out[len] = '\n';
            b.used += len + 1;
        } else {
            text(b, r.text);
        }
    }

    ParallelWriter& w_;
    const ParallelTuning& t_;
    bool fast_;
    std::string scratch_;
};

struct ParallelResult {
    std::int64_t lines = 0;
    std::int64_t total = 0;
    bool handedOver = false; // the run on one thread goes on with the rest
};

// Reads the file into blocks for the workers; the writer's verdict decides
// whether a read error ends the run. A line that outgrows longLineBytes
// without an LF (or a stretch of lines broken by lone CRs) is not held in a
// block: what was handed on is written, and `run` is set to go on from the
// line's start on one thread, which streams long lines.
ParallelResult parallelReadAll(detail::ChunkReader& reader, ReportWriter& report, const ParallelTuning& t,
                               unsigned threads, bool fast, Run& run)
{
    ParallelWriter w{report};
    // A BlockWork for each block (no thread_local state: MinGW's emulated TLS
    // crashed when threads holding it ended). Blocks are written in order, so
    // a worker that is slow (its processor busy with another program) holds
    // every block after its own: the ring is deep enough that the others go
    // on meanwhile, within the memory of about 4 MiB a block.
    const std::size_t slots = std::max<std::size_t>(threads + 2, std::min<std::size_t>(3 * threads, kMostBlocks));
    detail::OrderedPipeline<Block> pipe(
        threads, slots,
        [&w, &t, fast](Block& b) {
            BlockWork work(w, t, fast);
            work(b);
        },
        [&w](Block& b) { return w.write(b); });
    w.pipe = &pipe;
    std::exception_ptr readFailure;
    Block* handOver = nullptr;
    std::uint64_t blockAt = 0; // the file offset of the block's first byte
    try {
        Block* b = pipe.acquire();
        if (b != nullptr) b->size = 0;
        std::size_t scanFrom = 0;     // no LF with a byte after it lies before this
        std::size_t zeroAt = kNoLine; // the first zero byte in the block
        while (b != nullptr && !w.stop.load(std::memory_order_relaxed)) {
            b->reserveIn(b->size + t.readSize);
            std::size_t got = 0;
            try {
                got = reader.read(b->data() + b->size, t.readSize);
            } catch (const EReadError&) {
                readFailure = std::current_exception();
                b->mode = Block::Partial;
                pipe.submit(*b);
                break;
            }
            if (got == 0) {
                b->mode = Block::Last;
                pipe.submit(*b);
                break;
            }
            // A zero byte ends the text, at it or before it: the block ends
            // three bytes after it (a lead byte before it wants at most
            // three), so the reading stops there whatever the file's size.
            if (zeroAt == kNoLine) {
                if (const void* z = std::memchr(b->data() + b->size, 0, got))
                    zeroAt = static_cast<std::size_t>(static_cast<const char*>(z) - b->data());
            }
            b->size += got;
            if (zeroAt != kNoLine) {
                if (b->size < zeroAt + 4) continue;
                b->size = zeroAt + 4;
                b->mode = Block::Cut;
                pipe.submit(*b);
                break;
            }
            if (b->size < t.blockSize) continue;
            std::size_t q = b->size - 1; // the block ends just after data[q - 1]
            const char* d = b->data();
            while (q > scanFrom && d[q - 1] != '\n') --q;
            if (q == scanFrom) {
                if (b->size > t.longLineBytes) {
                    handOver = b;
                    break;
                }
                scanFrom = b->size - 1; // a long line: read on into the same block
                continue;
            }
            Block* next = pipe.acquire();
            if (next == nullptr) break;
            next->size = b->size - q;
            next->reserveIn(next->size + t.readSize);
            std::memcpy(next->data(), d + q, next->size);
            b->size = q;
            b->mode = Block::AtBreak;
            pipe.submit(*b);
            b = next;
            blockAt += q;
            scanFrom = 0;
        }
    } catch (...) {
        // No memory: what was handed on is written, then the error goes up.
        try {
            pipe.finish();
        } catch (...) {
        }
        throw;
    }
    pipe.finish();
    if (w.readError) std::rethrow_exception(readFailure);
    if (handOver == nullptr || w.ended) return {w.lines, w.total, false};
    std::string_view held;
    if (w.tail != nullptr) held = {w.tail->out.data() + w.tailFrom, w.tailTo - w.tailFrom};
    run.resume(w.lines, w.total, held, handOver->data(), handOver->size, blockAt);
    w.dropTail(nullptr);
    return {w.lines, w.total, true};
}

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
    const ParallelTuning tuning = parallelTuning();
    const unsigned threads = parallelThreads();
    if (threads > 1 && sys::regularFileSize(fileName) >= tuning.minFileSize) {
        // Both cores. FIFOs and devices (size 0 here) and small files keep one thread.
        const ParallelResult result = parallelReadAll(reader, writer, tuning, threads, fastPathsEnabled(), run);
        if (!result.handedOver) {
            if (result.lines == 0) return noLines(2, text::kNothing);
            return StreamedRunResult{0, result.total};
        }
    }
    try {
        run.readAll(reader, tuning.longLineBytes, std::max<std::size_t>(tuning.readSize, 1));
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
