// The text pane: a PaneText shown through a scroll area that lays out only
// the lines in view, one QTextLayout a line, on rows of one fixed height.
// Loading, emptying and appending change the text at once and leave the view
// to follow on the next pass of the event loop (or when a batch closes), so a
// run of a million appends costs the appends and one update of the view.
#include "velmoor/widgets/memo.h"

#include "memo_accessible.h"

#include "velmoor/pane/utf16.h"

#include "velmoor/tally/source_file.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmoor {

namespace {

constexpr int kMargin = 2;          // between the frame and the text, left and right
constexpr std::size_t kCachedLayouts = 256;
constexpr std::size_t kSmallText = 64 * 1024;
constexpr std::size_t kPrimarySelectionLimit = 1u << 20;

// The byte at which `units` UTF-16 code units of s end (never inside a character).
std::size_t byteAtUnits(std::string_view s, std::int64_t units)
{
    std::size_t i = 0;
    while (i < s.size() && units > 0) {
        const auto b = static_cast<unsigned char>(s[i]);
        units -= b >= 0xF0 ? 2 : 1;
        ++i;
        while (i < s.size() && isUtf8Continuation(s[i])) ++i;
    }
    return i;
}

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

// One line laid out at the pane's width.
struct TMemo::CachedLayout {
    std::int64_t piece;
    QTextLayout layout;
    bool cut; // the line shows only its first kShownBytes bytes
};

// One undoable change: `removed` stood between at and removedEnd, `inserted`
// stands between at and insertedEnd.
struct TMemo::Edit {
    Pos at, removedEnd, insertedEnd;
    std::string removed, inserted;
    bool typing = false;
};

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    installMemoAccessibility(this);
}

TMemo::~TMemo() = default;

// ---- the pane operations -------------------------------------------------

void TMemo::setWordWrap(bool on)
{
    if (on == wordWrap_) return;
    wordWrap_ = on;
    // A wrapping pane never needs the sideways scroll bar.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    topRow_ = 0;
    dropLayouts();
    updateScrollBars();
    viewport()->update();
}

void TMemo::setWordWrapOff()
{
    setWordWrap(false);
}

QString TMemo::text() const
{
    const std::string all = text_.text();
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
}

QByteArray TMemo::widgetBytes() const
{
    const std::string all = text_.text();
    return QByteArray(all.data(), static_cast<qsizetype>(all.size()));
}

void TMemo::setText(const QString& text)
{
    // The design's text, one line per line of the given text.
    // The text is cut at every line break, CR LF, a lone CR or a lone LF,
    // and each line is followed by one.
    PaneText cut;
    cut.insert({}, toUtf8(text));
    clear();
    for (std::int64_t i = 0; i < cut.lineCount(); ++i) appendLine(cut.piece(i));
    syncWidget();
}

void TMemo::loadFromFile(const std::string& fileName)
{
    const std::size_t size = fileSizeHint(fileName);
    PaneText loaded;
    loaded.build();
    loaded.reserve(size + kSmallText, size / 16 + 1024);
    LineDecoder decoder(loaded);
    readFileInto(fileName, decoder); // an error leaves the pane as it was
    loaded.finishBuild();
    noteReplacement();
    text_.swap(loaded);
    textReplaced();
    for (std::int64_t i = 0; i < text_.pieceCount(); ++i) {
        const std::size_t n = text_.piece(i).size();
        if (n > longestBytes_) {
            longestBytes_ = n;
            longestPiece_ = i;
        }
    }
    // `loaded` now holds the old text and frees it whole.
}

void TMemo::clear()
{
    noteReplacement();
    PaneText empty;
    text_.swap(empty);
    textReplaced();
}

void TMemo::appendLine(std::string_view line)
{
    if (text_.empty() && sizeLike_) {
        // Report lines are mostly the source lines themselves; a few bytes a
        // line to spare keep the usual report within the first reservation.
        const PaneText& like = sizeLike_->content();
        const auto lines = static_cast<std::size_t>(like.pieceCount());
        text_.reserve(like.pieceBytes() + 4 * lines + kSmallText, lines + 16);
    }
    noteReplacement();
    text_.appendLine(line);
    if (line.size() > longestBytes_) {
        longestBytes_ = line.size();
        longestPiece_ = text_.pieceCount() - 2;
    }
    changed();
}

std::int64_t TMemo::lineCount() const
{
    return text_.lineCount();
}

std::string_view TMemo::lineAt(std::int64_t index) const
{
    // No line outside the pane's lines: an empty one.
    return index >= 0 && index < text_.lineCount() ? text_.piece(index) : std::string_view();
}

