#pragma once
// A multi-line text pane of our own. Its text is one PaneText: the tally's
// lines go straight into it and are read straight from it, and the view lays
// out only the lines it shows, so a pane of ten million lines costs what its
// bytes and its table of line ends cost, and a paint what a screenful costs.
// The user edits it as a plain text editor: caret and selection by keyboard
// and mouse, the clipboard, undo and redo, input methods.
#include "velmoor/tally/pane.h"
#include "velmoor/pane/pane_text.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QTextLayout;

namespace velmoor {

class TMemo : public QAbstractScrollArea, public Pane {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ text WRITE setText)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
public:
    using Pos = PaneText::Pos;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // A line shows at most this many of its bytes (cut at a character); the
    // rest stays in the text, is copied and saved with it, and is marked by
    // an ellipsis. 65,534 UTF-16 code units always fit.
    static constexpr std::size_t kShownBytes = 256 * 1024;

    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    // The whole text, line breaks as CR LF.
    QString text() const;
    void setText(const QString& text);
    QByteArray widgetBytes() const;
    const PaneText& content() const { return text_; }

    // A pane whose text is mostly another pane's lines (the report of a
    // source) reserves room for a new text by that pane's size.
    void sizeNewTextLike(const TMemo* pane) { sizeLike_ = pane; }

    // Pane
    void setWordWrapOff() override;
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;

    // Brings the view up to date with the text now (scroll ranges, the
    // screen reader's notice); otherwise that happens on the next pass of
    // the event loop, or when the last batch closes.
    void syncWidget();

    // While a batch is open the panes' new text is only stored; when the last
    // batch closes, normally or by an error passing through, each pane
    // brings its view up to date once.
    class Batch {
    public:
        Batch(std::initializer_list<TMemo*> panes);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::vector<TMemo*> panes_;
    };

    // Editing, as the keyboard, the mouse and the clipboard do it. Places
    // outside the text are moved to the nearest one.
    Pos caret() const { return caret_; }
    Pos anchor() const { return anchor_; }
    void setCaret(Pos at, bool keepAnchor = false);
    bool hasSelection() const { return caret_ != anchor_; }
    QString selectedText() const;
    void selectAll();
    // Replaces the selection by the text, as typing or pasting does; the
    // edit can be undone.
    void insertText(const QString& text);
    void deleteSelection();
    void undo();
    void redo();
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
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

    // UTF-16 offsets in text(), as a screen reader counts.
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
    struct Edit;
    struct CachedLayout;

    // Replaces the text between two places, recording the edit for undo.
    void replace(Pos from, Pos to, const std::string& utf8, bool mergeTyping);
    void apply(const Edit& edit, bool forward);
    void textReplaced();  // a new text from the program
    void changed();       // the view is due to follow the text
    void noteReplacement();
    void announce();
    void userEdited(const std::string& removed, const std::string& inserted, std::int64_t utf16At);

    QTextLayout* layoutOf(std::int64_t piece) const;
    void dropLayouts(std::int64_t fromPiece = 0) const;
    QString shownText(std::int64_t piece, bool* cut = nullptr) const;
    std::size_t shownBytes(std::int64_t piece) const;
    int utf16InPiece(std::int64_t piece, std::size_t byte) const;
    std::size_t byteInPiece(std::int64_t piece, int utf16) const;
    int pieceHeight(std::int64_t piece) const;
    int rowHeight() const;
    int textWidth() const;
    qreal pieceTop(std::int64_t piece) const; // viewport y of a piece in view, or a large value
    void updateScrollBars();
    void ensureCaretVisible();
    void moveCaretVertically(int rows, bool keepAnchor);
    void movePage(int rows, bool keepAnchor);
    // Moves a row of a piece by that many rows, stopping at the text's ends.
    void stepRows(std::int64_t& piece, int& row, int rows) const;
    Pos nextCursor(Pos at, bool words) const;
    Pos previousCursor(Pos at, bool words) const;
    Pos rowStart(Pos at) const;
    Pos rowEnd(Pos at) const;
    void restartBlink();
    void setPrimarySelection() const;

    PaneText text_;
    Pos caret_, anchor_;
    qreal wantedX_ = -1; // the column a vertical move keeps
    std::int64_t topPiece_ = 0;
    int topRow_ = 0;
    qreal widest_ = 0; // the widest line seen, for the sideways scroll range
    std::size_t longestBytes_ = 0;
    std::int64_t longestPiece_ = -1;
    bool wordWrap_ = true;
    const TMemo* sizeLike_ = nullptr;
    mutable std::vector<std::unique_ptr<CachedLayout>> layouts_;
    std::vector<std::unique_ptr<Edit>> undo_, redo_;
    bool lastEditTyping_ = false;
    bool selecting_ = false;
    bool settingBars_ = false; // the scroll bars follow the view, not the other way
    bool caretShown_ = false;
    QBasicTimer blink_;
    QString preedit_;

    bool viewStale_ = false; // the view has not followed the text yet
    bool backToTop_ = false; // the view shows a new text from its start
    bool syncQueued_ = false;
    int batchDepth_ = 0;
    // What a listening screen reader last learnt of the text.
    bool announceDue_ = false;
    QString announcedText_;
};

} // namespace velmoor
