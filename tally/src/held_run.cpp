// The held tally run: the whole file decoded in place into one buffer of
// lines, then the source and output panes' lines handed out from it.
#include "velmoor/tally/held_run.h"

#include "chunk_reader.h"
#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/parallel.h"
#include "velmoor/tally/source_file.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace velmoor {
namespace {

// Each read asks for this much, like the source pane's loader, so that a read
// that fails meets the load at the same point.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// The first room for the text: the file's size, but no more than this. The
// room grows as the bytes come, so a file whose text ends early (a zero byte
// near the start of a huge sparse file) costs only what is read.
constexpr std::size_t kFirstRoom = std::size_t{32} << 20;

// The next room for a text of `filled` bytes that needs `more`: twice the
// room, but no more than the file's size says while the file keeps to it.
std::size_t grownRoom(std::size_t capacity, std::size_t filled, std::size_t more, std::size_t hint)
{
    std::size_t grown = std::max(2 * capacity, filled + more);
    if (filled < hint) grown = std::min(grown, hint + more);
    return grown;
}

// Fresh memory costs its first write a page fault, in which the system
// clears the page: for a file of hundreds of megabytes that clearing is
// most of the time the one reading thread spends. Touching the buffer's
// pages first, on several threads, clears them side by side. The buffer
// holds nothing yet, so the zero bytes written change nothing.
void touchOnThreads(char* data, std::size_t bytes, unsigned threads)
{
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kSlice = std::size_t{2} << 20; // whole huge pages to each thread
    if (threads < 2 || bytes < 4 * kSlice) return;
    std::atomic<std::size_t> next{0};
    auto touch = [&] {
        for (;;) {
            const std::size_t from = next.fetch_add(kSlice);
            if (from >= bytes) return;
            const std::size_t to = std::min(bytes, from + kSlice);
            for (std::size_t i = from; i < to; i += kPage) data[i] = 0;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(touch);
    } catch (const std::system_error&) {
        // Fewer helpers; the pages are touched all the same.
    }
    touch();
    for (std::thread& th : pool) th.join();
}

} // namespace

HeldRun::HeldRun(const std::string& fileName)
{
    if (!fileExists(fileName)) {
        openResult_ = 1;
        return;
    }
    if (const unsigned threads = parallelThreads();
        threads > 1 && sys::regularFileSize(fileName) >= parallelTuning().minFileSize) {
        loadOnThreads(fileName, threads);
        return;
    }
    detail::ChunkReader reader(fileName);
    // Room for the file as its size says, up to a first bound, and more as it comes.
    const std::size_t hint = fileSizeHint(fileName);
    std::size_t capacity = std::min(hint, kFirstRoom) + kChunk;
    text_.reserveGrowing(capacity + 2 * kPad, hint + kChunk + 2 * kPad);
    sizes_.reserve(capacity / 16 + 1024); // a guess at the number of lines; only what is used is touched
    std::memset(text_.data(), 0, kPad);
    LineDecoder decoder;
    std::vector<LineSpan> spans;
    std::size_t start = 0; // the pending line and the unused tail: data[start, filled)
    std::size_t filled = 0;
    std::size_t pending = 0;
    for (;;) {
        if (capacity - filled < kChunk) {
            capacity = grownRoom(capacity, filled, kChunk, hint);
            text_.reserve(capacity + 2 * kPad);
        }
        char* const base = text_.data() + kPad;
        const std::size_t got = reader.read(base + filled, kChunk);
        filled += got;
        spans.clear();
        const std::size_t used = decoder.decodeInPlace(base + start, filled - start, pending, got == 0, spans, true);
        // Room for every length at once (three entries at most each), then no checks.
        const std::size_t needed = sizes_.size() + 3 * spans.size();
        if (needed > sizes_.capacity()) sizes_.reserve(std::max(needed, 2 * sizes_.capacity()));
        for (const LineSpan& line : spans) append(sizes_, static_cast<std::size_t>(line.end - line.begin));
        lines_ += static_cast<std::int64_t>(spans.size());
        const LineSpan kept = decoder.pendingLine();
        if (decoder.finished()) {
            filled = static_cast<std::size_t>(kept.begin - base);
            break;
        }
        const std::size_t tail = filled - start - used;
        std::memmove(const_cast<char*>(kept.end), base + start + used, tail);
        start = static_cast<std::size_t>(kept.begin - base);
        pending = static_cast<std::size_t>(kept.end - kept.begin);
        filled = start + pending + tail;
    }
    std::memset(text_.data() + kPad + filled, 0, kPad);
    if (lines_ == 0) openResult_ = 2;
}

// A large regular file: read whole into one buffer (a zero byte stops the
// reading a few bytes after it) and, while it is read, cut into segments just
// after line breaks, which worker threads decode in place, each in pieces of
// a bounded size whose lines lie one after the other.
void HeldRun::loadOnThreads(const std::string& fileName, unsigned threads)
{
    const ParallelTuning t = parallelTuning();
    detail::ChunkReader reader(fileName);
    const std::size_t hint = fileSizeHint(fileName);
    std::size_t capacity = std::min(hint, kFirstRoom) + t.readSize;
    text_.reserveHuge(capacity + 2 * kPad, hint + t.readSize + 2 * kPad);
    touchOnThreads(text_.data(), std::min(capacity, hint + kPad), threads);
    std::size_t touched = capacity;
    std::memset(text_.data(), 0, kPad);

    // The segments read so far wait here for the workers.
    std::mutex m;
    std::condition_variable cv;
    std::vector<Segment*> queue;
    std::size_t busy = 0; // segments being decoded
    bool closed = false;
    std::exception_ptr failure;
    char* base = text_.data() + kPad;
    auto work = [&] {
        std::vector<LineSpan> spans;
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            cv.wait(lk, [&] { return !queue.empty() || closed; });
            if (queue.empty()) return;
            Segment* seg = queue.back();
            queue.pop_back();
            ++busy;
            char* const at = base;
            const bool skip = static_cast<bool>(failure);
            lk.unlock();
            try {
                if (!skip) decodeSegment(*seg, at, spans, t.jsonPieceBytes);
            } catch (...) {
                lk.lock();
                if (!failure) failure = std::current_exception();
                lk.unlock();
            }
            lk.lock();
            --busy;
            cv.notify_all();
        }
    };
    auto push = [&](std::size_t begin, std::size_t end, bool atBreak, bool last) {
        auto seg = std::make_unique<Segment>();
        seg->begin = begin;
        seg->end = end;
        seg->atBreak = atBreak;
        seg->last = last;
        {
            std::lock_guard<std::mutex> lk(m);
            queue.push_back(seg.get());
            segments_.push_back(std::move(seg));
        }
        cv.notify_one();
    };
    std::vector<std::thread> pool;
    auto finishWorkers = [&] {
        {
            std::lock_guard<std::mutex> lk(m);
            closed = true;
        }
        cv.notify_all();
        work(); // the reader helps with what is left
        for (std::thread& th : pool) th.join();
    };
    try {
        for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    } catch (...) {
        finishWorkers();
        throw;
    }

