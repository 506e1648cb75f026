#include "velmoor/tally/line_store.h"

namespace velmoor {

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
    bytes_.eraseFront(static_cast<std::size_t>(cut));
    ends_.eraseFront(n);
    for (std::size_t i = 0; i < ends_.size(); ++i) ends_[i] -= cut;
}

} // namespace velmoor
