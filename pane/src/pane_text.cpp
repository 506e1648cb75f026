// The pane's text: pieces in blocks with an index over them, edits that
// rewrite the blocks they touch (or change one in place) and keep every
// piece well-formed (see pane_text.h).
#include "velmoor/pane/pane_text.h"

#include "velmoor/pane/utf16.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

namespace velmoor {

void* detail::reallocBlock(void* block, std::size_t bytes)
{
    void* grown = std::realloc(block, bytes);
    if (!grown) throw std::bad_alloc();
    return grown;
}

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

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

} // namespace

// New blocks filled with pieces in order, as an edit rewrites the blocks it
// touches: bytes go to the open last piece, close() ends it, and the next
// piece starts a new block once the present one has reached the limits. A
// piece's end is recorded only in a block below the byte limit, or in the one
// block of at most twice the bounds, so it fits 32 bits.
class PaneText::Filler {
public:
    Filler(std::size_t limitBytes, std::size_t limitPieces, std::size_t roomBytes, std::size_t roomPieces)
        : limitBytes_(limitBytes), limitPieces_(limitPieces), roomBytes_(roomBytes), roomPieces_(roomPieces)
    {
        open();
    }
    void bytes(std::string_view s) { blocks_.back().ownBytes.append(s.data(), s.size()); }
    void close()
    {
        Block& b = blocks_.back();
        if (b.ownBytes.size() >= limitBytes_ || b.count >= limitPieces_) {
            seal();
            open();
            return;
        }
        b.ownCuts.push_back(static_cast<std::uint32_t>(b.ownBytes.size()));
        ++b.count;
    }
    std::vector<Block> finish()
    {
        seal();
        return std::move(blocks_);
    }

private:
    void open()
    {
        Block b;
        b.bytesAt = kOwned;
        b.ownBytes.reserve(roomBytes_);
        b.ownCuts.reserve(roomPieces_);
        blocks_.push_back(std::move(b));
    }
    void seal()
    {
        Block& b = blocks_.back();
        b.ownBytes.shrinkToFit();
        b.ownCuts.shrinkToFit();
        b.bytes = b.ownBytes.data();
        b.cuts = b.ownCuts.data();
        b.size = b.ownBytes.size();
    }

    std::size_t limitBytes_, limitPieces_, roomBytes_, roomPieces_;
    std::vector<Block> blocks_;
};

PaneText::PaneText(BlockBounds bounds)
{
    // Piece ends are 32 bits relative to their block.
    bounds_.bytes = std::clamp<std::size_t>(bounds.bytes, 1, std::size_t{1} << 30);
    bounds_.pieces = std::clamp<std::size_t>(bounds.pieces, 1, std::size_t{1} << 24);
    blocks_.emplace_back();
    starts_.push_back(0);
}

void PaneText::clear()
{
    forgetHere();
    sharedBytes_.clear();
    sharedCuts_.clear();
    blocks_.clear();
    blocks_.emplace_back();
    starts_.assign(1, 0);
    pointIntoShared();
    lastBlock_ = 0;
    unitsCounted_ = 1;
}

void PaneText::swap(PaneText& other) noexcept
{
    sharedBytes_.swap(other.sharedBytes_);
    sharedCuts_.swap(other.sharedCuts_);
    blocks_.swap(other.blocks_);
    starts_.swap(other.starts_);
    std::swap(bounds_, other.bounds_);
    std::swap(lastBlock_, other.lastBlock_);
    std::swap(unitsCounted_, other.unitsCounted_);
    forgetHere();
    other.forgetHere();
}

void PaneText::reserve(std::size_t bytes, std::size_t pieces)
{
    sharedBytes_.reserve(bytes);
    sharedCuts_.reserve(pieces);
    pointIntoShared();
    blocks_.reserve(std::max(bytes / bounds_.bytes, pieces / bounds_.pieces) + 2);
    starts_.reserve(blocks_.capacity());
}

void PaneText::roomToRead(std::size_t more, std::size_t expected)
{
    const std::size_t held = sharedBytes_.size();
    if (sharedBytes_.capacity() - held >= more) return;
    std::size_t room = 2 * held;
    if (expected > held) room = std::min(room, expected + more);
    sharedBytes_.reserve(std::max(room, held + more));
    pointIntoShared();
}

std::size_t PaneText::memoryBytes() const
{
    std::size_t held =
        blocks_.capacity() * sizeof(Block) + sharedBytes_.capacity() + sharedCuts_.capacity() * sizeof(std::uint32_t);
    for (const Block& b : blocks_) held += b.ownBytes.capacity() + b.ownCuts.capacity() * sizeof(std::uint32_t);
    return held;
}

