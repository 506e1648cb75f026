// The model of one text pane (see text_pane.h): the pane operations with
// their batching, the caret, the editing commands and the bounded history.
#include "velmoor/pane/text_pane.h"

#include "velmoor/pane/text_rules.h"
#include "velmoor/tally/line_decoder.h"
#include "velmoor/tally/source_file.h"

#include <algorithm>
#include <utility>

namespace velmoor {

namespace {

constexpr std::size_t kSmallText = 64 * 1024;

// The head of a whole text that an edit tells of (see PaneEdit): its first
// line and line break, then at most kHeadBytes more, ending on a character.
std::string headOf(const PaneText& text)
{
    PaneText::Pos to{1, 0};
    if (text.pieceCount() > 1) {
        std::size_t left = TextPane::kHeadBytes;
        while (to.piece + 1 < text.pieceCount() && text.piece(to.piece).size() + 2 <= left) {
            left -= text.piece(to.piece).size() + 2;
            ++to.piece;
        }
        to = text.clamp({to.piece, std::min(left, text.piece(to.piece).size())});
    }
    return text.text({}, text.clamp(to));
}

} // namespace

TextPane::TextPane(PaneView& view) : view_(view) {}

TextPane::~TextPane() = default;

// ---- the pane operations ---------------------------------------------------

void TextPane::setWordWrap(bool on)
{
    if (on == wordWrap_) return;
    wordWrap_ = on;
    view_.onWordWrapChanged();
}

void TextPane::setWordWrapOff()
{
    setWordWrap(false);
}

void TextPane::loadFromFile(const std::string& fileName)
{
    // The file's size is only a hint: a sparse file of gigabytes may hold
    // no line at all, so the text takes room as it is read, never more than
    // twice what was read (see PaneText::roomToRead).
    const std::size_t size = fileSizeHint(fileName);
    PaneText loaded;
    loaded.swap(spare_); // an error frees the spare with it
    loaded.build();
    LineDecoder decoder(loaded);
    SourceReader reader(fileName); // an error leaves the pane as it was
    do {
        loaded.roomToRead(SourceReader::kChunk + kSmallText, size);
    } while (reader.step(decoder));
    loaded.finishBuild();
    view_.onProgramChanging();
    text_.swap(loaded);
    programChanged(true);
    noteLongest(0, text_.pieceCount());
    // `loaded` now holds the old text and frees it whole.
}

std::int64_t TextPane::lineCount() const
{
    return text_.lineCount();
}

std::string_view TextPane::lineAt(std::int64_t index) const
{
    // No line outside the pane's lines: an empty one.
    return index >= 0 && index < text_.lineCount() ? text_.piece(index) : std::string_view();
}

void TextPane::clear()
{
    PaneText old;
    view_.onProgramChanging();
    text_.swap(old);
    old.clear(); // keeps its buffers' room
    spare_.swap(old);
    spareHeld_ = true;
    programChanged(true);
    // `old` now holds the spare before, and frees it.
}

void TextPane::appendLine(std::string_view line)
{
    if (text_.empty() && spare_.memoryBytes() > text_.memoryBytes()) text_.swap(spare_);
    if (text_.empty() && sizeLike_) {
        // Report lines are mostly the source lines themselves; a few bytes a
        // line to spare keep the usual report within the first reservation.
        const PaneText& like = sizeLike_->content();
        const auto lines = static_cast<std::size_t>(like.pieceCount());
        text_.reserve(like.pieceBytes() + 4 * lines + kSmallText, lines + 16);
    }
    view_.onProgramChanging();
    text_.appendLine(line);
    if (line.size() > longestBytes_) {
        longestBytes_ = line.size();
        longestPiece_ = text_.pieceCount() - 2;
    }
    programChanged(false);
}

void TextPane::setDesignText(std::string_view utf8)
{
    PaneText cut;
    cut.insert({}, utf8);
    clear();
    for (std::int64_t i = 0; i < cut.lineCount(); ++i) appendLine(cut.piece(i));
    catchUp();
}

void TextPane::setText(std::string_view utf8)
{
    PaneText fresh;
    fresh.insert({}, utf8);
    view_.onProgramChanging();
    text_.swap(fresh);
    programChanged(true);
    noteLongest(0, text_.pieceCount());
}

void TextPane::programChanged(bool replaced)
{
    if (replaced) {
        caret_ = anchor_ = Pos{};
        wantedX_ = -1;
        longestBytes_ = 0;
        longestPiece_ = -1;
        undo_.clear();
        redo_.clear();
        historyBytes_ = 0;
        lastEdit_ = EditKind::Other;
        backToTop_ = true;
        view_.onTextReplaced();
    }
    viewStale_ = true;
    if (batchDepth_ > 0 || catchUpQueued_) return;
    catchUpQueued_ = true;
    view_.onCatchUpLater();
}

void TextPane::catchUp()
{
    if (std::exchange(spareHeld_, false)) PaneText().swap(spare_);
    catchUpQueued_ = false;
    if (!viewStale_) return;
    viewStale_ = false;
    const bool top = std::exchange(backToTop_, false);
    view_.onCatchUp(top);
}

void TextPane::noteLongest(std::int64_t from, std::int64_t to)
{
    for (std::int64_t p = from; p < to && p < text_.pieceCount(); ++p) {
        const std::size_t n = text_.piece(p).size();
        if (n > longestBytes_) {
            longestBytes_ = n;
            longestPiece_ = p;
        }
    }
    if (longestPiece_ >= text_.pieceCount()) longestPiece_ = -1;
}

TextPane::Batch::Batch(std::initializer_list<TextPane*> panes) : panes_(panes)
{
    for (TextPane* pane : panes_) ++pane->batchDepth_;
}

TextPane::Batch::~Batch()
{
    for (TextPane* pane : panes_) {
        if (--pane->batchDepth_ == 0) {
            try {
                pane->catchUp();
            } catch (...) {
                // Out of memory while the view catches up: it shows what it showed.
            }
        }
    }
}

// ---- the caret -----------------------------------------------------------------

void TextPane::moveTo(Pos at, bool keepAnchor)
{
    caret_ = text_.clamp(at);
    if (!keepAnchor) anchor_ = caret_;
    wantedX_ = -1;
    lastEdit_ = EditKind::Other;
    view_.onCaretMoved();
}

void TextPane::setCaret(Pos at, bool keepAnchor)
{
    catchUp();
    moveTo(at, keepAnchor);
}

void TextPane::select(Pos anchor, Pos caret)
{
    catchUp();
    anchor_ = text_.clamp(anchor);
    caret_ = text_.clamp(caret);
    wantedX_ = -1;
    lastEdit_ = EditKind::Other;
    view_.onCaretMoved();
}

void TextPane::selectAll()
{
    select(Pos{}, text_.end());
}

TextPane::Pos TextPane::lineUnitEnd(std::int64_t piece) const
{
    const Pos end{piece, text_.piece(piece).size()};
    return selectUnit_ == SelectUnit::LineAndBreak ? text_.after(end) : end;
}

void TextPane::startSelecting(SelectUnit unit, Pos from, Pos to)
{
    selectUnit_ = unit;
    if (unit == SelectUnit::Character) return;
    unitFrom_ = text_.clamp(from);
    unitTo_ = text_.clamp(to);
    if (unit == SelectUnit::Line || unit == SelectUnit::LineAndBreak) {
        unitTo_ = lineUnitEnd(unitFrom_.piece);
        unitFrom_.byte = 0;
    }
    select(unitFrom_, unitTo_);
}

void TextPane::extendSelecting(Pos at, std::pair<Pos, Pos> word)
{
    at = text_.clamp(at);
    if (selectUnit_ == SelectUnit::Character) {
        setCaret(at, true);
        return;
    }
    Pos from = unitFrom_, to = unitTo_;
    if (selectUnit_ == SelectUnit::Line || selectUnit_ == SelectUnit::LineAndBreak) {
        if (at < unitFrom_) from = {at.piece, 0};
        else to = std::max(unitTo_, lineUnitEnd(at.piece));
    } else {
        if (word.first < unitFrom_) from = word.first;
        else if (word.second > unitTo_) to = word.second;
    }
    // The caret stands at the end towards the pointer.
    if (at < unitFrom_) select(to, from);
    else select(from, to);
}

std::string TextPane::selectedText(std::string_view lineBreak) const
{
    std::string out;
    if (!hasSelection()) return out;
    const Pos from = selectionStart(), to = selectionEnd();
    std::size_t size = 0;
    for (std::int64_t p = from.piece; p <= to.piece; ++p) size += text_.piece(p).size() + lineBreak.size();
    out.reserve(size);
    for (std::int64_t p = from.piece; p <= to.piece; ++p) {
        const std::string_view s = text_.piece(p);
        const std::size_t a = p == from.piece ? from.byte : 0;
        const std::size_t b = p == to.piece ? to.byte : s.size();
        out.append(s.substr(a, b - a));
        if (p != to.piece) out.append(lineBreak);
    }
    return out;
}

void TextPane::rowAround(Pos at, Pos* start, Pos* next) const
{
    at = text_.clamp(at);
    *start = view_.rowStart(at);
    const int row = view_.rowOf(at);
    if (row + 1 < view_.rowCount(at.piece)) {
        // Any place of the next row tells where it starts, whichever way it runs.
        *next = view_.rowStart(view_.placeInRow(at.piece, row + 1, 0.0));
    } else {
        *next = at.piece + 1 < text_.pieceCount() ? Pos{at.piece + 1, 0} : text_.end();
    }
}

TextPane::Pos TextPane::nextStop(Pos at, CaretStop stop) const
{
    at = text_.clamp(at);
    const std::string_view s = text_.piece(at.piece);
    if (at.byte >= s.size()) return text_.after(at); // over the line break, or stays at the end
    const std::size_t next =
        stop == CaretStop::Word ? text_rules::nextWordStop(s, at.byte) : text_rules::nextGraphemeBoundary(s, at.byte);
    return Pos{at.piece, next};
}

TextPane::Pos TextPane::previousStop(Pos at, CaretStop stop) const
{
    at = text_.clamp(at);
    if (at.byte == 0) return text_.before(at); // over the line break, or stays at the start
    const std::string_view s = text_.piece(at.piece);
    const std::size_t previous = stop == CaretStop::Word ? text_rules::previousWordStop(s, at.byte)
                                                         : text_rules::previousGraphemeBoundary(s, at.byte);
    return Pos{at.piece, previous};
}

TextPane::Pos TextPane::visualStep(Pos at, bool right, CaretStop stop) const
{
    at = text_.clamp(at);
    const std::string_view s = text_.piece(at.piece);
    const bool atEnd = at.byte >= s.size();
    const bool atStart = at.byte == 0;
    // Right goes on through a line that runs left to right and back through
    // one that runs right to left; Left the other way.
    const bool onward = right != view_.isRightToLeft(at.piece);
    if (onward && !atEnd) return nextStop(at, stop);
    if (!onward && !atStart) return previousStop(at, stop);
    // At the line's end on screen: on to the neighbouring line. A line's
    // logical end lies at its right end when it runs left to right, at its
    // left end when it runs right to left.
    if (atEnd && !atStart) return text_.after(at);
    if (atStart && !atEnd) return text_.before(at);
    return right ? text_.after(at) : text_.before(at); // an empty line
}

void TextPane::moveRows(int rows, bool keepAnchor)
{
    catchUp();
    const double x = wantedX_ >= 0 ? wantedX_ : view_.xOf(caret_);
    std::int64_t piece = caret_.piece;
    int row = view_.rowOf(caret_);
    while (rows > 0) {
        if (row + 1 < view_.rowCount(piece)) {
            ++row;
        } else if (piece + 1 < text_.pieceCount()) {
            ++piece;
            row = 0;
        } else {
            break;
        }
        --rows;
    }
    while (rows < 0) {
        if (row > 0) {
            --row;
        } else if (piece > 0) {
            --piece;
            row = view_.rowCount(piece) - 1;
        } else {
            break;
        }
        ++rows;
    }
    moveTo(view_.placeInRow(piece, row, x), keepAnchor);
    wantedX_ = x;
}

void TextPane::movePage(bool down, bool keepAnchor)
{
    catchUp();
    const double x = wantedX_ >= 0 ? wantedX_ : view_.xOf(caret_);
    wantedX_ = x;
    const int moved = view_.pageView(down);
    if (moved != 0) {
        moveRows(moved, keepAnchor);
        return;
    }
    const std::int64_t piece = down ? text_.pieceCount() - 1 : 0;
    const int row = down ? view_.rowCount(piece) - 1 : 0;
    moveTo(view_.placeInRow(piece, row, x), keepAnchor);
    wantedX_ = x;
}

// ---- edits and their history -------------------------------------------------------

void TextPane::insertText(std::string_view utf8, bool typing)
{
    replace(anchor_, caret_, utf8, typing);
}

void TextPane::deleteSelection()
{
    if (hasSelection()) replace(anchor_, caret_, std::string_view());
}

namespace {

// The place at an offset in the text with its CR LFs (an offset between a
// CR and its LF counts as the end of the line).
PaneText::Pos placeAtOffset(const PaneText& t, std::uint64_t offset)
{
    std::int64_t lo = 0, hi = t.pieceCount() - 1;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo + 1) / 2;
        if (t.offsetOf({mid, 0}) <= offset) lo = mid;
        else hi = mid - 1;
    }
    return t.clamp({lo, static_cast<std::size_t>(offset - t.offsetOf({lo, 0}))});
}

} // namespace

