#pragma once
// A multi-line text pane of our own: the Win32 view of a TextPane, in a
// window class of the widget set. The model (velmoor/pane/text_pane.h) holds
// the text, the caret, the editing rules and the pane operations the tally
// writes through; this view lays out only the rows it shows (GDI and
// Uniscribe, a long row in segments), paints them, turns keys, the mouse,
// the clipboard and input methods into the model's commands, keeps the
// system caret on the model's caret, and answers the text messages that
// tools and test drivers read a multi-line edit box with (WM_GETTEXT,
// EM_GETSEL, EM_LINEINDEX and the like) in their usual UTF-16 terms.
#include "velmoor/pane/row_map.h"
#include "velmoor/pane/text_pane.h"
#include "velmoor/widgets/control.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmoor {

struct WindowRouting;

class TMemo : public TControl, private PaneView, public TextPane {
public:
    using Pos = PaneText::Pos;

    TMemo();
    ~TMemo() override;

    // On: long lines wrap at the pane's width and only the vertical scroll
    // bar is ever needed; off: lines never wrap and the pane scrolls sideways.
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool on) { setWordWrap(on); }
    // Brings the view up to date with the text now.
    void SyncControl() { catchUp(); }

    // Editing as the keyboard, the mouse and the clipboard do it.
    void cut();
    void copy() const;
    void paste();

    // The view: the first piece in view, rows of a piece at the present
    // width, the place under a client point, the rectangle (client
    // coordinates) of the character at a place, empty when out of view.
    std::int64_t firstVisibleLine() const { return topPiece_; }
    void scrollToLine(std::int64_t piece);
    int rowsOfLine(std::int64_t piece) const;
    Pos positionAt(POINT client) const;
    RECT characterRect(Pos at) const;

    // What a screen reader's bridge asks of the pane.
    std::wstring accessName() const { return accessName_; }
    std::vector<RECT> accessRangeRects(Pos from, Pos to) const;
    Pos accessPlaceAt(POINT screen) const;
    void accessScrollIntoView(Pos at);

protected:
    void CreateHandle(HWND parent, int id, const form::ControlDescription& description) override;