void TMemo::textReplaced()
{
    caret_ = anchor_ = Pos{};
    wantedX_ = -1;
    topPiece_ = 0;
    topRow_ = 0;
    widest_ = 0;
    longestBytes_ = 0;
    longestPiece_ = -1;
    undo_.clear();
    redo_.clear();
    lastEditTyping_ = false;
    dropLayouts();
    backToTop_ = true;
    changed();
}

void TMemo::noteReplacement()
{
    // A listening screen reader learns of the change once, at the hand-over,
    // and needs the text it knew; nothing is converted when none listens.
    if (!announceDue_ && QAccessible::isActive()) announcedText_ = text();
    announceDue_ = true;
}

void TMemo::changed()
{
    viewStale_ = true;
    if (batchDepth_ > 0 || syncQueued_) return;
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        syncQueued_ = false;
        syncWidget();
    });
}

void TMemo::syncWidget()
{
    if (!viewStale_) return;
    viewStale_ = false;
    if (backToTop_) {
        // New text shows from its start.
        backToTop_ = false;
        topPiece_ = 0;
        topRow_ = 0;
        const QSignalBlocker blocker(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    if (!wordWrap_ && longestPiece_ >= 0 && longestPiece_ < text_.pieceCount())
        widest_ = std::max(widest_, layoutOf(longestPiece_)->maximumWidth());
    updateScrollBars();
    viewport()->update();
    announce();
}

void TMemo::announce()
{
    if (!announceDue_) return;
    announceDue_ = false;
    QString before = std::move(announcedText_);
    announcedText_ = QString();
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent event(this, 0, before, text());
    QAccessible::updateAccessibility(&event);
}

TMemo::Batch::Batch(std::initializer_list<TMemo*> panes) : panes_(panes)
{
    for (TMemo* pane : panes_) ++pane->batchDepth_;
}

TMemo::Batch::~Batch()
{
    for (TMemo* pane : panes_) {
        if (--pane->batchDepth_ == 0) {
            try {
                pane->syncWidget();
            } catch (...) {
                // Out of memory while bringing the view up to date: it shows what it showed.
            }
        }
    }
}

// ---- layout ------------------------------------------------------------------

int TMemo::rowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int TMemo::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * kMargin);
}

std::size_t TMemo::shownBytes(std::int64_t piece) const
{
    // At most kShownBytes, never ending inside a character.
    const std::string_view s = text_.piece(piece);
    if (s.size() <= kShownBytes) return s.size();
    std::size_t n = kShownBytes;
    while (n > 0 && isUtf8Continuation(s[n])) --n;
    return n;
}

