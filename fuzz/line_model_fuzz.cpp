// The line model: whatever the bytes, the lines are those of the slow
// reference, every line is clean UTF-8 without NUL, CR or LF, the spelling of
// the line breaks does not matter, and the chunk-by-chunk decoder and the file
// readers agree with the whole-buffer decoder.
#include "fuzz_support.h"
#include "velmoor/reference/model.h"

#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/forward_source_pane.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/line_store_pane.h"

#include <cstring>

using namespace velmoor;
using namespace velmoor::fuzz;

namespace {

// Collects lines and checks what the decoder promises about each piece.
class CheckingSink final : public LineSink {
public:
    explicit CheckingSink(std::string_view input) : input_(input) {}
    void lineBytes(const char* data, std::size_t size) override
    {
        const std::string_view piece(data, size);
        FUZZ_CHECK(size > 0, "empty lineBytes piece", input_);
        FUZZ_CHECK(ref::isWellFormedUtf8(piece), "lineBytes piece splits a character or is ill-formed", input_);
        FUZZ_CHECK(piece.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos,
                   "lineBytes piece holds NUL, CR or LF", input_);
        current_.append(piece);
    }
    void lineEnd() override
    {
        lines.push_back(current_);
        current_.clear();
    }
    bool pending() const { return !current_.empty(); }