void TextPane::dropSelection(Pos at, bool copy)
{
    catchUp();
    at = text_.clamp(at);
    const Pos from = selectionStart(), to = selectionEnd();
    if (from == to) return;
    if (copy) {
        const std::string moved = text_.text(from, to);
        const std::uint64_t start = text_.offsetOf(at);
        replace(at, at, moved);
        select(placeAtOffset(text_, start), caret_);
        return;
    }
    if (at >= from && at <= to) return;
    // One replacement of the stretch from the selection to the drop place,
    // its two parts swapped, so that the move is one step to undo.
    const std::string moved = text_.text(from, to);
    const Pos first = std::min(from, at), last = std::max(to, at);
    const std::uint64_t firstOffset = text_.offsetOf(first);
    std::string stretch;
    std::uint64_t movedStart = 0; // where the moved text starts within the stretch
    if (at < from) {
        stretch = moved + text_.text(at, from);
    } else {
        stretch = text_.text(to, at);
        movedStart = stretch.size();
        stretch += moved;
    }
    replace(first, last, stretch);
    const Pos movedFrom = placeAtOffset(text_, firstOffset + movedStart);
    const Pos movedTo = placeAtOffset(text_, firstOffset + movedStart + moved.size());
    select(movedFrom, movedTo);
}

