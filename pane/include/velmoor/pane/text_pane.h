#pragma once
// The model of one text pane, with no toolkit: its text, the caret and the
// anchor, the editing commands that keys and the mouse give, undo and redo,
// and the pane operations the tally writes through, with their batching.
// Both widget sets are views of it: a view lays out the lines it shows and
// answers the model's few questions about rows, positions on screen and a
// line's direction (PaneView); the model tells the view what changed. Where
// the caret may stop and what a word is are the model's own (text_rules.h),
// the same on every system: a view's text engine only says where things are
// drawn.
//
// The rules here are the ones a user of a plain text editor relies on: a
// move without Shift drops the selection (Left and Right to its ends), a
// vertical move keeps the column it started from, typing, Backspaces and
// Deletes are each undone a run at a time (a run ends at a move of the caret
// or at an edit of another kind), a new text from the program cannot be
// undone and shows from its top, and the history of edits is bounded in
// memory, the oldest steps going first.
#include "velmoor/pane/pane_text.h"
#include "velmoor/tally/pane.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmoor {

// The stops a caret can make within a line, in the line's order.
enum class CaretStop {
    Character, // the next or previous grapheme cluster boundary
    Word,      // the next or previous editing word stop (Ctrl+Right, Ctrl+Left)
};

// One change the user made, as the view and its accessibility bridge need
// it: what stood at `at` before, and what stands there now, up to
// `insertedEnd`. Both texts carry CR LF line breaks and stay valid for the
// call that tells of the edit. A whole text of several lines that an edit
// takes away or an undo brings back is given by its head alone: its first
// line and the line break after it, then at most TextPane::kHeadBytes more
// (the whole text is the pane's, or the history's, and not copied).
struct PaneEdit {
    PaneText::Pos at, insertedEnd;
    std::string_view removed, inserted;
};

class PaneView {
public:
    using Pos = PaneText::Pos;
    virtual ~PaneView() = default;

    // ---- asked by the model ----
    // Whether a piece runs right to left on screen (its first strong
    // character decides): there Right and Ctrl+Right go back through the
    // text, Left and Ctrl+Left on.
    virtual bool isRightToLeft(std::int64_t piece) const = 0;
    // The rows a piece takes at the pane's width (1 when it does not wrap),
    // the row a place stands on, and where that row starts and ends (the
    // place End goes to).
    virtual int rowCount(std::int64_t piece) const = 0;
    virtual int rowOf(Pos at) const = 0;
    virtual Pos rowStart(Pos at) const = 0;
    virtual Pos rowEnd(Pos at) const = 0;
    // The horizontal position of a place in its row, and the place nearest
    // to a horizontal position in a row.
    virtual double xOf(Pos at) const = 0;
    virtual Pos placeInRow(std::int64_t piece, int row, double x) const = 0;
    // Brings the caret into view, then moves the view a page down (or up):
    // the first row that was not wholly in view becomes the top (or the top
    // goes up as many rows), within the text's rows. Returns the rows the
    // view moved, negative upwards; 0 when it already showed that end.
    virtual int pageView(bool down) = 0;

    // ---- told by the model ----
    // The program is about to change the text (a load, emptying, an
    // append): a view that tells a screen reader of such changes notes what
    // the reader knew.
    virtual void onProgramChanging() = 0;
    // The program gave the pane a new text: the view forgets what it laid
    // out and shows the text from its top when it next catches up.
    virtual void onTextReplaced() = 0;
    // The model changed while no batch was open: the view catches up on its
    // next pass of the event loop by calling TextPane::catchUp().
    virtual void onCatchUpLater() = 0;
    // The view catches up now: scroll ranges, paint, the screen reader's notice.
    virtual void onCatchUp(bool backToTop) = 0;
    // The user is about to edit the text (an edit, an undo or a redo): a
    // view that still offers text of it elsewhere (the X selection) takes
    // that text now.
    virtual void onEditing() {}
    // The user edited the text; pieces from edit.at.piece on may have changed.
    virtual void onEdited(const PaneEdit& edit) = 0;
    // The caret or the anchor moved.
    virtual void onCaretMoved() = 0;
    // Wrapping went on or off.
    virtual void onWordWrapChanged() = 0;
};

