#include "velmoor/tally/forward_source_pane.h"

#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/source_file.h"

namespace velmoor {

struct ForwardSourcePane::State {
    explicit State(const std::string& fileName) : reader(std::make_unique<SourceReader>(fileName)) {}
    State() = default;

    // Reads on until the window holds `count` lines or the text is complete.
    void fill(std::int64_t count)
    {
        while (reader && lines.size() < count) {
            if (!reader->step(decoder)) reader.reset();
        }
    }

    LineStore lines;            // lines base .. base + lines.size() - 1
    LineDecoder decoder{lines}; // the same line model as a whole-file load
    std::unique_ptr<SourceReader> reader;
    std::int64_t base = 0;
};

ForwardSourcePane::ForwardSourcePane(std::function<void(std::string_view)> onAppend)
    : state_(std::make_unique<State>()), onAppend_(std::move(onAppend))
{
}

ForwardSourcePane::~ForwardSourcePane() = default;

void ForwardSourcePane::loadFromFile(const std::string& fileName)
{
    // A failed open or first read leaves the pane unchanged.
    auto fresh = std::make_unique<State>(fileName);
    fresh->fill(1);
    state_ = std::move(fresh);
}

std::int64_t ForwardSourcePane::lineCount() const
{
    return state_->base + state_->lines.size();
}

std::string_view ForwardSourcePane::lineAt(std::int64_t index) const
{
    State& s = *state_;
    const std::int64_t k = index - s.base;
    if (k < 0) return {};
    if (s.reader && k + 2 > s.lines.size()) {
        // Keep line `index` and look one line ahead, so the count can tell
        // whether this is the last line.
        s.lines.dropFront(k);
        s.base = index;
        s.fill(2);
    }
    if (index - s.base >= s.lines.size()) return {};
    return s.lines.line(index - s.base);
}

void ForwardSourcePane::clear()
{
    state_ = std::make_unique<State>();
}

void ForwardSourcePane::appendLine(std::string_view text)
{
    if (onAppend_) onAppend_(text);
}

} // namespace velmoor