void PaneText::pointIntoShared()
{
    forgetHere();
    for (Block& b : blocks_) {
        if (b.bytesAt == kOwned) continue;
        b.bytes = sharedBytes_.data() + b.bytesAt;
        b.cuts = sharedCuts_.data() + b.cutsAt;
    }
}

// Bytes for the last piece: at the shared buffers' end, or in the last
// block's own buffer when an edit wrote that block.
void PaneText::lineBytes(const char* data, std::size_t size)
{
    forgetHere();
    Block& b = blocks_.back();
    b.units = -1;
    if (b.bytesAt == kOwned) {
        b.ownBytes.append(data, size);
        b.bytes = b.ownBytes.data();
        b.size = b.ownBytes.size();
        return;
    }
    const char* was = sharedBytes_.data();
    sharedBytes_.append(data, size);
    b.size += size;
    if (sharedBytes_.data() != was) pointIntoShared();
}

void PaneText::closePiece()
{
    forgetHere();
    Block& b = blocks_.back();
    if (b.size >= bounds_.bytes || b.count >= bounds_.pieces) {
        startBlock();
        return;
    }
    const auto cut = static_cast<std::uint32_t>(b.size);
    ++b.count;
    if (b.bytesAt == kOwned) {
        b.ownCuts.push_back(cut);
        b.cuts = b.ownCuts.data();
        return;
    }
    const std::uint32_t* was = sharedCuts_.data();
    sharedCuts_.push_back(cut);
    if (sharedCuts_.data() != was) pointIntoShared();
}

// A new block starts at the shared buffers' end; a full block an edit wrote
// gives up its spare room first.
void PaneText::startBlock()
{
    Block& last = blocks_.back();
    if (last.bytesAt == kOwned) {
        last.ownBytes.shrinkToFit();
        last.ownCuts.shrinkToFit();
        last.bytes = last.ownBytes.data();
        last.cuts = last.ownCuts.data();
    }
    Block next;
    next.firstPiece = last.firstPiece + static_cast<std::int64_t>(last.count);
    next.firstByte = last.firstByte + last.size;
    next.bytesAt = sharedBytes_.size();
    next.cutsAt = sharedCuts_.size();
    next.bytes = sharedBytes_.data() + next.bytesAt;
    next.cuts = sharedCuts_.data() + next.cutsAt;
    starts_.push_back(next.firstPiece);
    blocks_.push_back(std::move(next));
}

void PaneText::appendLine(std::string_view line)
{
    // A non-empty last piece is a line without its break: it keeps its
    // bytes and the new line becomes a piece of its own.
    if (lastPieceSize() != 0) closePiece();
    lineBytes(line.data(), line.size());
    closePiece();
}

// The block after the one found last first, as reading in turn crosses into
// it; otherwise a binary search for the last block starting at or before the
// piece.
std::size_t PaneText::findBlock(std::int64_t piece) const
{
    const std::size_t next = lastBlock_ + 1;
    if (next < blocks_.size() && static_cast<std::uint64_t>(piece - blocks_[next].firstPiece) < blocks_[next].count)
        return lastBlock_ = next;
    std::size_t lo = 1, hi = starts_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (starts_[mid] <= piece) lo = mid + 1;
        else hi = mid;
    }
    return lastBlock_ = lo - 1;
}

// Where each block from the given one on starts, after the blocks before
// it were rewritten: O(number of blocks).
void PaneText::renumberFrom(std::size_t block)
{
    const std::size_t from = block;
    if (block == 0) {
        blocks_[0].firstPiece = 0;
        blocks_[0].firstByte = 0;
        blocks_[0].unitsBefore = 0;
        block = 1;
    }
    for (std::size_t k = block; k < blocks_.size(); ++k) {
        const Block& prev = blocks_[k - 1];
        blocks_[k].firstPiece = prev.firstPiece + static_cast<std::int64_t>(prev.count);
        blocks_[k].firstByte = prev.firstByte + prev.size;
    }
    starts_.resize(blocks_.size());
    for (std::size_t k = from; k < blocks_.size(); ++k) starts_[k] = blocks_[k].firstPiece;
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
    const Block& b = blockOfPiece(at.piece);
    return b.firstByte + startInBlock(b, at.piece) + 2 * static_cast<std::uint64_t>(at.piece) + at.byte;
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
    if (joined.empty() && cuts.empty()) return at;
    replace(at, at, joined, cuts);
    if (cuts.empty()) return {at.piece, at.byte + joined.size()};
    return {at.piece + static_cast<std::int64_t>(cuts.size()), joined.size() - cuts.back()};
}