void TextPane::replace(Pos from, Pos to, std::string_view utf8, bool typing)
{
    edit(from, to, utf8, typing ? EditKind::Typing : EditKind::Other);
}

bool TextPane::mergeIntoLast(const Step& step)
{
    // A run goes on only while nothing else happened since its last edit.
    if (undo_.empty() || step.kind == EditKind::Other || step.kind != lastEdit_) return false;
    Step& last = undo_.back();
    if (last.kind != step.kind) return false;
    switch (step.kind) {
    case EditKind::Typing:
        // Typing goes on where it left off.
        if (last.insertedEnd != step.at) return false;
        last.inserted += step.inserted;
        last.insertedEnd = step.insertedEnd;
        last.removedEnd = last.at;
        historyBytes_ += step.inserted.size();
        return true;
    case EditKind::DeleteBack:
        // Backspace takes the character before the run's start; the run's
        // end, before it began, stays where it was.
        if (step.removedEnd != last.at) return false;
        last.removed = step.removed + last.removed;
        last.at = last.insertedEnd = step.at;
        historyBytes_ += step.removed.size();
        return true;
    case EditKind::DeleteForward:
        // Delete takes the character after the caret, which stays: in the
        // text before the run, that character followed what the run took,
        // on the same line (a run never takes a line break).
        if (step.at != last.at) return false;
        last.removedEnd.byte += step.removed.size();
        last.removed += step.removed;
        historyBytes_ += step.removed.size();
        return true;
    case EditKind::Other:
        break;
    }
    return false;
}