QString TMemo::shownText(std::int64_t piece, bool* cut) const
{
    const std::string_view s = text_.piece(piece).substr(0, shownBytes(piece));
    if (cut) *cut = s.size() < text_.piece(piece).size();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int TMemo::utf16InPiece(std::int64_t piece, std::size_t byte) const
{
    const std::string_view s = text_.piece(piece);
    return static_cast<int>(utf16UnitsIn(s.substr(0, std::min(byte, shownBytes(piece)))));
}

std::size_t TMemo::byteInPiece(std::int64_t piece, int utf16) const
{
    return byteAtUnits(text_.piece(piece).substr(0, shownBytes(piece)), utf16);
}

QTextLayout* TMemo::layoutOf(std::int64_t piece) const
{
    for (const auto& cached : layouts_)
        if (cached->piece == piece) return &cached->layout;
    if (layouts_.size() >= kCachedLayouts) layouts_.erase(layouts_.begin(), layouts_.begin() + kCachedLayouts / 4);
    bool cut = false;
    QString shown = shownText(piece, &cut);
    if (cut) shown += QChar(0x2026); // the rest of the line is not shown
    auto cached = std::unique_ptr<CachedLayout>(new CachedLayout{piece, QTextLayout(shown, font()), cut});
    QTextLayout& layout = cached->layout;
    QTextOption option;
    option.setWrapMode(wordWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    const int rh = rowHeight();
    layout.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(textWidth());
        line.setPosition(QPointF(0, static_cast<qreal>(row) * rh));
    }
    layout.endLayout();
    layouts_.push_back(std::move(cached));
    return &layouts_.back()->layout;
}

void TMemo::dropLayouts(std::int64_t fromPiece) const
{
    std::erase_if(layouts_, [fromPiece](const auto& cached) { return cached->piece >= fromPiece; });
}

int TMemo::rowsOfLine(std::int64_t piece) const
{
    if (piece < 0 || piece >= text_.pieceCount()) return 0;
    if (!wordWrap_) return 1;
    return std::max(1, layoutOf(piece)->lineCount());
}

int TMemo::pieceHeight(std::int64_t piece) const
{
    return rowsOfLine(piece) * rowHeight();
}

int TMemo::horizontalOffset() const
{
    return wordWrap_ ? 0 : horizontalScrollBar()->value();
}

qreal TMemo::pieceTop(std::int64_t piece) const
{
    // The viewport's y of a piece's first row; far below the view for a
    // piece that is not in it.
    constexpr qreal kOutOfView = 1e9;
    if (piece < topPiece_) return -kOutOfView;
    const int height = viewport()->height();
    qreal y = -static_cast<qreal>(topRow_) * rowHeight();
    for (std::int64_t p = topPiece_; p < piece; ++p) {
        y += pieceHeight(p);
        if (y > height) return kOutOfView;
    }
    return y;
}

void TMemo::updateScrollBars()
{
    const int rh = rowHeight();
    const int visibleRows = std::max(1, viewport()->height() / rh);
    // The last pieces that fit in the view whole: scrolled to the end, the
    // first of them is at the top.
    std::int64_t fitting = 0;
    if (!wordWrap_) {
        fitting = std::min<std::int64_t>(text_.pieceCount(), visibleRows);
    } else {
        int rows = 0;
        for (std::int64_t p = text_.pieceCount() - 1; p >= 0; --p) {
            rows += rowsOfLine(p);
            if (rows > visibleRows) break;
            ++fitting;
        }
    }
    const std::int64_t last = std::max<std::int64_t>(0, text_.pieceCount() - std::max<std::int64_t>(1, fitting));
    topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, text_.pieceCount() - 1);
    {
        // The scroll area must hear of the range (it shows and hides the bar),
        // but the view's top stays where it is.
        QScrollBar* bar = verticalScrollBar();
        const bool wasSetting = settingBars_;
        settingBars_ = true;
        bar->setRange(0, static_cast<int>(std::min<std::int64_t>(last, INT_MAX)));
        bar->setPageStep(visibleRows);
        bar->setValue(static_cast<int>(std::min<std::int64_t>(topPiece_, INT_MAX)));
        settingBars_ = wasSetting;
    }
    QScrollBar* side = horizontalScrollBar();
    if (wordWrap_) {
        side->setRange(0, 0);
        return;
    }
    const int full = static_cast<int>(std::ceil(widest_)) + 2 * kMargin + 2;
    side->setRange(0, std::max(0, full - viewport()->width()));
    side->setPageStep(std::max(1, viewport()->width()));
    side->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 2));
}

void TMemo::scrollToLine(std::int64_t piece)
{
    syncWidget();
    topPiece_ = std::clamp<std::int64_t>(piece, 0, text_.pieceCount() - 1);
    topRow_ = 0;
    updateScrollBars();
    viewport()->update();
}

void TMemo::scrollContentsBy(int, int)
{
    if (settingBars_) return;
    const std::int64_t value = verticalScrollBar()->value();
    if (value != topPiece_) {
        topPiece_ = value;
        topRow_ = 0;
    }
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (wordWrap_) dropLayouts();
    updateScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        dropLayouts();
        widest_ = 0;
        if (!wordWrap_ && longestPiece_ >= 0 && longestPiece_ < text_.pieceCount())
            widest_ = layoutOf(longestPiece_)->maximumWidth();
        updateScrollBars();
        viewport()->update();
    }
}

// ---- painting ----------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Text));
    const int rh = rowHeight();
    const int height = viewport()->height();
    topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, text_.pieceCount() - 1);
    const qreal x = kMargin - horizontalOffset();
    qreal y = -static_cast<qreal>(topRow_) * rh;

    const Pos selFrom = std::min(caret_, anchor_);
    const Pos selTo = std::max(caret_, anchor_);
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const bool showCaret = caretShown_ && hasFocus();
    const qreal widestBefore = widest_;

    for (std::int64_t p = topPiece_; p < text_.pieceCount() && y < height; ++p) {
        QTextLayout* layout = layoutOf(p);
        QList<QTextLayout::FormatRange> ranges;
        if (hasSelection() && p >= selFrom.piece && p <= selTo.piece) {
            const int a = p == selFrom.piece ? utf16InPiece(p, selFrom.byte) : 0;
            const int b = p == selTo.piece ? utf16InPiece(p, selTo.byte) : static_cast<int>(layout->text().size());
            if (b > a) ranges.append({a, b - a, selected});
            if (p < selTo.piece) {
                // The selected line break: a strip after the line's last row.
                const QTextLine lastRow = layout->lineAt(layout->lineCount() - 1);
                painter.fillRect(QRectF(x + lastRow.naturalTextWidth(), y + lastRow.y(),
                                        fontMetrics().averageCharWidth(), rh),
                                 colours.brush(QPalette::Highlight));
            }
        }
        layout->draw(&painter, QPointF(x, y), ranges);
        if (showCaret && p == caret_.piece) layout->drawCursor(&painter, QPointF(x, y), utf16InPiece(p, caret_.byte), 1);
        if (!wordWrap_) widest_ = std::max(widest_, layout->maximumWidth());
        y += static_cast<qreal>(rowsOfLine(p)) * rh;
    }
    // Text an input method is composing stands at the caret, underlined,
    // until it is committed.
    if (!preedit_.isEmpty() && hasFocus()) {
        const QRect at = caretRect();
        if (!at.isNull()) {
            QFont composing = font();
            composing.setUnderline(true);
            const QRect box(at.left(), at.top(), QFontMetrics(composing).horizontalAdvance(preedit_) + 2, rh);
            painter.fillRect(box, colours.brush(QPalette::Base));
            painter.setFont(composing);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, preedit_);
        }
    }
    // A wider line came into view: the sideways range follows, after this paint.
    if (widest_ > widestBefore) QTimer::singleShot(0, this, [this] { updateScrollBars(); });
}