void PaneText::erase(Pos from, Pos to)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    if (from == to) return;
    replace(from, to, {}, {});
}

// The text from `from` to `to` (valid places, in order) becomes `joined`, cut
// into pieces at `cuts`. The blocks holding both places are filled anew with
// their pieces before `from`, the new ones and their pieces after `to`: as
// one block up to twice the bounds, else as blocks of the bounds; a result
// below a quarter of them takes in a neighbour block.
void PaneText::replace(Pos from, Pos to, std::string_view joined, const std::vector<std::size_t>& cuts)
{
    std::size_t b0 = blockIndexOf(from.piece);
    std::size_t b1 = blockIndexOf(to.piece);
    const std::size_t fromByte = blocks_[b0].firstByte + startInBlock(blocks_[b0], from.piece) + from.byte;
    const std::size_t toByte = blocks_[b1].firstByte + startInBlock(blocks_[b1], to.piece) + to.byte;
    const auto newBytes = [&] {
        return blocks_[b1].firstByte + blocks_[b1].size - blocks_[b0].firstByte - (toByte - fromByte) + joined.size();
    };
    const auto newPieces = [&] {
        return static_cast<std::size_t>(blocks_[b1].firstPiece + static_cast<std::int64_t>(blocks_[b1].count) -
                                        blocks_[b0].firstPiece - (to.piece - from.piece)) +
               cuts.size();
    };
    const bool merges =
        newBytes() < bounds_.bytes / 4 && newPieces() < bounds_.pieces / 4 && blocks_.size() > b1 - b0 + 1;
    if (!merges && b0 == b1 && from.piece == to.piece && cuts.empty() && blocks_[b0].bytesAt == kOwned) {
        // Within one piece of a block of our own that stays within the
        // bounds, or holds a piece longer than them: the bytes change in
        // place, so a keystroke in a line of megabytes moves the bytes after
        // it and copies nothing else.
        Block& b = blocks_[b0];
        const std::size_t at = fromByte - b.firstByte, removed = toByte - fromByte;
        const std::size_t size = b.size - removed + joined.size();
        const std::size_t pieceSize = piece(from.piece).size() - removed + joined.size();
        if ((size <= 2 * bounds_.bytes || pieceSize >= bounds_.bytes) && size < (std::size_t{1} << 31)) {
            b.ownBytes.splice(at, removed, joined.data(), joined.size());
            const auto k = static_cast<std::size_t>(from.piece - b.firstPiece);
            b.ownCuts.addFrom(k,
                              static_cast<std::uint32_t>(joined.size() - removed)); // modulo 2^32: a shift either way
            b.bytes = b.ownBytes.data();
            b.cuts = b.ownCuts.data();
            b.size = size;
            b.units = -1;
            renumberFrom(b0);
            lastBlock_ = b0;
            forgetHere();
            unitsCounted_ = std::max<std::size_t>(1, std::min(unitsCounted_, b0));
            return;
        }
    }
    if (merges) {
        if (b1 + 1 < blocks_.size()) ++b1;
        else --b0;
    }
    const std::size_t bytes = newBytes(), pieces = newPieces();
    const bool whole = bytes <= 2 * bounds_.bytes && pieces <= 2 * bounds_.pieces;
    Filler fill(whole ? kNoLimit : bounds_.bytes, whole ? kNoLimit : bounds_.pieces,
                whole ? bytes : bounds_.bytes + bounds_.bytes / 8,
                whole ? pieces - 1 : std::min(pieces, bounds_.pieces));

    const std::int64_t first = blocks_[b0].firstPiece;
    const std::int64_t last = blocks_[b1].firstPiece + static_cast<std::int64_t>(blocks_[b1].count) - 1;
    for (std::int64_t i = first; i < from.piece; ++i) {
        fill.bytes(piece(i));
        fill.close();
    }
    fill.bytes(piece(from.piece).substr(0, from.byte));
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        fill.bytes(joined.substr(at, cut - at));
        fill.close();
        at = cut;
    }
    fill.bytes(joined.substr(at));
    fill.bytes(piece(to.piece).substr(to.byte));
    for (std::int64_t i = to.piece + 1; i <= last; ++i) {
        fill.close();
        fill.bytes(piece(i));
    }
    std::vector<Block> made = fill.finish();

    // The new blocks take the old ones' places; the index after them moves.
    const std::size_t replaced = b1 - b0 + 1;
    const std::size_t common = std::min(replaced, made.size());
    for (std::size_t k = 0; k < common; ++k) blocks_[b0 + k] = std::move(made[k]);
    if (made.size() > replaced)
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b0 + replaced),
                       std::make_move_iterator(made.begin() + static_cast<std::ptrdiff_t>(replaced)),
                       std::make_move_iterator(made.end()));
    else if (made.size() < replaced)
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b0 + made.size()),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(b0 + replaced));
    renumberFrom(b0);
    lastBlock_ = b0;
    forgetHere();
    unitsCounted_ = std::max<std::size_t>(1, std::min(unitsCounted_, b0));
}