    const std::size_t target = std::max<std::size_t>({t.blockSize, hint / (4 * threads), 1});
    std::size_t filled = 0;
    std::size_t segStart = 0;
    std::size_t scanFrom = 0; // no LF with a byte after it lies in [segStart, scanFrom)
    bool atEnd = false;
    std::exception_ptr readFailure;
    std::size_t stopAt = static_cast<std::size_t>(-1); // a zero byte was read: the text ends before here
    try {
        while (filled < stopAt) {
            if (capacity - filled < t.readSize) {
                // The file grew: the buffer moves, so no segment may be in work meanwhile.
                std::unique_lock<std::mutex> lk(m);
                cv.wait(lk, [&] { return queue.empty() && busy == 0; });
                capacity = grownRoom(capacity, filled, t.readSize, hint);
                text_.reserve(capacity + 2 * kPad);
                base = text_.data() + kPad;
                // The workers wait meanwhile, so the new room's pages are touched on every thread.
                if (hint > touched) touchOnThreads(base + touched, std::min(capacity, hint) - touched, threads);
                touched = std::max(touched, capacity);
            }
            std::size_t got = 0;
            try {
                got = reader.read(base + filled, t.readSize);
            } catch (const EReadError&) {
                readFailure = std::current_exception();
                break;
            }
            if (got == 0) {
                atEnd = true;
                break;
            }
            if (stopAt == static_cast<std::size_t>(-1)) {
                // Three bytes after the zero byte let the decoder reach it without
                // waiting for more (a lead byte before it wants at most three).
                if (const void* z = std::memchr(base + filled, 0, got))
                    stopAt = static_cast<std::size_t>(static_cast<const char*>(z) - base) + 4;
            }
            filled += got;
            if (filled - segStart < target) continue;
            // A segment ends just after the last LF that has a byte after it.
            std::size_t q = filled - 1;
            const std::size_t low = std::max(segStart, scanFrom);
            while (q > low && base[q - 1] != '\n') --q;
            if (q == low) {
                scanFrom = filled - 1;
                continue;
            }
            push(segStart, q, true, false);
            segStart = scanFrom = q;
        }
        push(segStart, filled, false, atEnd && filled < stopAt);
    } catch (...) {
        finishWorkers();
        throw;
    }
    finishWorkers();
    if (failure) std::rethrow_exception(failure);
    std::memset(base + filled, 0, kPad);

