// The text pane's Qt view: a TextPane shown through a scroll area that lays
// out only the lines in view (a long one only in part, piece_layout.h), on rows of one fixed
// height. The model changes its text at once and has the view catch up on
// the next pass of the event loop (or when a batch closes), so a run of a
// million appends costs the appends and one update of the view.
#include "velmoor/widgets/memo.h"

#include "memo_accessible.h"
#include "piece_layout.h"

#include "velmoor/pane/key_map.h"
#include "velmoor/pane/row_map.h"
#include "velmoor/pane/text_rules.h"
#include "velmoor/pane/utf16.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QPointer>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmoor {

namespace {

constexpr int kMargin = 2; // between the frame and the text, left and right
constexpr std::size_t kCachedLayouts = 256;
constexpr std::size_t kSmallText = 64 * 1024;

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

// At most the first kNoticeBytes of a text (cut at a character), as the
// accessible text spells it, so that no notice to a screen reader grows with
// the text.
QString noticeOf(std::string_view utf8)
{
    return accessibleNoticeText(utf8, TMemo::kNoticeBytes);
}

// Whether a key's text is text to insert: format characters (joiners,
// direction marks) always, whatever is held to type them; otherwise nothing
// with Ctrl, Alt or Meta held, and printable and private-use characters and
// characters beyond the first plane.
bool isTypedText(const QKeyEvent* key)
{
    const QString text = key->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A Qt key as the key table knows it.
PaneKey paneKeyOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return PaneKey::Left;
    case Qt::Key_Right:
        return PaneKey::Right;
    case Qt::Key_Up:
        return PaneKey::Up;
    case Qt::Key_Down:
        return PaneKey::Down;
    case Qt::Key_Home:
        return PaneKey::Home;
    case Qt::Key_End:
        return PaneKey::End;
    case Qt::Key_PageUp:
        return PaneKey::PageUp;
    case Qt::Key_PageDown:
        return PaneKey::PageDown;
    case Qt::Key_Backspace:
        return PaneKey::Backspace;
    case Qt::Key_Delete:
        return PaneKey::Delete;
    case Qt::Key_Insert:
        return PaneKey::Insert;
    case Qt::Key_Return:
        return PaneKey::Return;
    case Qt::Key_Enter:
        return PaneKey::Enter;
    case Qt::Key_F14:
        return PaneKey::F14;
    case Qt::Key_F16:
        return PaneKey::F16;
    case Qt::Key_F18:
        return PaneKey::F18;
    case Qt::Key_F20:
        return PaneKey::F20;
    default:
        return key >= Qt::Key_A && key <= Qt::Key_Z ? paneKeyOfLetter(static_cast<char32_t>(key)) : PaneKey::Other;
    }
}

// The command of a key press by the key table's Linux rows; a keypad key is
// its main-keyboard twin.
std::optional<PaneCommand> commandOf(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers held = key->modifiers();
    unsigned modifiers = 0;
    if (held & Qt::ShiftModifier) modifiers |= kPaneShift;
    if (held & Qt::ControlModifier) modifiers |= kPaneCtrl;
    if (held & Qt::AltModifier) modifiers |= kPaneAlt;
    if (held & Qt::MetaModifier) modifiers |= kPaneMeta;
    return paneCommandOf(PaneSystem::Linux, paneKeyOf(key->key()), modifiers);
}

// The shortcut a context menu item shows, as the system's editor shows it.
std::optional<QKeySequence::StandardKey> shortcutOf(PaneCommand command)
{
    switch (command) {
    case PaneCommand::Undo:
        return QKeySequence::Undo;
    case PaneCommand::Redo:
        return QKeySequence::Redo;
    case PaneCommand::Cut:
        return QKeySequence::Cut;
    case PaneCommand::Copy:
        return QKeySequence::Copy;
    case PaneCommand::Paste:
        return QKeySequence::Paste;
    case PaneCommand::SelectAll:
        return QKeySequence::SelectAll;
    default:
        return std::nullopt;
    }
}

} // namespace

// The X selection a pane offers: its text is made when a program asks for
// it, from the pane's text, so a selection of any size costs nothing until
// then. Before the pane's text changes the pane has it take the text as it
// stands (keep()), so that it goes on giving the last selected text.
class TMemo::PrimaryText final : public QMimeData {
public:
    PrimaryText(const TMemo& pane, Pos from, Pos to) : pane_(&pane), from_(from), to_(to) {}