void TextPane::edit(Pos from, Pos to, std::string_view utf8, EditKind kind)
{
    catchUp();
    from = text_.clamp(from);
    to = text_.clamp(to);
    if (to < from) std::swap(from, to);
    if (from == to && utf8.empty()) return;
    view_.onEditing();
    Step step;
    step.at = from;
    step.removedEnd = to;
    if (from == Pos{} && to == text_.end() && to.piece > 0) {
        // The whole text of several lines: the history keeps its blocks.
        step.held = std::make_unique<PaneText>();
        step.heldBytes = text_.textBytes();
        text_.swap(*step.held);
    } else {
        step.removed = text_.text(from, to);
        text_.erase(from, to);
    }
    step.insertedEnd = text_.insert(from, utf8);
    step.inserted = text_.text(from, step.insertedEnd);
    if (step.removed.empty() && step.inserted.empty() && !step.held) return;
    // Typing that replaces a selection, and a line break typed or erased,
    // are steps of their own, as in the plain-text editor; so is a whole
    // text removed, which the history keeps as the store's blocks.
    if (step.held) kind = EditKind::Other;
    if (kind == EditKind::Typing && (!step.removed.empty() || step.inserted.find('\r') != std::string::npos))
        kind = EditKind::Other;
    if ((kind == EditKind::DeleteBack || kind == EditKind::DeleteForward) &&
        (!step.inserted.empty() || step.removed.find('\n') != std::string::npos))
        kind = EditKind::Other;
    step.kind = kind;
    noteLongest(from.piece, step.insertedEnd.piece + 1);

    const Pos end = step.insertedEnd;
    for (const Step& s : redo_) historyBytes_ -= s.bytes();
    redo_.clear();
    PaneEdit edit{from, end, {}, {}};
    if (mergeIntoLast(step)) {
        // One step to undo with the run before it.
        edit.removed = step.removed;
        edit.inserted = step.inserted;
        lastEdit_ = kind;
        caret_ = anchor_ = end;
        wantedX_ = -1;
        view_.onEdited(edit);
        view_.onCaretMoved();
        return;
    }
    record(std::move(step));
    // The newest step always stays in the history.
    const Step& recorded = undo_.back();
    std::string head;
    if (recorded.held) head = headOf(*recorded.held);
    edit.removed = recorded.held ? std::string_view(head) : std::string_view(recorded.removed);
    edit.inserted = recorded.inserted;
    caret_ = anchor_ = end;
    wantedX_ = -1;
    lastEdit_ = kind;
    view_.onEdited(edit);
    view_.onCaretMoved();
}