// The commands of a text pane's keys, as the editor knows them. "Line"
// here is a row on screen; "Block" is a whole line of text. Views find a
// key's command in velmoor/pane/key_map.h.
enum class PaneCommand {
    MoveNextChar,
    MovePreviousChar,
    SelectNextChar,
    SelectPreviousChar,
    MoveRight,
    MoveLeft,
    SelectRight,
    SelectLeft,
    // Ctrl+Right and Ctrl+Left: on a line that runs right to left the next
    // word is the one to the right on screen, as for MoveRight.
    MoveNextWord,
    MovePreviousWord,
    SelectNextWord,
    SelectPreviousWord,
    MoveStartOfRow,
    MoveEndOfRow,
    SelectStartOfRow,
    SelectEndOfRow,
    MoveStartOfDocument,
    MoveEndOfDocument,
    SelectStartOfDocument,
    SelectEndOfDocument,
    MoveNextRow,
    MovePreviousRow,
    SelectNextRow,
    SelectPreviousRow,
    MoveNextPage,
    MovePreviousPage,
    SelectNextPage,
    SelectPreviousPage,
    SelectAll,
    DeleteNextChar,
    DeletePreviousChar,
    DeleteEndOfWord,
    DeleteStartOfWord,
    DeleteEndOfLine, // to the end of the caret's line, never its line break
    DeleteSelection,
    InsertLineBreak,
    Undo,
    Redo,
    // The clipboard's commands, which the view carries out: the model holds
    // no clipboard and does nothing for them.
    Cut,
    CutOrDeletePreviousChar, // the edit box's Shift+Delete: Backspace when nothing is selected
    Copy,
    Paste,
    PastePrimary, // the X selection, on Linux
};

class TextPane : public Pane {
public:
    using Pos = PaneText::Pos;

    // Bounds of the history of edits: the oldest steps go first when either
    // is passed.
    static constexpr std::size_t kUndoSteps = 10000;
    static constexpr std::size_t kUndoBytes = 64u << 20;
    // The most bytes past its first line break that a PaneEdit gives of a
    // whole text removed or brought back.
    static constexpr std::size_t kHeadBytes = 64 * 1024;

    explicit TextPane(PaneView& view);
    ~TextPane() override;
    TextPane(const TextPane&) = delete;
    TextPane& operator=(const TextPane&) = delete;

    const PaneText& content() const { return text_; }

    // ---- the pane operations ----
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    void setWordWrapOff() override;
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;
    // A new text from the program, cut at every line break (CR LF, a lone CR
    // or a lone LF), each line followed by one; it cannot be undone.
    void setDesignText(std::string_view utf8);
    // A new text from the program exactly as given (its line breaks cut as
    // the store cuts them, no line break added); it cannot be undone.
    void setText(std::string_view utf8);
    // A pane whose text is mostly another pane's lines (the report of a
    // source) reserves room for a new text by that pane's size.
    void sizeNewTextLike(const TextPane* pane) { sizeLike_ = pane; }

    // While a batch is open the panes' new text is only stored; when the
    // last batch closes, normally or by an error passing through, each pane
    // has its view catch up once.
    class Batch {
    public:
        Batch(std::initializer_list<TextPane*> panes);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::vector<TextPane*> panes_;
    };
    // Has the view catch up now if the model changed since it last did.
    void catchUp();

    // The longest piece by bytes, or -1; the unwrapped view's sideways range
    // starts from its width.
    std::int64_t longestPiece() const { return longestPiece_; }

    // ---- editing ----
    // Places outside the text are moved to the nearest one.
    Pos caret() const { return caret_; }
    Pos anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    Pos selectionStart() const { return std::min(caret_, anchor_); }
    Pos selectionEnd() const { return std::max(caret_, anchor_); }
    // Moves the caret; without keepAnchor the selection goes.
    void setCaret(Pos at, bool keepAnchor = false);
    void select(Pos anchor, Pos caret);
    void selectAll();
    // The selected text, with the given line break.
    std::string selectedText(std::string_view lineBreak = "\r\n") const;
    // Replaces the selection by the text, as typing (merged into one undo
    // step with the typing before it) or as a paste or drop.
    void insertText(std::string_view utf8, bool typing);
    // Replaces the text between two places, recording the edit for undo.
    void replace(Pos from, Pos to, std::string_view utf8, bool typing = false);
    void deleteSelection();
    // Moves (or copies) the selection to a place, as dragging it there
    // within the pane does: one step to undo, and the text selected at its
    // new place. A move onto the selection itself changes nothing.
    void dropSelection(Pos at, bool copy);
    // The mouse's selection. After a double click (words) or a triple click
    // (lines) the first unit [from, to) is selected, and dragging on grows
    // the selection a whole unit at a time towards the pointer, that first
    // unit always in it; by characters the caret follows the pointer. A line
    // is the whole line of text `from` is on, all its rows, without its line
    // break (Line, as the edit box) or with it (LineAndBreak, as the
    // plain-text editor); `to` is not used.
    enum class SelectUnit { Character, Word, Line, LineAndBreak };
    void startSelecting(SelectUnit unit, Pos from = {}, Pos to = {});
    // The pointer is over `at`; `word` is the word there, by the view's
    // word boundaries (used when selecting by words).
    void extendSelecting(Pos at, std::pair<Pos, Pos> word);
    SelectUnit selectingBy() const { return selectUnit_; }

