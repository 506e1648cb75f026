#pragma once
// The text a pane holds, with no toolkit: its pieces, the text cut at every
// line break, kept in blocks. A block holds a run of whole pieces as one
// stretch of bytes (UTF-8 without the breaks) and where each of its pieces
// but the last ends, relative to the block. Blocks filled by appending and by
// the decoder lie one after another in two shared buffers that grow by
// doubling on huge pages, as a load of hundreds of megabytes wants; a block
// an edit rewrote owns buffers of its own, and the stretch it left in the
// shared ones stays unused until the text is cleared. A small index over the blocks
// (where each starts in pieces and bytes, and, counted on demand, in UTF-16
// units) finds the block of a piece by binary search, and the block found last
// is tried first, so reading the lines in turn costs O(1) a line. The pane's
// text is its pieces joined by CR LF; a text that ends with a line break has
// an empty last piece, and the line model's lines are the pieces less that
// one. Appending a line, reading a line and the line count cost O(1)
// (amortised); an edit rewrites the one or two blocks it touches and patches
// the index, O(block size + number of blocks), whatever the text's length,
// except that an edit within one line of a block the text owns changes that
// block in place, moving only the bytes after it. A piece never spans
// blocks: a very long line fills a block alone, and an edit in it moves at
// most the rest of that line (the first edit of a line as loaded copies it
// once into a block of the text's own).
//
// Every piece is well-formed UTF-8 with no NUL, CR or LF: text inserted by an
// edit is cut at its line breaks (CR LF, a lone CR or a lone LF), a NUL
// character in it is dropped, and so is a byte that is not UTF-8 (pasted and
// typed text comes from the toolkit as well-formed UTF-8).
//
// A piece's view stays valid until the next change of the text. The const
// operations update caches (the block found last, the UTF-16 index), so one
// text is not read from two threads at once.
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/pod_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoor {

// True for the bytes that continue a UTF-8 character.
inline bool isUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

namespace detail {

// A growable array of trivially copyable values for a block an edit wrote:
// realloc grows it, and shrinks it to its size once the block is full.
template <typename T>
class BlockArray {
public:
    BlockArray() = default;
    BlockArray(BlockArray&& other) noexcept { swap(other); }
    BlockArray& operator=(BlockArray&& other) noexcept
    {
        BlockArray gone;
        gone.swap(other);
        swap(gone);
        return *this;
    }
    ~BlockArray() { std::free(data_); }

    const T* data() const { return data_; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    void reserve(std::size_t n)
    {
        if (n > capacity_) reallocate(n);
    }
    void push_back(T value)
    {
        if (size_ == capacity_) reallocate(capacity_ < 16 ? 16 : capacity_ * 2);
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t n)
    {
        if (n == 0) return; // values may be null then
        if (n > capacity_ - size_) reallocate(std::max(size_ + n, capacity_ * 2));
        std::memcpy(data_ + size_, values, n * sizeof(T));
        size_ += n;
    }
    // Elements [at, at + removed) become the n values (which must not lie
    // within this array); the ones after move; room grows by half again.
    void splice(std::size_t at, std::size_t removed, const T* values, std::size_t n)
    {
        const std::size_t size = size_ - removed + n;
        if (size > capacity_) reallocate(std::max(size, capacity_ + capacity_ / 2));
        std::memmove(data_ + at + n, data_ + at + removed, (size_ - at - removed) * sizeof(T));
        if (n) std::memcpy(data_ + at, values, n * sizeof(T));
        size_ = size;
    }
    // Adds delta to the elements from `from` on.
    void addFrom(std::size_t from, T delta)
    {
        for (std::size_t i = from; i < size_; ++i) data_[i] += delta;
    }
    void shrinkToFit()
    {
        if (size_ == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
        } else if (capacity_ > size_) {
            reallocate(size_);
        }
    }
    void swap(BlockArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    void reallocate(std::size_t capacity);

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void* reallocBlock(void* block, std::size_t bytes); // throws std::bad_alloc

template <typename T>
void BlockArray<T>::reallocate(std::size_t capacity)
{
    data_ = static_cast<T*>(reallocBlock(data_, capacity * sizeof(T)));
    capacity_ = capacity;
}

} // namespace detail

class PaneText final : public LineSink {
public:
    // A place in the text: a piece and a byte offset within it, on a
    // character's first byte or at the piece's end.
    struct Pos {
        std::int64_t piece = 0;
        std::size_t byte = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        friend auto operator<=>(const Pos&, const Pos&) = default;
    };

    // How large a block grows before the next piece starts a new one: bytes
    // and pieces. An edit keeps a block whole up to twice these and merges a
    // block below a quarter of them with a neighbour. Tests give tiny bounds
    // to reach the blocks' edges with few lines.
    struct BlockBounds {
        std::size_t bytes = 64 * 1024;
        std::size_t pieces = 4096;
    };

    PaneText() : PaneText(BlockBounds{}) {} // the empty text: one empty piece
    explicit PaneText(BlockBounds bounds);

    std::int64_t pieceCount() const
    {
        return blocks_.back().firstPiece + static_cast<std::int64_t>(blocks_.back().count);
    }
    std::string_view piece(std::int64_t index) const
    {
        auto k = static_cast<std::size_t>(index - here_.firstPiece);
        if (k >= here_.count) {
            blockOfPiece(index);
            k = static_cast<std::size_t>(index - here_.firstPiece);
        }
        const std::size_t start = k == 0 ? 0 : here_.cuts[k - 1];
        const std::size_t end = k + 1 < here_.count ? here_.cuts[k] : here_.size;
        return {here_.bytes + start, end - start};
    }
    // The line model's line count: the pieces, less an empty last one.
    std::int64_t lineCount() const { return pieceCount() - (lastPieceSize() == 0 ? 1 : 0); }
    bool empty() const { return blocks_.size() == 1 && blocks_[0].count == 1 && blocks_[0].size == 0; }
    // Bytes of the pieces alone, and of the whole text with its CR LFs.
    std::size_t pieceBytes() const { return blocks_.back().firstByte + blocks_.back().size; }
    std::size_t textBytes() const { return pieceBytes() + 2 * static_cast<std::size_t>(pieceCount() - 1); }
    Pos end() const { return {pieceCount() - 1, lastPieceSize()}; }

    void clear();
    void swap(PaneText& other) noexcept;
    // A hint of the size to come; the blocks take their room as they fill.
    void reserve(std::size_t bytes, std::size_t pieces);
    // Room for `more` bytes of pieces to come, for a load: the room doubles
    // with what is held, up to `expected` (the file's size, which may be far
    // more than its text) and `more`, so it never grows to more than twice
    // what was read.
    void roomToRead(std::size_t more, std::size_t expected);
    // The line becomes the last line: a text that does not end with a line
    // break gets one first, and the line is followed by one.
    void appendLine(std::string_view line);

    // Building from the line model's decoder: start with build(), feed the
    // lines, then finishBuild(); the text is the lines, each followed by a
    // line break.
    void build() { clear(); }
    void lineBytes(const char* data, std::size_t size) override;
    void lineEnd() override { closePiece(); }
    void finishBuild() {}

    // Edits. Inserting returns the place just after the inserted text.
    Pos insert(Pos at, std::string_view utf8);
    void erase(Pos from, Pos to);
    // The text between two places, line breaks as CR LF.
    std::string text(Pos from, Pos to) const;
    std::string text() const { return text({0, 0}, end()); }
    // Appends the text between two places to out, each line break as the
    // given one (for a copy with LF breaks, say).
    void appendText(Pos from, Pos to, std::string& out, std::string_view lineBreak) const;

    // The place one character, or one line break, before and after; the
    // text's ends stay where they are.
    Pos before(Pos at) const;
    Pos after(Pos at) const;

    // A place moved to the nearest valid one at or before it.
    Pos clamp(Pos at) const;
    // Offsets in the whole text with its CR LFs.
    std::uint64_t offsetOf(Pos at) const;

    // UTF-16 code units of the pieces (line breaks not counted) before a
    // piece's start, and of all of them; utf16.h counts places with these.
    // The first count after a change counts the blocks it changed, the first
    // after a load every block once.
    std::int64_t unitsBeforePiece(std::int64_t piece) const;
    std::int64_t pieceUnits() const;
    // The last piece that starts at or before a UTF-16 offset, each line
    // break counted as breakUnits units, and the offset where it starts.
    std::int64_t pieceAtUnits(std::int64_t offset, int breakUnits, std::int64_t* pieceStart) const;

    // Bytes of memory the text holds: its blocks' buffers and the index.
    std::size_t memoryBytes() const;

private:
    static constexpr std::size_t kOwned = ~std::size_t{0};
    struct Block {
        const char* bytes = nullptr;         // the pieces' bytes, no breaks
        const std::uint32_t* cuts = nullptr; // where each piece but the last ends
        std::size_t size = 0;                // bytes
        std::size_t count = 1;               // pieces, at least one
        std::int64_t firstPiece = 0;         // index of the block's first piece
        std::size_t firstByte = 0;           // piece bytes before the block
        std::size_t bytesAt = 0;             // where in the shared buffers, or kOwned
        std::size_t cutsAt = 0;
        detail::BlockArray<char> ownBytes; // an owned block's buffers
        detail::BlockArray<std::uint32_t> ownCuts;
        mutable std::int64_t units = -1;      // UTF-16 units of bytes; -1 not yet counted
        mutable std::int64_t unitsBefore = 0; // units of the blocks before, once counted
    };

    // Pieces fed in order into new blocks (see pane_text.cpp).
    class Filler;

    const Block& blockOfPiece(std::int64_t index) const
    {
        const Block& b = blocks_[lastBlock_];
        if (static_cast<std::uint64_t>(index - b.firstPiece) < b.count) {
            here_ = {b.firstPiece, b.count, b.bytes, b.cuts, b.size};
            return b;
        }
        const Block& found = blocks_[findBlock(index)];
        here_ = {found.firstPiece, found.count, found.bytes, found.cuts, found.size};
        return found;
    }
    // Any change to the blocks forgets the copy of the block found last.
    void forgetHere() { here_.count = 0; }
    std::size_t findBlock(std::int64_t piece) const;
    std::size_t blockIndexOf(std::int64_t piece) const
    {
        blockOfPiece(piece);
        return lastBlock_;
    }
    std::size_t lastPieceSize() const
    {
        const Block& b = blocks_.back();
        return b.size - (b.count > 1 ? b.cuts[b.count - 2] : 0);
    }
    std::size_t startInBlock(const Block& b, std::int64_t piece) const
    {
        const auto k = static_cast<std::size_t>(piece - b.firstPiece);
        return k == 0 ? 0 : b.cuts[k - 1];
    }
    // Ends the last piece; the next bytes go to a new last piece, in a new
    // block once the last one is full.
    void closePiece();
    void startBlock();
    void pointIntoShared(); // after the shared buffers moved
    void replace(Pos from, Pos to, std::string_view joined, const std::vector<std::size_t>& cuts);
    void renumberFrom(std::size_t block);
    void countUnitsTo(std::size_t block) const;
    std::int64_t unitsOf(const Block& b) const;

    detail::PodBuffer<char> sharedBytes_;
    detail::PodBuffer<std::uint32_t> sharedCuts_;
    std::vector<Block> blocks_;        // never empty
    std::vector<std::int64_t> starts_; // each block's first piece, for the search
    BlockBounds bounds_;
    mutable std::size_t lastBlock_ = 0; // the block found last
    // A copy of that block's place and views, which piece() reads without
    // going through the index; count 0 when a change may have moved them.
    struct Here {
        std::int64_t firstPiece = 0;
        std::size_t count = 0;
        const char* bytes = nullptr;
        const std::uint32_t* cuts = nullptr;
        std::size_t size = 0;
    };
    mutable Here here_;
    mutable std::size_t unitsCounted_ = 1; // blocks whose unitsBefore is known
};

} // namespace velmoor