void TextPane::record(Step step)
{
    historyBytes_ += step.bytes();
    undo_.push_back(std::move(step));
    trimHistory();
}

void TextPane::trimHistory()
{
    // The newest step stays whatever its size, so the last edit can always
    // be undone; older ones go, oldest first, once a bound is passed.
    while (undo_.size() > 1 && (undo_.size() > kUndoSteps || historyBytes_ > kUndoBytes)) {
        historyBytes_ -= undo_.front().bytes();
        undo_.pop_front();
    }
}

void TextPane::apply(Step& step, bool forward)
{
    view_.onEditing();
    const Pos from = step.at;
    std::string head;
    if (step.held) {
        // The text in the pane is exactly the one the step goes from: the
        // removed whole text (redo) or the inserted one (undo). The held
        // text takes its place whole, and holds it until the step goes back.
        if (forward) {
            text_.swap(*step.held);
            text_.insert(from, step.inserted);
        } else {
            text_.erase(from, step.insertedEnd);
            text_.swap(*step.held);
            head = headOf(text_);
        }
    } else if (forward) {
        text_.erase(from, step.removedEnd);
        text_.insert(from, step.inserted);
    } else {
        text_.erase(from, step.insertedEnd);
        text_.insert(from, step.removed);
    }
    if (step.held && forward) head = headOf(*step.held);
    const std::string_view removed = step.held ? std::string_view(head) : std::string_view(step.removed);
    if (longestPiece_ >= text_.pieceCount()) longestPiece_ = -1;
    caret_ = anchor_ = forward ? step.insertedEnd : step.removedEnd;
    wantedX_ = -1;
    lastEdit_ = EditKind::Other;
    const Pos end = forward ? step.insertedEnd : step.removedEnd;
    noteLongest(from.piece, end.piece + 1);
    view_.onEdited(PaneEdit{from, end, forward ? removed : step.inserted, forward ? step.inserted : removed});
    view_.onCaretMoved();
}

void TextPane::undo()
{
    if (undo_.empty()) return;
    catchUp();
    Step step = std::move(undo_.back());
    undo_.pop_back();
    apply(step, false);
    redo_.push_back(std::move(step));
}

void TextPane::redo()
{
    if (redo_.empty()) return;
    catchUp();
    Step step = std::move(redo_.back());
    redo_.pop_back();
    apply(step, true);
    undo_.push_back(std::move(step));
    trimHistory();
}

// ---- the keys' commands ---------------------------------------------------------