    void keep()
    {
        if (!pane_) return;
        kept_ = build();
        pane_ = nullptr;
    }
    bool hasFormat(const QString& type) const override { return type == QLatin1String("text/plain"); }
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString& type, QMetaType as) const override
    {
        if (type != QLatin1String("text/plain")) return {};
        const QString text = pane_ ? build() : kept_;
        if (as.id() == QMetaType::QByteArray) return text.toUtf8();
        return text;
    }

private:
    QString build() const
    {
        // Other programs here expect line feeds.
        std::string s;
        pane_->content().appendText(from_, to_, s, "\n");
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }

    const TMemo* pane_;
    Pos from_, to_;
    QString kept_;
};

// One line laid out at the pane's width.
struct TMemo::CachedLayout {
    PieceLayout layout;
};

TMemo::TMemo(QWidget* parent) : QAbstractScrollArea(parent), TextPane(static_cast<PaneView&>(*this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    installMemoAccessibility(this);
}

TMemo::~TMemo()
{
    // The X selection outlives the pane with the text it gave.
    keepPrimaryText();
}

// ---- what the model tells ----------------------------------------------------

void TMemo::onWordWrapChanged()
{
    // A wrapping pane never needs the sideways scroll bar.
    setHorizontalScrollBarPolicy(wordWrap() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    topRow_ = 0;
    dropLayouts();
    updateScrollBars();
    viewport()->update();
}

QString TMemo::text() const
{
    const std::string all = content().text();
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size()));
}

QByteArray TMemo::widgetBytes() const
{
    const std::string all = content().text();
    return QByteArray(all.data(), static_cast<qsizetype>(all.size()));
}

void TMemo::setText(const QString& text)
{
    // The design's text, one line per line of the given text.
    setDesignText(toUtf8(text));
}

void TMemo::onTextReplaced()
{
    topPiece_ = 0;
    topRow_ = 0;
    widest_ = 0;
    dropLayouts();
}

void TMemo::keepPrimaryText() const
{
    if (primary_) primary_->keep();
    primary_ = nullptr;
}

void TMemo::onEditing()
{
    keepPrimaryText();
}

void TMemo::onProgramChanging()
{
    keepPrimaryText();
    // A listening screen reader learns of the program's changes once, at
    // the hand-over, and needs the text it knew: at most the start of it,
    // so that no notice grows with the text. Nothing is read when none
    // listens.
    if (!announceDue_ && QAccessible::isActive()) announcedText_ = noticeText();
    announceDue_ = true;
}

void TMemo::onCatchUpLater()
{
    QTimer::singleShot(0, this, [this] { catchUp(); });
}

void TMemo::onCatchUp(bool backToTop)
{
    // Appends fill what was the last, empty line: its layout goes.
    dropLayouts(std::max<std::int64_t>(0, caughtUpPieces_ - 1));
    caughtUpPieces_ = content().pieceCount();
    if (backToTop) {
        // New text shows from its start.
        topPiece_ = 0;
        topRow_ = 0;
        const QSignalBlocker blocker(horizontalScrollBar());
        horizontalScrollBar()->setValue(0);
    }
    const std::int64_t longest = longestPiece();
    if (!wordWrap() && longest >= 0 && longest < content().pieceCount())
        widest_ = std::max(widest_, layoutOf(longest)->naturalWidth());
    updateScrollBars();
    viewport()->update();
    announce();
}

QString TMemo::noticeText() const
{
    return accessibleNoticeStart(content(), kNoticeBytes);
}