// ---- places, rows and moves ---------------------------------------------------

TMemo::Pos TMemo::positionAt(QPoint point) const
{
    const int rh = rowHeight();
    const int wanted = std::max(0, point.y()) / rh + topRow_; // rows below the top piece's first
    std::int64_t piece = std::clamp<std::int64_t>(topPiece_, 0, text_.pieceCount() - 1);
    int row = wanted;
    while (true) {
        const int rows = rowsOfLine(piece);
        if (row < rows || piece + 1 >= text_.pieceCount()) {
            row = std::min(row, rows - 1);
            break;
        }
        row -= rows;
        ++piece;
    }
    QTextLayout* layout = layoutOf(piece);
    const QTextLine line = layout->lineAt(row);
    const qreal x = point.x() - kMargin + horizontalOffset();
    int index = line.xToCursor(x);
    if (layoutOf(piece) && index > static_cast<int>(utf16InPiece(piece, text_.piece(piece).size())))
        index = utf16InPiece(piece, text_.piece(piece).size());
    return {piece, byteInPiece(piece, index)};
}

QRect TMemo::characterRect(Pos at) const
{
    at = text_.clamp(at);
    const qreal top = pieceTop(at.piece);
    if (top > viewport()->height() || at.piece < topPiece_) return {};
    QTextLayout* layout = layoutOf(at.piece);
    const int index = utf16InPiece(at.piece, at.byte);
    const QTextLine line = layout->lineForTextPosition(index);
    // The character's own row decides, not its line's first: a long wrapped
    // line may start far above the view.
    if (!line.isValid() || top + line.y() + rowHeight() <= 0 || top + line.y() >= viewport()->height()) return {};
    const qreal x1 = line.cursorToX(index);
    const int next = layout->nextCursorPosition(index);
    qreal x2 = next > index && next <= line.textStart() + line.textLength() ? line.cursorToX(next) : x1;
    if (x2 <= x1) x2 = x1 + fontMetrics().averageCharWidth();
    const qreal x0 = kMargin - horizontalOffset();
    return QRectF(x0 + x1, top + line.y(), x2 - x1, rowHeight()).toAlignedRect();
}

QRect TMemo::caretRect() const
{
    const QRect r = characterRect(caret_);
    return r.isNull() ? QRect() : QRect(r.left(), r.top(), 1, r.height());
}