void TextPane::execute(PaneCommand command)
{
    catchUp();
    using C = PaneCommand;
    const Pos from = selectionStart(), to = selectionEnd();
    switch (command) {
    case C::MoveNextChar:
        moveTo(hasSelection() ? to : nextStop(caret_, CaretStop::Character), false);
        break;
    case C::MovePreviousChar:
        moveTo(hasSelection() ? from : previousStop(caret_, CaretStop::Character), false);
        break;
    case C::SelectNextChar:
        moveTo(nextStop(caret_, CaretStop::Character), true);
        break;
    case C::SelectPreviousChar:
        moveTo(previousStop(caret_, CaretStop::Character), true);
        break;
    case C::MoveRight:
        moveTo(hasSelection() ? to : visualStep(caret_, true, CaretStop::Character), false);
        break;
    case C::MoveLeft:
        moveTo(hasSelection() ? from : visualStep(caret_, false, CaretStop::Character), false);
        break;
    case C::SelectRight:
        moveTo(visualStep(caret_, true, CaretStop::Character), true);
        break;
    case C::SelectLeft:
        moveTo(visualStep(caret_, false, CaretStop::Character), true);
        break;
    case C::MoveNextWord:
        moveTo(visualStep(caret_, true, CaretStop::Word), false);
        break;
    case C::MovePreviousWord:
        moveTo(visualStep(caret_, false, CaretStop::Word), false);
        break;
    case C::SelectNextWord:
        moveTo(visualStep(caret_, true, CaretStop::Word), true);
        break;
    case C::SelectPreviousWord:
        moveTo(visualStep(caret_, false, CaretStop::Word), true);
        break;
    case C::MoveStartOfRow:
        moveTo(view_.rowStart(caret_), false);
        break;
    case C::MoveEndOfRow:
        moveTo(view_.rowEnd(caret_), false);
        break;
    case C::SelectStartOfRow:
        moveTo(view_.rowStart(caret_), true);
        break;
    case C::SelectEndOfRow:
        moveTo(view_.rowEnd(caret_), true);
        break;
    case C::MoveStartOfDocument:
        moveTo(Pos{}, false);
        break;
    case C::MoveEndOfDocument:
        moveTo(text_.end(), false);
        break;
    case C::SelectStartOfDocument:
        moveTo(Pos{}, true);
        break;
    case C::SelectEndOfDocument:
        moveTo(text_.end(), true);
        break;
    case C::MoveNextRow:
        moveRows(1, false);
        break;
    case C::MovePreviousRow:
        moveRows(-1, false);
        break;
    case C::SelectNextRow:
        moveRows(1, true);
        break;
    case C::SelectPreviousRow:
        moveRows(-1, true);
        break;
    case C::MoveNextPage:
        movePage(true, false);
        break;
    case C::MovePreviousPage:
        movePage(false, false);
        break;
    case C::SelectNextPage:
        movePage(true, true);
        break;
    case C::SelectPreviousPage:
        movePage(false, true);
        break;
    case C::SelectAll:
        selectAll();
        break;
    case C::DeleteNextChar:
        if (hasSelection()) deleteSelection();
        else edit(caret_, nextStop(caret_, CaretStop::Character), {}, EditKind::DeleteForward);
        break;
    case C::DeletePreviousChar:
        // Back over one character, not over a whole cluster.
        if (hasSelection()) deleteSelection();
        else edit(text_.before(caret_), caret_, {}, EditKind::DeleteBack);
        break;
    case C::DeleteEndOfLine:
        // From the anchor to the end of the caret's line, as the plain-text
        // editor does it: with a selection, what lies between the anchor and
        // that end goes; the line break always stays.
        replace(anchor_, Pos{caret_.piece, text_.piece(caret_.piece).size()}, {});
        break;
    case C::DeleteSelection:
        deleteSelection();
        break;
    case C::DeleteEndOfWord:
        if (hasSelection()) deleteSelection();
        else replace(caret_, nextStop(caret_, CaretStop::Word), {});
        break;
    case C::DeleteStartOfWord:
        if (hasSelection()) deleteSelection();
        else replace(previousStop(caret_, CaretStop::Word), caret_, {});
        break;
    case C::InsertLineBreak:
        replace(anchor_, caret_, "\r\n");
        break;
    case C::Undo:
        undo();
        break;
    case C::Redo:
        redo();
        break;
    case C::Cut:
    case C::CutOrDeletePreviousChar:
    case C::Copy:
    case C::Paste:
    case C::PastePrimary:
        break; // the view's
    }
}

} // namespace velmoor
