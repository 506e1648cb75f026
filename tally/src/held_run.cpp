// The held tally run: the whole file decoded in place into one buffer of
// lines, then the source and output panes' lines handed out from it.
#include "velmoor/tally/held_run.h"

#include "chunk_reader.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/source_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmoor {
namespace {

// Each read asks for this much, like the source pane's loader, so that a read
// that fails meets the load at the same point.
constexpr std::size_t kChunk = std::size_t{1} << 20;

} // namespace

HeldRun::HeldRun(const std::string& fileName)
{
    if (!fileExists(fileName)) {
        openResult_ = 1;
        return;
    }
    detail::ChunkReader reader(fileName);
    // Room for the whole file as its size says, and more as it comes.
    std::size_t capacity = fileSizeHint(fileName) + kChunk;
    text_.reserve(capacity + 2 * kPad);
    sizes_.reserve(capacity / 16 + 1024); // a guess at the number of lines; only what is used is touched
    std::memset(text_.data(), 0, kPad);
    LineDecoder decoder;
    std::vector<LineSpan> spans;
    std::size_t start = 0; // the pending line and the unused tail: data[start, filled)
    std::size_t filled = 0;
    std::size_t pending = 0;
    for (;;) {
        if (capacity - filled < kChunk) {
            capacity = 2 * capacity;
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
        for (const LineSpan& line : spans) append(static_cast<std::size_t>(line.end - line.begin));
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

} // namespace velmoor