private:
    friend struct WindowRouting;
    struct Segment;
    struct CachedLayout;
    struct LongLine;
    // A row of a line as laid out: the layout of the line's segment it is
    // in, the row within that layout, and where the segment stands.
    struct RowPlace {
        CachedLayout* layout = nullptr;
        int inner = 0;             // the row within the segment's layout
        std::int64_t firstRow = 0; // the line's row the segment starts on
        int left = 0;              // x of the segment's start (unwrapped lines)
        bool lastRow = true;       // the line's last row
    };
    struct AccessBridge;

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // PaneView: the model's questions.
    bool isRightToLeft(std::int64_t piece) const override;
    int rowCount(std::int64_t piece) const override { return rowsOfLine(piece); }
    int rowOf(Pos at) const override;
    Pos rowStart(Pos at) const override;
    Pos rowEnd(Pos at) const override;
    double xOf(Pos at) const override;
    Pos placeInRow(std::int64_t piece, int row, double x) const override;
    int pageView(bool down) override;
    // PaneView: what the model tells.
    void onProgramChanging() override {}
    void onTextReplaced() override;
    void onCatchUpLater() override;
    void onCatchUp(bool backToTop) override;
    void onEdited(const PaneEdit& edit) override;
    void onCaretMoved() override;
    void onWordWrapChanged() override;

    // Layout. A line of more bytes than a segment holds is laid out a
    // segment at a time (velmoor/pane/line_segments.h); any other line is
    // its own one segment. A layout pointer is good until the next layoutOf.
    CachedLayout* layoutOf(std::int64_t piece, std::size_t segment = 0) const;
    LongLine* longLineOf(std::int64_t piece) const; // null for a line of one segment
    void dropLayouts(std::int64_t fromPiece = 0) const;
    // A new wrapping width: every line is wrapped again, long lines keep their cuts.
    void rewrapAll() const;
    // Where the wrapped row that starts at unit i of text ends: the start of
    // the next row, or the text's size when the row is the last.
    int nextRowStart(const std::wstring& text, int i, int width) const;
    // The segment's layout holding a place (with `before`, the character
    // before it), the place's units in it, and the row's place.
    RowPlace placeOf(Pos at, int* index, bool before = false) const;
    // The line's row `row`, its segment laid out.
    RowPlace rowPlace(std::int64_t piece, int row) const;
    // The segment standing under x in an unwrapped line, laid out.
    RowPlace segmentAtX(std::int64_t piece, int x) const;
    // Lays a long line's segment out afresh, which measures it (wrapped).
    void measure(std::int64_t piece, std::size_t segment) const;
    // An unwrapped long line's segment whose pieces are all shaped gets its
    // width measured; whether that changed anything.
    bool noteShaped(const CachedLayout& layout) const;
    // The segments of an unwrapped long line in view, left to right, with
    // the client x of each one's start; and that walk alone, as the paint
    // will make it, telling whether it measured anything.
    template <class Visit>
    void forEachSegmentInView(std::int64_t piece, Visit visit) const;
    bool settleSideways(std::int64_t piece) const;
    int unitsTo(const CachedLayout& layout, std::size_t byte) const;
    std::size_t byteAt(const CachedLayout& layout, int units) const;
    int rowOfIndex(const CachedLayout& layout, int index) const;
    // Every row in view with its client y and the x of its segment's
    // start, top to bottom (unwrapped long lines: each segment in view).
    template <class Visit>
    void forEachRowInView(Visit visit) const;
    // The segments of a row, analysed from its start until one reaches x
    // (INT_MAX: all of them); returns the row's segments.
    std::vector<Segment>& segmentsTo(CachedLayout& layout, int row, int x) const;
    void shape(const CachedLayout& layout, Segment& segment, int x) const;
    int xInRow(CachedLayout& layout, int row, int index) const;
    int indexAtX(CachedLayout& layout, int row, int x) const;
    int rowHeight() const { return rowHeight_; }
    int textWidth() const;
    int clientHeight() const;
    int clientWidth() const;
    int pieceTop(std::int64_t piece) const; // client y of a piece's first row in view, or far away

    // Scrolling by rows, as the Linux view does it: a line not laid out
    // counts one row until it is.
    void updateScrollBars();
    void setBar(int bar, const SCROLLINFO& info, SCROLLINFO& last);
    int scrollRows(int rows);
    void scrollSideways(int x);
    void stepRows(std::int64_t& piece, int& row, int rows) const;
    std::int64_t rowValue(std::int64_t piece, int row) const;
    std::pair<std::int64_t, int> placeOfRowValue(std::int64_t value) const;
    void noteRows(std::int64_t piece, int rows) const;
    void ensureCaretVisible();
    void placeCaret();
    void invalidate();

    // Input.
    void paint();
    bool keyDown(WPARAM key);
    // A key's or a menu item's command, the clipboard's ones here.
    void runCommand(PaneCommand command);
    void typed(wchar_t c);
    void mouseDown(POINT at, bool shift);
    void extendSelectionTo(POINT at);
    void autoScrollStep();
    std::pair<Pos, Pos> wordAt(Pos at) const;
    void contextMenu(LPARAM lParam);
    void wheel(int delta, bool sideways);
    void vScroll(int code);
    void hScroll(int code);
    void setFont(HFONT font);
    // The text's margins left and right, as the edit box sets them for the
    // font; the text starts a pixel inside the frame, as there.
    void marginsFromFont();
    void setMargins(WPARAM which, LPARAM sizes);
    int textLeft() const { return 1 + leftMargin_; }
    int textRightGap() const { return 1 + rightMargin_; }
    bool clipboardHasText() const;

    // The edit box's text messages, in UTF-16 offsets with CR LF as two.
    LRESULT getText(std::size_t capacity, wchar_t* buffer) const;
    LRESULT lineIndex(WPARAM line) const;
    LRESULT lineLength(WPARAM index) const;
    LRESULT getLine(WPARAM line, wchar_t* buffer) const;
    void setSel(WPARAM start, LPARAM end);

    HFONT font_ = nullptr;
    HDC dc_ = nullptr; // a memory DC with the font: layout, and painting into the back buffer
    HBITMAP backBuffer_ = nullptr;
    HGDIOBJ firstBitmap_ = nullptr;
    SIZE backSize_{0, 0};
    int rowHeight_ = 16;
    int wrapWidth_ = 0; // the width the wrapped rows were made for
    int averageWidth_ = 7;
    int leftMargin_ = 0, rightMargin_ = 0;

    std::int64_t topPiece_ = 0;
    int topRow_ = 0;
    int hscroll_ = 0; // pixels scrolled sideways
    int widest_ = 0;  // the widest line seen, for the sideways range
    mutable std::vector<std::unique_ptr<CachedLayout>> layouts_;
    mutable std::vector<std::unique_ptr<LongLine>> longLines_; // the most recently made last
    std::int64_t caughtUpPieces_ = 0;                          // pieces at the last catch-up
    mutable RowMap rows_;                                      // the rows of the wrapped lines laid out so far
    mutable bool rangeQueued_ = false;
    bool settingBars_ = false;
    bool barsChanged_ = false;
    bool resizing_ = false;        // within WM_SIZE: the frame will be painted anyway
    SCROLLINFO lastV_{}, lastH_{}; // what the bars were last given
    bool hasCaret_ = false;

    bool selecting_ = false;
    POINT pointer_{0, 0};
    DWORD lastDoubleClick_ = 0;
    POINT doubleClickAt_{0, 0};
    int wheelRest_ = 0, hwheelRest_ = 0;
    wchar_t highSurrogate_ = 0;

    std::wstring accessName_;
    std::unique_ptr<AccessBridge> access_;
};

} // namespace velmoor
