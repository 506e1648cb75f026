// The rows of a pane's lines as its vertical scroll bar counts them.
#include "velmoor/pane/row_map.h"

#include <algorithm>

namespace velmoor {

bool RowMap::note(std::int64_t piece, int rows)
{
    const int extra = rows - 1;
    const auto it = extra_.find(piece);
    if (extra <= 0) {
        if (it == extra_.end()) return false;
        extra_.erase(it);
        return true;
    }
    if (it != extra_.end() && it->second == extra) return false;
    extra_[piece] = extra;
    return true;
}

std::int64_t RowMap::valueOf(std::int64_t piece, int row) const
{
    std::int64_t extra = 0;
    for (const auto& [p, e] : extra_) {
        if (p >= piece) break;
        extra += e;
    }
    return piece + extra + row;
}

std::pair<std::int64_t, int> RowMap::placeOf(std::int64_t value, std::int64_t pieces) const
{
    std::int64_t extra = 0;
    for (const auto& [p, e] : extra_) {
        const std::int64_t first = p + extra; // the value of the wrapped line's first row
        if (value < first) break;
        if (value <= first + e) return {p, static_cast<int>(value - first)};
        extra += e;
    }
    return {std::clamp<std::int64_t>(value - extra, 0, std::max<std::int64_t>(pieces - 1, 0)), 0};
}

} // namespace velmoor
