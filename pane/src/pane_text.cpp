// The pane's text: pieces in one buffer, edits that keep every piece
// well-formed (see pane_text.h).
#include "velmoor/pane/pane_text.h"

#include <algorithm>
#include <vector>

namespace velmoor {

namespace {

// The length of the well-formed UTF-8 sequence at data[i], or 0.
std::size_t sequenceAt(std::string_view data, std::size_t i)
{
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) return 1;
    std::size_t need = 0;
    std::uint32_t value = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        value = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (data.size() - i <= need) return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto n = static_cast<unsigned char>(data[i + k]);
        if (!isUtf8Continuation(static_cast<char>(n))) return 0;
        value = (value << 6) | (n & 0x3F);
    }
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (value < least[need] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return need + 1;
}

} // namespace

PaneText::PaneText()
{
    ends_.push_back(0);
}

void PaneText::clear()
{
    bytes_.clear();
    ends_.clear();
    ends_.push_back(0);
}

void PaneText::swap(PaneText& other) noexcept
{
    bytes_.swap(other.bytes_);
    ends_.swap(other.ends_);
}

void PaneText::reserve(std::size_t bytes, std::size_t pieces)
{
    bytes_.reserve(bytes);
    ends_.reserve(pieces);
}

void PaneText::build()
{
    bytes_.clear();
    ends_.clear();
}

void PaneText::appendLine(std::string_view line)
{
    // A non-empty last piece is a line without its break: it keeps its
    // bytes and the new line becomes a piece of its own.
    if (!piece(pieceCount() - 1).empty()) ends_.push_back(bytes_.size());
    bytes_.append(line.data(), line.size());
    ends_.back() = bytes_.size();
    ends_.push_back(bytes_.size());
}

PaneText::Pos PaneText::clamp(Pos at) const
{
    // Places are ordered by piece, then byte: one before the first piece is
    // before the start, one past the last piece after the end.
    if (at.piece < 0) return {0, 0};
    if (at.piece >= pieceCount()) return end();
    const std::string_view p = piece(at.piece);
    at.byte = std::min(at.byte, p.size());
    while (at.byte > 0 && at.byte < p.size() && isUtf8Continuation(p[at.byte])) --at.byte;
    return at;
}

PaneText::Pos PaneText::before(Pos at) const
{
    at = clamp(at);
    if (at.byte == 0) return at.piece == 0 ? at : Pos{at.piece - 1, piece(at.piece - 1).size()};
    const std::string_view p = piece(at.piece);
    std::size_t byte = at.byte - 1;
    while (byte > 0 && isUtf8Continuation(p[byte])) --byte;
    return {at.piece, byte};
}

PaneText::Pos PaneText::after(Pos at) const
{
    at = clamp(at);
    const std::string_view p = piece(at.piece);
    if (at.byte >= p.size()) return at.piece + 1 < pieceCount() ? Pos{at.piece + 1, 0} : at;
    std::size_t byte = at.byte + 1;
    while (byte < p.size() && isUtf8Continuation(p[byte])) ++byte;
    return {at.piece, byte};
}

std::uint64_t PaneText::offsetOf(Pos at) const
{
    at = clamp(at);
    const auto i = static_cast<std::size_t>(at.piece);
    const std::uint64_t start = i == 0 ? 0 : ends_[i - 1];
    return start + 2 * static_cast<std::uint64_t>(at.piece) + at.byte;
}

PaneText::Pos PaneText::insert(Pos at, std::string_view utf8)
{
    at = clamp(at);
    // The inserted text's bytes without breaks, and where each of its
    // pieces ends among them.
    std::string joined;
    joined.reserve(utf8.size());
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            cuts.push_back(joined.size());
            i += (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        const std::size_t n = sequenceAt(utf8, i);
        if (n == 0) {
            ++i; // not UTF-8: dropped
            continue;
        }
        if (c != '\0') joined.append(utf8.data() + i, n);
        i += n;
    }
    const auto p = static_cast<std::size_t>(at.piece);
    const std::uint64_t start = p == 0 ? 0 : ends_[p - 1];
    const std::uint64_t oldEnd = ends_[p];
    const std::uint64_t position = start + at.byte;
    const std::uint64_t added = joined.size();
    bytes_.insert(static_cast<std::size_t>(position), joined.data(), joined.size());
    for (std::size_t i = p + 1; i < ends_.size(); ++i) ends_[i] += added;
    if (cuts.empty()) {
        ends_[p] = oldEnd + added;
        return {at.piece, at.byte + joined.size()};
    }
    std::vector<std::uint64_t> newEnds;
    newEnds.reserve(cuts.size());
    for (std::size_t k = 1; k < cuts.size(); ++k) newEnds.push_back(position + cuts[k]);
    newEnds.push_back(oldEnd + added); // the last inserted piece takes the tail
    ends_[p] = position + cuts[0];
    ends_.insert(p + 1, newEnds.data(), newEnds.size());
    return {at.piece + static_cast<std::int64_t>(cuts.size()), joined.size() - cuts.back()};
}

void PaneText::erase(Pos from, Pos to)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    if (from == to) return;
    auto startOf = [this](std::int64_t piece) {
        return piece == 0 ? std::uint64_t{0} : ends_[static_cast<std::size_t>(piece - 1)];
    };
    const std::uint64_t first = startOf(from.piece) + from.byte;
    const std::uint64_t last = startOf(to.piece) + to.byte;
    const std::uint64_t removed = last - first;
    bytes_.erase(static_cast<std::size_t>(first), static_cast<std::size_t>(removed));
    // The pieces from `from` to `to` become one, which ends where `to`'s did.
    ends_.erase(static_cast<std::size_t>(from.piece), static_cast<std::size_t>(to.piece - from.piece));
    for (auto i = static_cast<std::size_t>(from.piece); i < ends_.size(); ++i) ends_[i] -= removed;
}

std::string PaneText::text(Pos from, Pos to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    std::string out;
    out.reserve(static_cast<std::size_t>(offsetOf(to) - offsetOf(from)));
    for (std::int64_t i = from.piece; i <= to.piece; ++i) {
        const std::string_view p = piece(i);
        const std::size_t a = i == from.piece ? from.byte : 0;
        const std::size_t b = i == to.piece ? to.byte : p.size();
        out.append(p.substr(a, b - a));
        if (i != to.piece) out.append("\r\n");
    }
    return out;
}

} // namespace velmoor