void PaneText::appendText(Pos from, Pos to, std::string& out, std::string_view lineBreak) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from) std::swap(from, to);
    const std::uint64_t bytes = offsetOf(to) - offsetOf(from) - 2 * static_cast<std::uint64_t>(to.piece - from.piece);
    out.reserve(out.size() + static_cast<std::size_t>(bytes) +
                lineBreak.size() * static_cast<std::size_t>(to.piece - from.piece));
    for (std::int64_t i = from.piece; i <= to.piece; ++i) {
        const std::string_view p = piece(i);
        const std::size_t a = i == from.piece ? from.byte : 0;
        const std::size_t b = i == to.piece ? to.byte : p.size();
        out.append(p.substr(a, b - a));
        if (i != to.piece) out.append(lineBreak);
    }
}

std::string PaneText::text(Pos from, Pos to) const
{
    std::string out;
    appendText(from, to, out, "\r\n");
    return out;
}

// ---- UTF-16 units, counted a block at a time and kept until a change ----

std::int64_t PaneText::unitsOf(const Block& b) const
{
    if (b.units < 0) b.units = utf16UnitsIn({b.bytes, b.size});
    return b.units;
}

void PaneText::countUnitsTo(std::size_t block) const
{
    for (; unitsCounted_ <= block; ++unitsCounted_) {
        const Block& prev = blocks_[unitsCounted_ - 1];
        blocks_[unitsCounted_].unitsBefore = prev.unitsBefore + unitsOf(prev);
    }
}

std::int64_t PaneText::unitsBeforePiece(std::int64_t piece) const
{
    const std::size_t k = blockIndexOf(piece);
    countUnitsTo(k);
    const Block& b = blocks_[k];
    return b.unitsBefore + utf16UnitsIn({b.bytes, startInBlock(b, piece)});
}

std::int64_t PaneText::pieceUnits() const
{
    countUnitsTo(blocks_.size() - 1);
    return blocks_.back().unitsBefore + unitsOf(blocks_.back());
}

std::int64_t PaneText::pieceAtUnits(std::int64_t offset, int breakUnits, std::int64_t* pieceStart) const
{
    countUnitsTo(blocks_.size() - 1);
    const auto blockStart = [&](std::size_t k) { return blocks_[k].unitsBefore + breakUnits * blocks_[k].firstPiece; };
    std::size_t lo = 1, hi = blocks_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (blockStart(mid) <= offset) lo = mid + 1;
        else hi = mid;
    }
    const std::size_t k = lo - 1;
    const Block& b = blocks_[k];
    lastBlock_ = k;
    std::int64_t at = blockStart(k);
    const auto start = [&](std::size_t i) -> std::size_t { return i == 0 ? 0 : b.cuts[i - 1]; };
    const auto unitsFrom = [&](std::size_t i, std::size_t j) {
        return utf16UnitsIn({b.bytes + start(i), start(j) - start(i)}) + breakUnits * static_cast<std::int64_t>(j - i);
    };
    // Strides of pieces counted in one go, then piece by piece; the block's
    // last piece runs to the next block's start, which is past the offset.
    constexpr std::size_t kStride = 32;
    std::size_t i = 0;
    while (i + kStride < b.count) {
        const std::int64_t u = unitsFrom(i, i + kStride);
        if (at + u > offset) break;
        at += u;
        i += kStride;
    }
    while (i + 1 < b.count) {
        const std::int64_t u = unitsFrom(i, i + 1);
        if (at + u > offset) break;
        at += u;
        ++i;
    }
    *pieceStart = at;
    return b.firstPiece + static_cast<std::int64_t>(i);
}

} // namespace velmoor
