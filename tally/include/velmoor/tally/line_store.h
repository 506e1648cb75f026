#pragma once
// Lines kept as one contiguous byte buffer with a table of line ends:
// line count and line at an index in O(1), appends amortised O(1).
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/pod_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmoor {

class LineStore final : public LineSink {
public:
    std::int64_t size() const { return static_cast<std::int64_t>(ends_.size()); }
    bool empty() const { return ends_.empty(); }
    std::string_view line(std::int64_t index) const
    {
        const auto i = static_cast<std::size_t>(index);
        const std::uint64_t start = i == 0 ? 0 : ends_[i - 1];
        return {bytes_.data() + start, static_cast<std::size_t>(ends_[i] - start)};
    }
    void append(std::string_view text)
    {
        bytes_.append(text.data(), text.size());
        ends_.push_back(bytes_.size());
    }
    void clear();
    void reserve(std::size_t bytes, std::size_t lines);
    std::size_t byteSize() const { return bytes_.size(); }
    void swap(LineStore& other) noexcept;
    // Forgets the first count lines; bytes of a line still being built stay.
    void dropFront(std::int64_t count);

    // LineSink: the decoder builds the store line by line.
    void lineBytes(const char* data, std::size_t size) override { bytes_.append(data, size); }
    void lineEnd() override { ends_.push_back(bytes_.size()); }

private:
    detail::PodBuffer<char> bytes_;
    detail::PodBuffer<std::uint64_t> ends_; // end offset of each line in bytes_
};

} // namespace velmoor