    void undo();
    void redo();
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
    std::size_t undoSteps() const { return undo_.size(); }
    std::size_t historyBytes() const { return historyBytes_; }
    // Runs one key's command.
    void execute(PaneCommand command);

    // Moves by rows and pages, keeping the column the first of a run of
    // vertical moves started from. A page moves the caret as far as the
    // view moved, so it keeps its place on the screen; when the view
    // already shows the text's end (or start), the caret goes to the last
    // (or first) row.
    void moveRows(int rows, bool keepAnchor);
    void movePage(bool down, bool keepAnchor);
    // The place one stop after or before, crossing line breaks. The words
    // of double clicks are the text rules' (velmoor/pane/text_rules.h).
    Pos nextStop(Pos at, CaretStop stop) const;
    Pos previousStop(Pos at, CaretStop stop) const;
    // The row on screen that a place stands on, as a screen reader's line:
    // from the row's start to where the next row starts. A piece's last row
    // ends where the next piece starts, past the line break (at the text's
    // end for the last piece), so that the rows cover the text. Only the
    // place's own piece is laid out for it.
    void rowAround(Pos at, Pos* start, Pos* next) const;

private:
    // What an edit was, for merging a run of them into one step to undo: a
    // run of typing, of Backspaces or of Deletes, each without a selection.
    enum class EditKind { Other, Typing, DeleteBack, DeleteForward };
    struct Step {
        Pos at, removedEnd, insertedEnd;
        std::string removed, inserted;
        EditKind kind = EditKind::Other;
        // A whole text of several lines removed is kept as the store's
        // blocks, not copied into `removed`: `held` is the text that is not
        // in the pane (the one removed, or after an undo the one that was
        // put in its place), swapped in and out whole.
        std::unique_ptr<PaneText> held;
        std::size_t heldBytes = 0;
        std::size_t bytes() const { return removed.size() + inserted.size() + heldBytes; }
    };

    void programChanged(bool replaced);
    void noteLongest(std::int64_t from, std::int64_t to);
    void apply(Step& step, bool forward);
    void edit(Pos from, Pos to, std::string_view utf8, EditKind kind);
    bool mergeIntoLast(const Step& step);
    void record(Step step);
    Pos lineUnitEnd(std::int64_t piece) const;
    void trimHistory();
    void moveTo(Pos at, bool keepAnchor);
    // One stop to the right or left on screen (see isRightToLeft); at the
    // line's end on screen, on over the line break.
    Pos visualStep(Pos at, bool right, CaretStop stop) const;

    PaneView& view_;
    PaneText text_;
    // The buffers of the text the program emptied last, kept for the text
    // that fills the pane next (a load, or appends), so that a run writes
    // into pages it has touched before rather than fresh ones; given back
    // when the view catches up, by then the run that emptied it is over.
    PaneText spare_;
    bool spareHeld_ = false;
    Pos caret_, anchor_;
    double wantedX_ = -1; // the column a run of vertical moves keeps
    SelectUnit selectUnit_ = SelectUnit::Character;
    Pos unitFrom_, unitTo_; // the first unit of a selection by words or lines
    bool wordWrap_ = true;
    const TextPane* sizeLike_ = nullptr;
    std::size_t longestBytes_ = 0;
    std::int64_t longestPiece_ = -1;

    std::deque<Step> undo_;
    std::vector<Step> redo_;
    std::size_t historyBytes_ = 0;
    EditKind lastEdit_ = EditKind::Other; // the kind of the last edit, until a move

    bool viewStale_ = false; // the view has not caught up with the text
    bool backToTop_ = false; // the view shows a new text from its start
    bool catchUpQueued_ = false;
    int batchDepth_ = 0;
};

} // namespace velmoor