    // The text ends in the first segment that finished; the rest is no text.
    bool finished = false;
    std::size_t kept = 0;
    while (kept < segments_.size() && !finished) {
        const Segment& seg = *segments_[kept++];
        lines_ += seg.lines;
        for (Piece piece : seg.pieces) {
            piece.text = base + piece.offset;
            pieces_.push_back(piece);
        }
        finished = seg.finished;
    }
    if (!finished && readFailure) std::rethrow_exception(readFailure);
    if (lines_ == 0) openResult_ = 2;
}

// One segment, piece by piece: each piece ends just after an LF with more
// after it, or at the segment's end.
void HeldRun::decodeSegment(Segment& seg, char* base, std::vector<LineSpan>& spans, std::size_t pieceBytes)
{
    // Room for the lengths of lines of 16 bytes and more, in huge pages where
    // the kernel has them (fewer page faults); more as needed.
    seg.sizes.reserveHuge((seg.end - seg.begin) / 16 + 1024);
    std::size_t pos = seg.begin;
    while (pos < seg.end) {
        std::size_t end = seg.end;
        bool atBreak = seg.atBreak;
        if (seg.end - pos > pieceBytes) {
            std::size_t q = pos + pieceBytes;
            while (q > pos && base[q - 1] != '\n') --q;
            if (q == pos) {
                if (const void* lf = std::memchr(base + pos + pieceBytes, '\n', seg.end - 1 - pos - pieceBytes))
                    q = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
            }
            if (q > pos) {
                end = q;
                atBreak = true;
            }
        }
        LineDecoder decoder;
        spans.clear();
        decoder.decodeInPlace(base + pos, end - pos, 0, !atBreak && seg.last, spans, true, atBreak);
        const std::size_t first = seg.sizes.size();
        const std::size_t needed = first + 3 * spans.size();
        if (needed > seg.sizes.capacity()) seg.sizes.reserve(std::max(needed, 2 * seg.sizes.capacity()));
        for (const LineSpan& line : spans) append(seg.sizes, static_cast<std::size_t>(line.end - line.begin));
        seg.lines += static_cast<std::int64_t>(spans.size());
        if (!spans.empty()) seg.pieces.push_back(Piece{&seg, nullptr, pos, first, seg.sizes.size()});
        if (decoder.finished()) {
            seg.finished = true;
            return;
        }
        pos = end;
    }
}

} // namespace velmoor
