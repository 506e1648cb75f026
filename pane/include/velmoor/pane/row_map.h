#pragma once
// The rows of a pane's lines as its vertical scroll bar counts them: one for
// each line, and for a wrapped line that the view has laid out, one for each
// of its rows. Lines not yet laid out count one row until they are, so the
// range grows as wrapped lines come into view and no view lays out the whole
// text to learn its rows. Both widget sets keep their scroll bars by it.
#include <cstdint>
#include <map>
#include <utility>

namespace velmoor {

class RowMap {
public:
    // Notes that a line takes `rows` rows (1 or more); true when that changed
    // what was known.
    bool note(std::int64_t piece, int rows);
    // Forgets the rows of one line (changed where it is), or of every line
    // from `piece` on (moved or changed), or of all.
    void forget(std::int64_t piece) { extra_.erase(piece); }
    void forgetFrom(std::int64_t piece) { extra_.erase(extra_.lower_bound(piece), extra_.end()); }
    void clear() { extra_.clear(); }

    // The scroll value of a row of a line: the rows known before the line,
    // and the row.
    std::int64_t valueOf(std::int64_t piece, int row) const;
    // The line and row of a scroll value, in a text of `pieces` lines (a
    // value past the rows known is the last line's first row).
    std::pair<std::int64_t, int> placeOf(std::int64_t value, std::int64_t pieces) const;

private:
    std::map<std::int64_t, int> extra_; // rows beyond the first, of the lines with more than one
};

// Moves a row of a line by `rows` rows (negative: up), stopping at the first
// row of the text and the last; rowsOf(piece) gives a line's rows as the
// view lays it out.
template <class RowsOf>
void stepRows(std::int64_t& piece, int& row, int rows, std::int64_t pieces, RowsOf&& rowsOf)
{
    for (; rows > 0; --rows) {
        if (row + 1 < rowsOf(piece)) {
            ++row;
        } else if (piece + 1 < pieces) {
            ++piece;
            row = 0;
        } else {
            return;
        }
    }
    for (; rows < 0; ++rows) {
        if (row > 0) {
            --row;
        } else if (piece > 0) {
            --piece;
            row = rowsOf(piece) - 1;
        } else {
            return;
        }
    }
}

} // namespace velmoor