void TMemo::announce()
{
    if (!announceDue_) return;
    announceDue_ = false;
    QString before = std::move(announcedText_);
    announcedText_ = QString();
    if (!QAccessible::isActive()) return;
    QAccessibleTextUpdateEvent event(this, 0, before, noticeText());
    QAccessible::updateAccessibility(&event);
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

PieceLayout* TMemo::layoutOf(std::int64_t piece) const
{
    for (const auto& cached : layouts_)
        if (cached->layout.piece() == piece) return &cached->layout;
    if (layouts_.size() >= kCachedLayouts) layouts_.erase(layouts_.begin(), layouts_.begin() + kCachedLayouts / 4);
    layouts_.push_back(std::unique_ptr<CachedLayout>(
        new CachedLayout{PieceLayout(content(), piece, font(), wordWrap(), textWidth(), rowHeight())}));
    PieceLayout& layout = layouts_.back()->layout;
    if (wordWrap()) noteRows(piece, layout.rowCount());
    return &layout;
}

void TMemo::dropLayouts(std::int64_t fromPiece) const
{
    std::erase_if(layouts_, [fromPiece](const auto& cached) { return cached->layout.piece() >= fromPiece; });
    // Lines from there on may have moved or changed: their rows are learnt anew.
    rows_.forgetFrom(fromPiece);
}

int TMemo::rowsOfLine(std::int64_t piece) const
{
    if (piece < 0 || piece >= content().pieceCount()) return 0;
    if (!wordWrap()) return 1;
    PieceLayout* layout = layoutOf(piece);
    const int rows = layout->rowCount();
    // A long line's rows follow its segments as they are laid out.
    if (layout->inSegments()) noteRows(piece, rows);
    return rows;
}

int TMemo::pieceHeight(std::int64_t piece) const
{
    return rowsOfLine(piece) * rowHeight();
}

int TMemo::horizontalOffset() const
{
    return wordWrap() ? 0 : horizontalScrollBar()->value();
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

// The vertical scroll bar counts rows as velmoor/pane/row_map.h says.
std::int64_t TMemo::rowValue(std::int64_t piece, int row) const
{
    return rows_.valueOf(piece, row);
}

std::pair<std::int64_t, int> TMemo::placeOfRowValue(std::int64_t value) const
{
    return rows_.placeOf(value, content().pieceCount());
}

void TMemo::noteRows(std::int64_t piece, int rows) const
{
    if (!rows_.note(piece, rows)) return;
    // The range follows on the next pass of the event loop, not in the
    // middle of a paint.
    if (!rangeQueued_) {
        rangeQueued_ = true;
        auto* self = const_cast<TMemo*>(this);
        QTimer::singleShot(0, self, [self] {
            self->rangeQueued_ = false;
            self->updateScrollBars();
        });
    }
}

void TMemo::updateScrollBars()
{
    const int rh = rowHeight();
    const int visibleRows = std::max(1, viewport()->height() / rh);
    // Scrolled to the end, the view's top is a page of rows above the text's
    // last row.
    std::int64_t lastPiece = content().pieceCount() - 1;
    int lastRow = rowsOfLine(lastPiece) - 1;
    stepRows(lastPiece, lastRow, -(visibleRows - 1));
    const std::int64_t last = rowValue(lastPiece, lastRow);
    topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
    {
        // The scroll area must hear of the range (it shows and hides the bar),
        // but the view's top stays where it is.
        QScrollBar* bar = verticalScrollBar();
        const bool wasSetting = settingBars_;
        settingBars_ = true;
        bar->setRange(0, static_cast<int>(std::min<std::int64_t>(last, INT_MAX)));
        bar->setPageStep(visibleRows);
        bar->setSingleStep(1);
        bar->setValue(static_cast<int>(std::min<std::int64_t>(rowValue(topPiece_, topRow_), INT_MAX)));
        settingBars_ = wasSetting;
    }
    QScrollBar* side = horizontalScrollBar();
    if (wordWrap()) {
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
    topPiece_ = std::clamp<std::int64_t>(piece, 0, content().pieceCount() - 1);
    topRow_ = 0;
    updateScrollBars();
    viewport()->update();
}

void TMemo::scrollContentsBy(int, int)
{
    if (settingBars_) return;
    const std::int64_t value = verticalScrollBar()->value();
    if (value != rowValue(topPiece_, topRow_)) {
        const auto [piece, row] = placeOfRowValue(value);
        topPiece_ = piece;
        topRow_ = std::min(row, rowsOfLine(piece) - 1);
    }
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (wordWrap()) dropLayouts();
    updateScrollBars();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        dropLayouts();
        widest_ = 0;
        if (!wordWrap() && longestPiece() >= 0 && longestPiece() < content().pieceCount())
            widest_ = layoutOf(longestPiece())->naturalWidth();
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
    topPiece_ = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
    const qreal x = kMargin - horizontalOffset();
    qreal y = -static_cast<qreal>(topRow_) * rh;

    const Pos selFrom = std::min(caret(), anchor());
    const Pos selTo = std::max(caret(), anchor());
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const bool showCaret = caretShown_ && hasFocus();
    const qreal widestBefore = widest_;

    for (std::int64_t p = topPiece_; p < content().pieceCount() && y < height; ++p) {
        PieceLayout* layout = layoutOf(p);
        PieceLayout::Paint paint;
        paint.origin = QPointF(x, y);
        // Only the rows and the stretch of the line in view are drawn.
        paint.firstRow = static_cast<int>(std::max<qreal>(0, std::floor(-y / rh)));
        paint.rowLimit = static_cast<int>(std::ceil((height - y) / rh));
        paint.clipLeft = horizontalOffset() - kMargin;
        paint.clipRight = paint.clipLeft + viewport()->width();
        paint.selected = selected;
        const int rows = rowsOfLine(p);
        if (hasSelection() && p >= selFrom.piece && p <= selTo.piece) {
            paint.selFrom = p == selFrom.piece ? selFrom.byte : 0;
            paint.selTo = p == selTo.piece ? selTo.byte : layout->size();
            if (p < selTo.piece && rows - 1 < paint.rowLimit) {
                // The selected line break: a strip after the line's last row.
                painter.fillRect(QRectF(x + layout->endX(), y + static_cast<qreal>(rows - 1) * rh,
                                        fontMetrics().averageCharWidth(), rh),
                                 colours.brush(QPalette::Highlight));
            }
        }
        if (showCaret && p == caret().piece) paint.caret = caret().byte;
        layout->draw(painter, paint);
        if (!wordWrap()) widest_ = std::max(widest_, layout->naturalWidth());
        y += static_cast<qreal>(rows) * rh;
    }
    // Where dragged text would land.
    if (dropCaret_) {
        const QRect r = characterRect(*dropCaret_);
        if (!r.isNull()) painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), colours.brush(QPalette::Text));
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
    std::int64_t piece = std::clamp<std::int64_t>(topPiece_, 0, content().pieceCount() - 1);
    int row = wanted;
    while (true) {
        const int rows = rowsOfLine(piece);
        if (row < rows || piece + 1 >= content().pieceCount()) {
            row = std::min(row, rows - 1);
            break;
        }
        row -= rows;
        ++piece;
    }
    const qreal x = point.x() - kMargin + horizontalOffset();
    return {piece, layoutOf(piece)->placeInRow(row, x)};
}

QRect TMemo::characterRect(Pos at) const
{
    at = content().clamp(at);
    const qreal top = pieceTop(at.piece);
    if (top > viewport()->height() || at.piece < topPiece_) return {};
    PieceLayout* layout = layoutOf(at.piece);
    // The character's own row decides, not its line's first: a long wrapped
    // line may start far above the view.
    const qreal rowTop = top + static_cast<qreal>(layout->rowOf(at.byte)) * rowHeight();
    if (rowTop + rowHeight() <= 0 || rowTop >= viewport()->height()) return {};
    const auto [x1, x2] = layout->characterSpan(at.byte, fontMetrics().averageCharWidth());
    const qreal x0 = kMargin - horizontalOffset();
    return QRectF(x0 + x1, rowTop, x2 - x1, rowHeight()).toAlignedRect();
}

QRect TMemo::caretRect() const
{
    const QRect r = characterRect(caret());
    return r.isNull() ? QRect() : QRect(r.left(), r.top(), 1, r.height());
}

bool TMemo::isRightToLeft(std::int64_t piece) const
{
    // As in the system's plain text editor, a line's first strong character
    // decides: Right goes on through a line that starts left to right and
    // back through one that starts right to left.
    return layoutOf(piece)->isRightToLeft();
}

TMemo::Pos TMemo::rowStart(Pos at) const
{
    PieceLayout* layout = layoutOf(at.piece);
    return {at.piece, layout->rowStart(layout->rowOf(at.byte))};
}

TMemo::Pos TMemo::rowEnd(Pos at) const
{
    // A wrapped row ends before the blank it was broken at, or before the
    // next row's first character.
    PieceLayout* layout = layoutOf(at.piece);
    return {at.piece, layout->rowEnd(layout->rowOf(at.byte))};
}

int TMemo::rowOf(Pos at) const
{
    return layoutOf(at.piece)->rowOf(at.byte);
}

double TMemo::xOf(Pos at) const
{
    return layoutOf(at.piece)->xOf(at.byte);
}

TMemo::Pos TMemo::placeInRow(std::int64_t piece, int row, double x) const
{
    return {piece, layoutOf(piece)->placeInRow(row, x)};
}

void TMemo::stepRows(std::int64_t& piece, int& row, int rows) const
{
    velmoor::stepRows(piece, row, rows, content().pieceCount(), [this](std::int64_t p) { return rowsOfLine(p); });
}

int TMemo::scrollRows(int rows)
{
    updateScrollBars();
    const std::int64_t before = rowValue(topPiece_, topRow_);
    stepRows(topPiece_, topRow_, rows);
    // Not beyond the top that shows the last page.
    updateScrollBars();
    const std::int64_t last = verticalScrollBar()->maximum();
    if (rowValue(topPiece_, topRow_) > last) {
        const auto [piece, row] = placeOfRowValue(last);
        topPiece_ = piece;
        topRow_ = std::min(row, rowsOfLine(piece) - 1);
        updateScrollBars();
    }
    viewport()->update();
    return static_cast<int>(rowValue(topPiece_, topRow_) - before);
}

int TMemo::pageView(bool down)
{
    ensureCaretVisible();
    // A page is the rows wholly in view.
    const int page = std::max(1, viewport()->height() / rowHeight());
    if (down) {
        // The text's last row wholly in view: the view stays.
        int rows = -topRow_;
        std::int64_t p = topPiece_;
        for (; p < content().pieceCount() && rows <= page; ++p) rows += rowsOfLine(p);
        if (p >= content().pieceCount() && rows <= page) return 0;
    } else if (topPiece_ == 0 && topRow_ == 0) {
        return 0;
    }
    return scrollRows(down ? page : -page);
}

void TMemo::ensureCaretVisible()
{
    const int rh = rowHeight();
    const int visibleRows = std::max(1, viewport()->height() / rh);
    const int row = wordWrap() ? layoutOf(caret().piece)->rowOf(caret().byte) : 0;

    if (caret().piece < topPiece_ || (caret().piece == topPiece_ && row < topRow_)) {
        topPiece_ = caret().piece;
        topRow_ = row;
    } else {
        // Rows from the view's top row to the caret's, counted up to a screenful.
        int rows = -topRow_;
        std::int64_t p = topPiece_;
        for (; p < caret().piece && rows < visibleRows; ++p) rows += rowsOfLine(p);
        if (p < caret().piece || rows + row >= visibleRows) {
            // The caret's row becomes the view's last.
            topPiece_ = caret().piece;
            topRow_ = row;
            stepRows(topPiece_, topRow_, -(visibleRows - 1));
        }
    }
    if (!wordWrap()) {
        // Counting rows may have laid out other lines and let the caret's go.
        PieceLayout* caretLayout = layoutOf(caret().piece);
        const int x = static_cast<int>(caretLayout->xOf(caret().byte));
        // The sideways range reaches the caret, whatever the estimate of a
        // long line's width before it was laid out.
        widest_ = std::max({widest_, caretLayout->naturalWidth(), static_cast<qreal>(x + 1)});
        updateScrollBars();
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
    if (event->timerId() == autoScroll_.timerId()) {
        autoScrollStep();
        return;
    }
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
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
    const std::string s = TextPane::selectedText();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void TMemo::onEdited(const PaneEdit& edit)
{
    // An edit within one line keeps what the view laid out of the rest of
    // it; one that adds or takes line breaks moves the lines after it.
    const bool withinLine = edit.at.piece == edit.insertedEnd.piece &&
                            edit.removed.find('\n') == std::string_view::npos &&
                            edit.removed.find('\r') == std::string_view::npos;
    PieceLayout* kept = nullptr;
    if (withinLine) {
        for (const auto& cached : layouts_)
            if (cached->layout.piece() == edit.at.piece) kept = &cached->layout;
    }
    if (kept) {
        kept->edited(edit.at.byte, edit.removed.size(), edit.inserted.size());
        if (wordWrap()) noteRows(edit.at.piece, kept->rowCount());
    } else {
        dropLayouts(edit.at.piece);
    }
    if (QAccessible::isActive()) {
        const auto at = static_cast<int>(std::min<std::int64_t>(accessibleOffsetOf(content(), edit.at), INT_MAX));
        if (!edit.removed.empty()) {
            QAccessibleTextRemoveEvent event(this, at, noticeOf(edit.removed));
            QAccessible::updateAccessibility(&event);
        }
        if (!edit.inserted.empty()) {
            QAccessibleTextInsertEvent event(this, at, noticeOf(edit.inserted));
            QAccessible::updateAccessibility(&event);
        }
    }
    emit textEdited();
}

void TMemo::onCaretMoved()
{
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    emit caretMoved();
    // A selection made by the keyboard is offered as the X selection too; a
    // mouse selection is offered when the button goes up.
    if (hasSelection() && !selecting_) setPrimarySelection();
}

void TMemo::insertText(const QString& text)
{
    insertText(toUtf8(text), text.size() <= 2);
}

void TMemo::copy() const
{
    if (!hasSelection()) return;
    // Other programs here expect line feeds on the clipboard; the text is
    // made with them in one pass.
    const std::string s = TextPane::selectedText("\n");
    QGuiApplication::clipboard()->setText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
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
    if (!s.isEmpty()) TextPane::insertText(toUtf8(s), false);
}

void TMemo::setPrimarySelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !hasSelection()) return;
    // Any selection, whatever its size: the text is made only when asked for.
    auto* offered = new PrimaryText(*this, selectionStart(), selectionEnd());
    clipboard->setMimeData(offered, QClipboard::Selection); // the clipboard owns it
    primary_ = offered;
}

void TMemo::pastePrimary()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return;
    const QString s = clipboard->text(QClipboard::Selection);
    if (!s.isEmpty()) TextPane::insertText(toUtf8(s), false);
}

// ---- UTF-16 offsets, for a screen reader ----------------------------------------

std::int64_t TMemo::utf16Offset(Pos at) const
{
    return utf16OffsetIn(content(), at);
}

TMemo::Pos TMemo::positionAtUtf16(std::int64_t offset) const
{
    return positionAtUtf16In(content(), offset);
}

std::int64_t TMemo::utf16Length() const
{
    return utf16LengthOf(content());
}

// ---- input ----------------------------------------------------------------------

bool TMemo::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the pane, not to shortcuts of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTypedText(key) || commandOf(key)) {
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
    // The keys of the key table's Linux rows: the system editor's X11 key
    // bindings.
    if (const std::optional<PaneCommand> command = commandOf(event)) {
        runCommand(*command);
        event->accept();
        return;
    }
    if (!isTypedText(event)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    insertText(event->text());
    event->accept();
}

void TMemo::runCommand(PaneCommand command)
{
    switch (command) {
    case PaneCommand::Cut:
        cut();
        break;
    case PaneCommand::Copy:
        copy();
        break;
    case PaneCommand::Paste:
        paste();
        break;
    case PaneCommand::PastePrimary:
        pastePrimary();
        break;
    default:
        execute(command);
        break;
    }
}

bool TMemo::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const Pos at = positionAt(point);
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (tripleClick_.isActive() && (point - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
            // A third click: the whole line, all its rows, with its line
            // break, as the system's editor takes it.
            tripleClick_.stop();
            startSelecting(SelectUnit::LineAndBreak, at);
            selecting_ = true;
        } else if (!shift && hasSelection() && at >= selectionStart() && at < selectionEnd() && point.y() >= 0 &&
                   point.y() < viewport()->height()) {
            // A press on the selection may start dragging it away.
            dragStartAt_ = point;
            mayDrag_ = true;
        } else {
            startSelecting(SelectUnit::Character);
            setCaret(at, shift);
            selecting_ = true;
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        setCaret(positionAt(point));
        pastePrimary();
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TMemo::extendSelectionTo(QPoint point)
{
    point.setY(std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
    const Pos at = content().clamp(positionAt(point));
    extendSelecting(at, selectingBy() == SelectUnit::Word ? wordAt(at) : std::pair<Pos, Pos>{at, at});
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (mayDrag_ && (event->buttons() & Qt::LeftButton)) {
        if ((point - dragStartAt_).manhattanLength() >= QApplication::startDragDistance()) {
            mayDrag_ = false;
            dragSelection();
        }
        event->accept();
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    pointer_ = point;
    // Outside the pane the view scrolls towards the pointer on a timer, so
    // holding the pointer still goes on scrolling.
    const bool outside = point.y() < 0 || point.y() >= viewport()->height();
    if (outside && !autoScroll_.isActive()) {
        autoScrollStep();
        autoScroll_.start(kAutoScrollMs, this);
    } else if (!outside) {
        autoScroll_.stop();
    }
    extendSelectionTo(point);
    event->accept();
}

void TMemo::autoScrollStep()
{
    if (pointer_.y() < 0) scrollRows(-1);
    else if (pointer_.y() >= viewport()->height()) scrollRows(1);
    extendSelectionTo(pointer_);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mayDrag_) {
        // A click on the selection that did not drag: the caret goes there.
        mayDrag_ = false;
        setCaret(positionAt(event->position().toPoint()));
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        autoScroll_.stop();
        setPrimarySelection();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

std::pair<TMemo::Pos, TMemo::Pos> TMemo::wordAt(Pos at) const
{
    // The word a double click takes in the system's plain text editor.
    at = content().clamp(at);
    const text_rules::Span word = text_rules::wordAt(content().piece(at.piece), at.byte);
    return {{at.piece, word.from}, {at.piece, word.to}};
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer; a drag from here goes on by words, and a
    // third click soon after selects the line.
    const QPoint point = event->position().toPoint();
    const auto [from, to] = wordAt(positionAt(point));
    startSelecting(SelectUnit::Word, from, to);
    mayDrag_ = false;
    selecting_ = true;
    tripleClickAt_ = point;
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    event->accept();
}

// ---- dragging and dropping text ------------------------------------------------

void TMemo::dragSelection()
{
    const std::string s = TextPane::selectedText("\n");
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Pos from = selectionStart(), to = selectionEnd();
    dragging_ = true;
    droppedHere_ = false;
    const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    dragging_ = false;
    // Moved into another pane or program: the text leaves this one. A move
    // within this pane was done by the drop itself.
    if (done == Qt::MoveAction && !droppedHere_) replace(from, to, std::string_view());
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Ctrl copies; otherwise text from a pane moves.
    const bool copying = event->modifiers() & Qt::ControlModifier;
    if (copying && (event->possibleActions() & Qt::CopyAction)) event->setDropAction(Qt::CopyAction);
    else event->acceptProposedAction();
    dropCaret_ = positionAt(event->position().toPoint());
    viewport()->update();
    event->accept();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent* event)
{
    dropCaret_.reset();
    viewport()->update();
    event->accept();
}

void TMemo::dropEvent(QDropEvent* event)
{
    dropCaret_.reset();
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const Pos at = positionAt(event->position().toPoint());
    const std::string text = toUtf8(event->mimeData()->text());
    const bool copying = (event->modifiers() & Qt::ControlModifier) && (event->possibleActions() & Qt::CopyAction);
    const Qt::DropAction action = copying ? Qt::CopyAction : event->proposedAction();
    if (dragging_ && event->source() == this) {
        // Within the pane: the dragged selection moves, or with Ctrl is copied.
        droppedHere_ = true;
        dropSelection(at, action == Qt::CopyAction);
    } else {
        replace(at, at, text);
        select(at, caret());
    }
    event->setDropAction(action);
    event->accept();
    setFocus(Qt::MouseFocusReason);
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
    // The surrounding text is the stretch of the caret's line laid out
    // around it (the whole line unless the line is very long).
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText: {
        PieceLayout* layout = layoutOf(caret().piece);
        int at = 0;
        const QString around = layout->segmentText(caret().byte, &at);
        if (query == Qt::ImSurroundingText) return around;
        if (query == Qt::ImAnchorPosition && anchor().piece == caret().piece &&
            layout->segmentStart(anchor().byte) == layout->segmentStart(caret().byte))
            layout->segmentText(anchor().byte, &at);
        return at;
    }
    case Qt::ImCurrentSelection:
        return anchor().piece == caret().piece ? selectedText() : QString();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    // The items and their enabling are the key table's; the menu only shows them.
    QMenu menu(this);
    const bool canPaste = !QGuiApplication::clipboard()->text().isEmpty();
    for (const PaneMenuItem& item : paneContextMenu(PaneSystem::Linux, *this, canPaste)) {
        if (item.separatorBefore) menu.addSeparator();
        const PaneCommand command = item.command;
        const QString label = QString::fromUtf8(item.label.data(), static_cast<qsizetype>(item.label.size()));
        QAction* action = menu.addAction(label, this, [this, command] { runCommand(command); });
        if (const auto keys = shortcutOf(command)) action->setShortcut(*keys);
        action->setEnabled(item.enabled);
    }
    menu.exec(event->globalPos());
}

} // namespace velmoor
