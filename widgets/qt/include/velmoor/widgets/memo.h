#pragma once
// A multi-line text pane of our own: the Qt view of a TextPane. The model
// (velmoor/pane/text_pane.h) holds the text, the caret, the editing rules
// and the pane operations the tally writes through; this view lays out only
// the lines it shows, paints them, turns keys, the mouse, the clipboard and
// input methods into the model's commands, and answers the model's
// questions about rows and positions on screen. A pane of ten million lines
// costs what its bytes and its table of line ends cost, and a paint what a
// screenful costs.
#include "velmoor/pane/row_map.h"
#include "velmoor/pane/text_pane.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace velmoor {

class PieceLayout;

class TMemo : public QAbstractScrollArea, private PaneView, public TextPane {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ text WRITE setText)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
public:
    using Pos = PaneText::Pos;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // A notice to a screen reader carries at most this many bytes of text.
    static constexpr std::size_t kNoticeBytes = 64 * 1024;

    // The whole text, line breaks as CR LF.
    QString text() const;
    void setText(const QString& text);
    QByteArray widgetBytes() const;

    // Brings the view up to date with the text now (scroll ranges, the
    // screen reader's notice); otherwise that happens on the next pass of
    // the event loop, or when the last batch closes.
    void syncWidget() { catchUp(); }

    // Editing, as the keyboard, the mouse and the clipboard do it.
    using TextPane::insertText;
    QString selectedText() const;
    // Replaces the selection by the text, as typing or pasting does; the
    // edit can be undone.
    void insertText(const QString& text);
    void cut();
    void copy() const;
    void paste();

    // The view. Lines are the text's pieces here (the last, empty piece of a
    // text that ends with a line break is a line the caret can stand on).
    std::int64_t firstVisibleLine() const { return topPiece_; }
    void scrollToLine(std::int64_t piece);
    int horizontalOffset() const;
    // How many rows the piece takes at the pane's present width (1 when the
    // pane does not wrap).
    int rowsOfLine(std::int64_t piece) const;
    // The place under a point of the viewport, and the rectangle of the
    // character at a place (empty when it is not in view), in viewport
    // coordinates.
    Pos positionAt(QPoint point) const;
    QRect characterRect(Pos at) const;
    QRect caretRect() const;

    // UTF-16 offsets in text(), its line breaks CR LF (two units); the
    // accessible text counts a line break as one (memo_accessible.h).
    std::int64_t utf16Offset(Pos at) const;
    Pos positionAtUtf16(std::int64_t offset) const;
    std::int64_t utf16Length() const;

signals:
    // The caret or the selection moved, or the user changed the text.
    void caretMoved();
    void textEdited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct CachedLayout;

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
    void onProgramChanging() override;
    void onTextReplaced() override;
    void onCatchUpLater() override;
    void onCatchUp(bool backToTop) override;
    void onEdited(const PaneEdit& edit) override;
    void onCaretMoved() override;
    void onWordWrapChanged() override;

    // At most the first kNoticeBytes of the text, for a screen reader's
    // notice of a new text.
    QString noticeText() const;
    void announce();

    PieceLayout* layoutOf(std::int64_t piece) const;
    void dropLayouts(std::int64_t fromPiece = 0) const;
    int pieceHeight(std::int64_t piece) const;
    int rowHeight() const;
    int textWidth() const;
    qreal pieceTop(std::int64_t piece) const; // viewport y of a piece in view, or a large value
    void updateScrollBars();
    // Moves the view by up to that many rows (negative: up), within the
    // text's rows; returns the rows it moved.
    int scrollRows(int rows);
    // Moves a row of a piece by that many rows, stopping at the text's ends.
    void stepRows(std::int64_t& piece, int& row, int rows) const;
    // The vertical scroll bar's value of a row, and the row of a value.
    std::int64_t rowValue(std::int64_t piece, int row) const;
    std::pair<std::int64_t, int> placeOfRowValue(std::int64_t value) const;
    void noteRows(std::int64_t piece, int rows) const;
    void ensureCaretVisible();
    void restartBlink();
    // The X selection: offered from the pane's text, taken into the offer
    // before that text changes.
    class PrimaryText;
    void setPrimarySelection() const;
    void keepPrimaryText() const;
    void pastePrimary();
    void onEditing() override;
    // A key's or a menu item's command, the clipboard's ones here.
    void runCommand(PaneCommand command);
    // The mouse's selection: by characters, or by whole words or lines after
    // a double or triple click, growing from the first unit it took.
    void extendSelectionTo(QPoint point);
    void autoScrollStep();
    std::pair<Pos, Pos> wordAt(Pos at) const;
    void dragSelection();
    static constexpr int kAutoScrollMs = 50;

    std::int64_t caughtUpPieces_ = 0; // the lines the view had when it last caught up
    std::int64_t topPiece_ = 0;
    int topRow_ = 0;
    qreal widest_ = 0; // the widest line seen, for the sideways scroll range
    mutable std::vector<std::unique_ptr<CachedLayout>> layouts_;
    // The rows of the wrapped lines laid out so far.
    mutable RowMap rows_;
    mutable bool rangeQueued_ = false;
    bool selecting_ = false;
    mutable QPointer<PrimaryText> primary_; // the X selection while this pane offers it
    QBasicTimer tripleClick_, autoScroll_;
    QPoint tripleClickAt_, pointer_, dragStartAt_;
    bool mayDrag_ = false, dragging_ = false, droppedHere_ = false;
    std::optional<Pos> dropCaret_;
    bool settingBars_ = false; // the scroll bars follow the view, not the other way
    bool caretShown_ = false;
    QBasicTimer blink_;
    QString preedit_;

    // What a listening screen reader last learnt of the text.
    bool announceDue_ = false;
    QString announcedText_;
};

} // namespace velmoor