    std::vector<std::string> lines;

private:
    std::string_view input_;
    std::string current_;
};

std::vector<std::string> wholeBuffer(std::string_view bytes, std::string_view input)
{
    CheckingSink sink(input);
    LineDecoder::decodeAll(bytes, sink);
    FUZZ_CHECK(!sink.pending(), "bytes left after the last line", input);
    return sink.lines;
}

// Feeds the chunks the way the file reader does: the unused tail goes in
// front of the next chunk, and reading stops once the text has ended.
std::vector<std::string> chunked(std::string_view bytes, const std::vector<std::size_t>& sizes, std::string_view input)
{
    CheckingSink sink(input);
    LineDecoder decoder(sink);
    std::string buffer;
    std::size_t pos = 0;
    for (const std::size_t size : sizes) {
        if (pos >= bytes.size() || decoder.finished()) break;
        const std::size_t take = std::min(size, bytes.size() - pos);
        buffer.append(bytes.substr(pos, take));
        pos += take;
        const std::size_t used = decoder.decode(buffer.data(), buffer.size(), false);
        FUZZ_CHECK(used <= buffer.size(), "decode used more than it was given", input);
        if (decoder.finished()) break;
        FUZZ_CHECK(buffer.size() - used <= 3, "decode left more than three bytes", input);
        buffer.erase(0, used);
    }
    if (!decoder.finished()) {
        buffer.append(bytes.substr(std::min(pos, bytes.size())));
        const std::size_t used = decoder.decode(buffer.data(), buffer.size(), true);
        FUZZ_CHECK(used == buffer.size(), "the last decode did not use everything", input);
        FUZZ_CHECK(decoder.finished(), "not finished after the last decode", input);
    }
    FUZZ_CHECK(!sink.pending(), "bytes left after the last line", input);
    return sink.lines;
}

// The same chunks through the in-place decoding, as the streamed and held runs
// feed it: the decoded start of the pending line and the unused tail go in
// front of the next chunk.
std::vector<std::string> chunkedInPlace(std::string_view bytes, const std::vector<std::size_t>& sizes, bool compact,
                                        std::string_view input)
{
    LineDecoder decoder;
    std::vector<LineSpan> spans;
    std::vector<std::string> lines;
    std::string buffer;
    std::size_t pending = 0;
    std::size_t pos = 0;
    for (std::size_t k = 0; k <= sizes.size(); ++k) {
        const bool last = k == sizes.size() || pos >= bytes.size();
        const std::size_t take = last ? bytes.size() - pos : std::min(sizes[k], bytes.size() - pos);
        buffer.append(bytes.substr(pos, take));
        pos += take;
        spans.clear();
        const std::size_t used = decoder.decodeInPlace(buffer.data(), buffer.size(), pending, last, spans, compact);
        for (const LineSpan& s : spans) {
            FUZZ_CHECK(s.begin >= buffer.data() && s.end <= buffer.data() + buffer.size() && s.begin <= s.end,
                       "an in-place span outside the buffer", input);
            lines.emplace_back(s.begin, s.end);
        }
        if (decoder.finished()) break;
        FUZZ_CHECK(!last, "not finished after the last in-place decode", input);
        FUZZ_CHECK(buffer.size() - used <= 3, "in-place decode left more than three bytes", input);
        const LineSpan kept = decoder.pendingLine();
        std::string next(kept.begin, kept.end);
        pending = next.size();
        next.append(buffer, used, std::string::npos);
        buffer = next;
    }
    return lines;
}

// Every line break spelled the same way. Uniform, so that a CR never comes to
// stand right before an LF that was a break of its own.
std::string respell(std::string_view bytes, std::string_view lineBreak)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out.append(lineBreak);
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (bytes[i] == '\n') {
            out.append(lineBreak);
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// The plain split of a well-formed text: cut at the first NUL, break at
// CR LF, CR and LF, drop an empty last piece.
std::vector<std::string> plainSplit(std::string_view bytes)
{
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += bytes[i];
        }
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> lines = wholeBuffer(input, input);
    FUZZ_CHECK(lines == ref::linesOf(input), "lines differ from the reference line model", input);
    for (const auto& line : lines) {
        FUZZ_CHECK(ref::isWellFormedUtf8(line), "a line is not well-formed UTF-8", input);
        FUZZ_CHECK(line.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos, "a line holds NUL, CR or LF",
                   input);
    }
    if (ref::isWellFormedUtf8(input))
        FUZZ_CHECK(lines == plainSplit(input), "a well-formed input did not come back byte for byte", input);

    for (const std::string_view lineBreak : {std::string_view("\n"), std::string_view("\r"), std::string_view("\r\n")})
        FUZZ_CHECK(wholeBuffer(respell(input, lineBreak), input) == lines,
                   "another spelling of the line breaks gave other lines", input);

    // The lines themselves, written back with each break spelling, read as themselves.
    for (const std::string_view lineBreak :
         {std::string_view("\n"), std::string_view("\r"), std::string_view("\r\n")}) {
        std::string text;
        for (const auto& line : lines) text.append(line).append(lineBreak);
        FUZZ_CHECK(wholeBuffer(text, input) == lines, "the lines written out did not read back the same", input);
    }

    // Splits into chunks: one byte at a time, every cut into two for short
    // inputs, and a few pseudo-random splits derived from the input.
    FUZZ_CHECK(chunked(input, std::vector<std::size_t>(size, 1), input) == lines, "one-byte chunks differ", input);
    FUZZ_CHECK(chunkedInPlace(input, std::vector<std::size_t>(size, 1), true, input) == lines,
               "one-byte in-place chunks differ", input);
    // The decoder's general scanning gives the same lines as its wide one.
    setFastPathsEnabled(false);
    FUZZ_CHECK(wholeBuffer(input, input) == lines, "the general scanning gives other lines", input);
    FUZZ_CHECK(chunkedInPlace(input, {size / 2 + 1}, false, input) == lines, "general in-place decoding differs",
               input);
    setFastPathsEnabled(true);
    if (size <= 96) {
        for (std::size_t cut = 1; cut < size; ++cut)
            FUZZ_CHECK(chunked(input, {cut}, input) == lines, "a two-chunk split differs", input);
    }
    std::uint64_t seed = size;
    for (const std::uint8_t b : input) seed = mix(seed * 131 + b);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::size_t> sizes;
        for (std::size_t total = 0; total < size;) {
            seed = mix(seed + 0x9e3779b97f4a7c15ULL);
            const std::size_t chunk = 1 + seed % (round == 0 ? 4 : round == 1 ? 8 : 64);
            sizes.push_back(chunk);
            total += chunk;
        }
        FUZZ_CHECK(chunked(input, sizes, input) == lines, "a random split differs", input);
        for (const bool compact : {false, true})
            FUZZ_CHECK(chunkedInPlace(input, sizes, compact, input) == lines, "an in-place split differs", input);
    }

    // Through a file: the whole-file pane and the streaming pane, fetched in
    // order the way the run fetches.
    const ScratchFile file(input);
    LineStorePane stored;
    stored.loadFromFile(file.path());
    std::vector<std::string> fromStore;
    for (std::int64_t i = 0; i < stored.lineCount(); ++i) fromStore.emplace_back(stored.lineAt(i));
    FUZZ_CHECK(fromStore == lines, "LineStorePane lines differ", input);

    ForwardSourcePane forward(nullptr);
    forward.loadFromFile(file.path());
    std::vector<std::string> fromForward;
    for (std::int64_t next = 0; next < forward.lineCount();) {
        fromForward.emplace_back(forward.lineAt(next));
        ++next;
        if (forward.lineCount() == next) break;
    }
    FUZZ_CHECK(fromForward == lines, "ForwardSourcePane lines differ", input);
    FUZZ_CHECK(forward.lineCount() == static_cast<std::int64_t>(lines.size()),
               "ForwardSourcePane line count at the end is not exact", input);
    return 0;
}