TMemo::Pos TMemo::nextCursor(Pos at, bool words) const
{
    const std::string_view s = text_.piece(at.piece);
    if (at.byte >= s.size()) {
        if (at.piece + 1 < text_.pieceCount()) return {at.piece + 1, 0};
        return {at.piece, s.size()};
    }
    const std::size_t shown = byteInPiece(at.piece, INT_MAX);
    if (at.byte >= shown) {
        // Beyond what the line shows: one character at a time, by its bytes.
        return text_.after(at);
    }
    QTextLayout* layout = layoutOf(at.piece);
    const int index = utf16InPiece(at.piece, at.byte);
    const int next =
        layout->nextCursorPosition(index, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    return {at.piece, next > index ? byteInPiece(at.piece, next) : shown};
}

TMemo::Pos TMemo::previousCursor(Pos at, bool words) const
{
    // At a line's start, or beyond what it shows: one character (or the
    // line break) at a time, by its bytes.
    if (at.byte == 0 || at.byte > byteInPiece(at.piece, INT_MAX)) return text_.before(at);
    QTextLayout* layout = layoutOf(at.piece);
    const int index = utf16InPiece(at.piece, at.byte);
    const int previous =
        layout->previousCursorPosition(index, words ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    return {at.piece, byteInPiece(at.piece, std::min(previous, index))};
}

TMemo::Pos TMemo::rowStart(Pos at) const
{
    QTextLayout* layout = layoutOf(at.piece);
    const QTextLine line = layout->lineForTextPosition(utf16InPiece(at.piece, at.byte));
    return {at.piece, line.isValid() ? byteInPiece(at.piece, line.textStart()) : 0};
}

TMemo::Pos TMemo::rowEnd(Pos at) const
{
    QTextLayout* layout = layoutOf(at.piece);
    const QTextLine line = layout->lineForTextPosition(utf16InPiece(at.piece, at.byte));
    if (!line.isValid() || line.lineNumber() == layout->lineCount() - 1)
        return {at.piece, std::min(text_.piece(at.piece).size(), byteInPiece(at.piece, INT_MAX))};
    // A wrapped row ends before the blank it was broken at, or before the
    // next row's first character.
    int end = line.textStart() + line.textLength();
    if (end > line.textStart()) --end;
    return {at.piece, byteInPiece(at.piece, end)};
}

void TMemo::moveCaretVertically(int rows, bool keepAnchor)
{
    QTextLayout* layout = layoutOf(caret_.piece);
    const int index = utf16InPiece(caret_.piece, caret_.byte);
    const QTextLine line = layout->lineForTextPosition(index);
    const qreal x = wantedX_ >= 0 ? wantedX_ : (line.isValid() ? line.cursorToX(index) : 0);
    std::int64_t piece = caret_.piece;
    int row = line.isValid() ? line.lineNumber() : 0;
    stepRows(piece, row, rows);
    const QTextLine target = layoutOf(piece)->lineAt(row);
    int targetIndex = target.xToCursor(x);
    const int shownEnd = utf16InPiece(piece, text_.piece(piece).size());
    targetIndex = std::min(targetIndex, shownEnd);
    setCaret({piece, byteInPiece(piece, targetIndex)}, keepAnchor);
    wantedX_ = x;
}

void TMemo::stepRows(std::int64_t& piece, int& row, int rows) const
{
    while (rows > 0) {
        if (row + 1 < rowsOfLine(piece)) {
            ++row;
        } else if (piece + 1 < text_.pieceCount()) {
            ++piece;
            row = 0;
        } else {
            return;
        }
        --rows;
    }
    while (rows < 0) {
        if (row > 0) {
            --row;
        } else if (piece > 0) {
            --piece;
            row = rowsOfLine(piece) - 1;
        } else {
            return;
        }
        ++rows;
    }
}

void TMemo::movePage(int rows, bool keepAnchor)
{
    // The view moves by a page, within the text's rows, and the caret with
    // it, keeping its place on the screen.
    const std::int64_t topBefore = topPiece_;
    const int rowBefore = topRow_;
    std::int64_t top = topPiece_;
    int topRow = topRow_;
    stepRows(top, topRow, rows);
    const std::int64_t last = verticalScrollBar()->maximum();
    if (top > last) {
        top = last;
        topRow = 0;
    }
    topPiece_ = top;
    topRow_ = topRow;
    // How far the view really moved decides how far the caret moves; at
    // either end of the text the caret goes on to the first or last row.
    int moved = 0;
    for (std::int64_t p = std::min(topBefore, top); p < std::max(topBefore, top); ++p) moved += rowsOfLine(p);
    moved += top >= topBefore ? topRow - rowBefore : rowBefore - topRow;
    if (top < topBefore) moved = -moved;
    if (moved == 0 || (moved != rows && (top == 0 || top == last))) moved = rows;
    moveCaretVertically(moved, keepAnchor);
}

void TMemo::setCaret(Pos at, bool keepAnchor)
{
    syncWidget();
    caret_ = text_.clamp(at);
    if (!keepAnchor) anchor_ = caret_;
    wantedX_ = -1;
    lastEditTyping_ = false;
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    emit caretMoved();
}

void TMemo::ensureCaretVisible()
{
    const int rh = rowHeight();
    const int visibleRows = std::max(1, viewport()->height() / rh);
    QTextLayout* layout = layoutOf(caret_.piece);
    const int index = utf16InPiece(caret_.piece, caret_.byte);
    const QTextLine line = layout->lineForTextPosition(index);
    const int row = wordWrap_ && line.isValid() ? line.lineNumber() : 0;

    if (caret_.piece < topPiece_ || (caret_.piece == topPiece_ && row < topRow_)) {
        topPiece_ = caret_.piece;
        topRow_ = row;
    } else {
        // Rows from the view's top row to the caret's, counted up to a screenful.
        int rows = -topRow_;
        std::int64_t p = topPiece_;
        for (; p < caret_.piece && rows < visibleRows; ++p) rows += rowsOfLine(p);
        if (p < caret_.piece || rows + row >= visibleRows) {
            // The caret's row becomes the view's last.
            std::int64_t top = caret_.piece;
            int topRow = row;
            for (int up = visibleRows - 1; up > 0; --up) {
                if (topRow > 0) {
                    --topRow;
                } else if (top > 0) {
                    --top;
                    topRow = rowsOfLine(top) - 1;
                } else {
                    break;
                }
            }
            topPiece_ = top;
            topRow_ = topRow;
        }
    }
    if (!wordWrap_) {
        // Counting rows may have laid out other lines and let the caret's go.
        QTextLayout* caretLayout = layoutOf(caret_.piece);
        const QTextLine caretLine = caretLayout->lineForTextPosition(index);
        widest_ = std::max(widest_, caretLayout->maximumWidth());
        updateScrollBars();
        const int x = caretLine.isValid() ? static_cast<int>(caretLine.cursorToX(index)) : 0;
        const int width = std::max(1, viewport()->width() - 2 * kMargin - 2);
        QScrollBar* side = horizontalScrollBar();
        if (x < side->value()) side->setValue(std::max(0, x - width / 3));
        else if (x > side->value() + width) side->setValue(x - width + width / 3);
    } else {
        updateScrollBars();
    }
}

void TMemo::restartBlink()
{
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus()) blink_.start(flash / 2, this);
    else blink_.stop();
}

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(caretRect().adjusted(-2, 0, 2, 0));
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// ---- editing -------------------------------------------------------------------

QString TMemo::selectedText() const
{
    const std::string s = text_.text(anchor_, caret_);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void TMemo::selectAll()
{
    syncWidget();
    anchor_ = Pos{};
    caret_ = text_.end();
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
    setPrimarySelection();
}

void TMemo::replace(Pos from, Pos to, const std::string& utf8, bool mergeTyping)
{
    syncWidget();
    from = text_.clamp(from);
    to = text_.clamp(to);
    if (to < from) std::swap(from, to);
    const std::int64_t utf16At = QAccessible::isActive() ? utf16Offset(from) : 0;
    auto edit = std::make_unique<Edit>();
    edit->at = from;
    edit->removedEnd = to;
    edit->removed = text_.text(from, to);
    text_.erase(from, to);
    edit->insertedEnd = text_.insert(from, utf8);
    edit->inserted = text_.text(from, edit->insertedEnd);
    if (edit->removed.empty() && edit->inserted.empty()) return;
    edit->typing = mergeTyping && edit->removed.empty() && edit->inserted.find('\r') == std::string::npos;

    dropLayouts(from.piece);
    const Pos end = edit->insertedEnd;
    for (std::int64_t p = from.piece; p <= end.piece; ++p) {
        if (text_.piece(p).size() > longestBytes_) {
            longestBytes_ = text_.piece(p).size();
            longestPiece_ = p;
        }
    }
    if (longestPiece_ >= text_.pieceCount()) longestPiece_ = -1;
    const std::string removed = edit->removed, inserted = edit->inserted;
    Edit* last = undo_.empty() ? nullptr : undo_.back().get();
    if (edit->typing && lastEditTyping_ && last && last->typing && last->insertedEnd == from) {
        last->inserted += edit->inserted;
        last->insertedEnd = end;
        last->removedEnd = last->at;
    } else {
        undo_.push_back(std::move(edit));
    }
    redo_.clear();
    caret_ = anchor_ = end;
    wantedX_ = -1;
    userEdited(removed, inserted, utf16At);
    lastEditTyping_ = mergeTyping;
}

void TMemo::userEdited(const std::string& removed, const std::string& inserted, std::int64_t utf16At)
{
    if (QAccessible::isActive()) {
        const auto at = static_cast<int>(std::min<std::int64_t>(utf16At, INT_MAX));
        if (!removed.empty()) {
            QAccessibleTextRemoveEvent event(this, at, QString::fromUtf8(removed.data(), static_cast<qsizetype>(removed.size())));
            QAccessible::updateAccessibility(&event);
        }
        if (!inserted.empty()) {
            QAccessibleTextInsertEvent event(this, at, QString::fromUtf8(inserted.data(), static_cast<qsizetype>(inserted.size())));
            QAccessible::updateAccessibility(&event);
        }
    }
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    emit textEdited();
    emit caretMoved();
}

void TMemo::insertText(const QString& text)
{
    const bool typing = text.size() <= 2;
    replace(anchor_, caret_, toUtf8(text), typing);
}

void TMemo::deleteSelection()
{
    if (hasSelection()) replace(anchor_, caret_, std::string(), false);
}

void TMemo::apply(const Edit& edit, bool forward)
{
    const Pos from = edit.at;
    const std::int64_t utf16At = QAccessible::isActive() ? utf16Offset(from) : 0;
    if (forward) {
        text_.erase(from, edit.removedEnd);
        text_.insert(from, edit.inserted);
    } else {
        text_.erase(from, edit.insertedEnd);
        text_.insert(from, edit.removed);
    }
    dropLayouts(std::min(from.piece, text_.pieceCount()));
    if (longestPiece_ >= text_.pieceCount()) longestPiece_ = -1;
    caret_ = anchor_ = forward ? edit.insertedEnd : edit.removedEnd;
    wantedX_ = -1;
    lastEditTyping_ = false;
    userEdited(forward ? edit.removed : edit.inserted, forward ? edit.inserted : edit.removed, utf16At);
}

void TMemo::undo()
{
    if (undo_.empty()) return;
    syncWidget();
    std::unique_ptr<Edit> edit = std::move(undo_.back());
    undo_.pop_back();
    apply(*edit, false);
    redo_.push_back(std::move(edit));
}

void TMemo::redo()
{
    if (redo_.empty()) return;
    syncWidget();
    std::unique_ptr<Edit> edit = std::move(redo_.back());
    redo_.pop_back();
    apply(*edit, true);
    undo_.push_back(std::move(edit));
}

void TMemo::copy() const
{
    if (!hasSelection()) return;
    // Other programs here expect line feeds on the clipboard.
    QString s = selectedText();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(s);
}

void TMemo::cut()
{
    if (!hasSelection()) return;
    copy();
    deleteSelection();
}

void TMemo::paste()
{
    const QString s = QGuiApplication::clipboard()->text();
    if (!s.isEmpty()) replace(anchor_, caret_, toUtf8(s), false);
}

void TMemo::setPrimarySelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !hasSelection()) return;
    if (text_.offsetOf(std::max(caret_, anchor_)) - text_.offsetOf(std::min(caret_, anchor_)) > kPrimarySelectionLimit)
        return;
    QString s = selectedText();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    clipboard->setText(s, QClipboard::Selection);
}

