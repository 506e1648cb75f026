#include "velmoor/line_store.h"

namespace velmoor {

std::string_view LineStore::line(std::int64_t index) const
{
    const auto i = static_cast<std::size_t>(index);
    const std::uint64_t start = i == 0 ? 0 : ends_[i - 1];
    return {bytes_.data() + start, static_cast<std::size_t>(ends_[i] - start)};
}

void LineStore::append(std::string_view text)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
}

void LineStore::clear()
{
    bytes_.clear();
    ends_.clear();
}

void LineStore::reserve(std::size_t bytes, std::size_t lines)
{
    bytes_.reserve(bytes);
    ends_.reserve(lines);
}

void LineStore::swap(LineStore& other) noexcept
{
    bytes_.swap(other.bytes_);
    ends_.swap(other.ends_);
}

void LineStore::dropFront(std::int64_t count)
{
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(count);
    const std::uint64_t cut = ends_[n - 1];
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(cut));
    ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto& e : ends_) e -= cut;
}

void LineStore::lineBytes(const char* data, std::size_t size)
{
    bytes_.insert(bytes_.end(), data, data + size);
}

void LineStore::lineEnd()
{
    ends_.push_back(bytes_.size());
}

} // namespace velmoor