// ---- UTF-16 offsets, for a screen reader ----------------------------------------

std::int64_t TMemo::utf16Offset(Pos at) const
{
    return utf16OffsetIn(text_, at);
}

TMemo::Pos TMemo::positionAtUtf16(std::int64_t offset) const
{
    return positionAtUtf16In(text_, offset);
}

std::int64_t TMemo::utf16Length() const
{
    return utf16LengthOf(text_);
}

// ---- input ----------------------------------------------------------------------

bool TMemo::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the pane, not to shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (printable || key == QKeySequence::Copy || key == QKeySequence::Paste || key == QKeySequence::Cut ||
            key == QKeySequence::Undo || key == QKeySequence::Redo || key == QKeySequence::SelectAll ||
            key == QKeySequence::Delete || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home ||
            key->key() == Qt::Key_End || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
            key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // Tab and Backtab move the focus; they never insert a tab.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    syncWidget();
    const int page = std::max(1, viewport()->height() / rowHeight() - 1);
    const Pos selFrom = std::min(caret_, anchor_), selTo = std::max(caret_, anchor_);
    using K = QKeySequence;
    auto go = [&](Pos to, bool select) { setCaret(to, select); };

    if (event == K::MoveToNextChar) go(hasSelection() ? selTo : nextCursor(caret_, false), false);
    else if (event == K::MoveToPreviousChar) go(hasSelection() ? selFrom : previousCursor(caret_, false), false);
    else if (event == K::SelectNextChar) go(nextCursor(caret_, false), true);
    else if (event == K::SelectPreviousChar) go(previousCursor(caret_, false), true);
    else if (event == K::MoveToNextWord) go(nextCursor(caret_, true), false);
    else if (event == K::MoveToPreviousWord) go(previousCursor(caret_, true), false);
    else if (event == K::SelectNextWord) go(nextCursor(caret_, true), true);
    else if (event == K::SelectPreviousWord) go(previousCursor(caret_, true), true);
    else if (event == K::MoveToStartOfLine || event == K::MoveToStartOfBlock) go(rowStart(caret_), false);
    else if (event == K::MoveToEndOfLine || event == K::MoveToEndOfBlock) go(rowEnd(caret_), false);
    else if (event == K::SelectStartOfLine || event == K::SelectStartOfBlock) go(rowStart(caret_), true);
    else if (event == K::SelectEndOfLine || event == K::SelectEndOfBlock) go(rowEnd(caret_), true);
    else if (event == K::MoveToStartOfDocument) go(Pos{}, false);
    else if (event == K::MoveToEndOfDocument) go(text_.end(), false);
    else if (event == K::SelectStartOfDocument) go(Pos{}, true);
    else if (event == K::SelectEndOfDocument) go(text_.end(), true);
    else if (event == K::MoveToNextLine) moveCaretVertically(1, false);
    else if (event == K::MoveToPreviousLine) moveCaretVertically(-1, false);
    else if (event == K::SelectNextLine) moveCaretVertically(1, true);
    else if (event == K::SelectPreviousLine) moveCaretVertically(-1, true);
    else if (event == K::MoveToNextPage) movePage(page, false);
    else if (event == K::MoveToPreviousPage) movePage(-page, false);
    else if (event == K::SelectNextPage) movePage(page, true);
    else if (event == K::SelectPreviousPage) movePage(-page, true);
    else if (event == K::SelectAll) selectAll();
    else if (event == K::Copy) copy();
    else if (event == K::Cut) cut();
    else if (event == K::Paste) paste();
    else if (event == K::Undo) undo();
    else if (event == K::Redo) redo();
    else if (event == K::DeleteStartOfWord) {
        if (hasSelection()) deleteSelection();
        else replace(previousCursor(caret_, true), caret_, std::string(), false);
    } else if (event == K::DeleteEndOfWord) {
        if (hasSelection()) deleteSelection();
        else replace(caret_, nextCursor(caret_, true), std::string(), false);
    } else if (event == K::Delete) {
        if (hasSelection()) deleteSelection();
        else replace(caret_, nextCursor(caret_, false), std::string(), false);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelection()) {
            deleteSelection();
        } else {
            // Back over one character, not over a whole cluster.
            const Pos from = text_.before(caret_);
            replace(from, caret_, std::string(), false);
        }
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        replace(anchor_, caret_, "\r\n", false);
    } else {
        const QString typed = event->text();
        const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return c.isPrint() || c.isSurrogate();
        });
        if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            insertText(typed);
        } else {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
    }
    event->accept();
}

bool TMemo::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        setCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
        selecting_ = true;
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        setCaret(positionAt(event->position().toPoint()));
        const QString s = QGuiApplication::clipboard()->text(QClipboard::Selection);
        if (!s.isEmpty()) replace(caret_, caret_, toUtf8(s), false);
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls a row at a time.
    if (point.y() < 0 && (topPiece_ > 0 || topRow_ > 0)) {
        if (topRow_ > 0) --topRow_;
        else --topPiece_;
        updateScrollBars();
    } else if (point.y() >= viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    point.setY(std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
    caret_ = text_.clamp(positionAt(point));
    wantedX_ = -1;
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
    event->accept();
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        setPrimarySelection();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer.
    const Pos at = positionAt(event->position().toPoint());
    const QString shown = shownText(at.piece);
    const int index = utf16InPiece(at.piece, at.byte);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown);
    words.setPosition(index);
    int start = index, end = index;
    if (!words.isAtBoundary() || (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        if (!words.isAtBoundary()) start = static_cast<int>(words.toPreviousBoundary());
        words.setPosition(index);
        end = static_cast<int>(words.toNextBoundary());
    } else if (index > 0) {
        end = index;
        start = static_cast<int>(words.toPreviousBoundary());
    }
    if (start < 0) start = 0;
    if (end < 0) end = static_cast<int>(shown.size());
    anchor_ = {at.piece, byteInPiece(at.piece, start)};
    caret_ = {at.piece, byteInPiece(at.piece, end)};
    selecting_ = false;
    ensureCaretVisible();
    viewport()->update();
    emit caretMoved();
    setPrimarySelection();
    event->accept();
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) insertText(event->commitString());
    preedit_ = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return utf16InPiece(caret_.piece, caret_.byte);
    case Qt::ImAnchorPosition:
        return anchor_.piece == caret_.piece ? utf16InPiece(anchor_.piece, anchor_.byte)
                                             : utf16InPiece(caret_.piece, caret_.byte);
    case Qt::ImSurroundingText:
        return shownText(caret_.piece);
    case Qt::ImCurrentSelection:
        return anchor_.piece == caret_.piece ? selectedText() : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    auto add = [&](const QString& text, const QKeySequence& keys, bool enabled, auto slot) {
        QAction* action = menu.addAction(text, this, slot);
        action->setShortcut(keys);
        action->setEnabled(enabled);
    };
    const bool any = hasSelection();
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, any, [this] { cut(); });
    add(tr("&Copy"), QKeySequence::Copy, any, [this] { copy(); });
    add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add(tr("Delete"), QKeySequence::Delete, any, [this] { deleteSelection(); });
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !text_.empty(), [this] { selectAll(); });
    menu.exec(event->globalPos());
}

} // namespace velmoor
