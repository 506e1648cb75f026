// The accessible text of a pane (see memo_accessible.h). Offsets the
// accessibility layer hands in may fall inside a character of two UTF-16
// units or between the CR and the LF of a line break; the pane's places
// cannot, so a range is widened to the places around it and the answer cut
// back to the exact units asked for.
#include "memo_accessible.h"

#include "velmoor/widgets/memo.h"
#include "velmoor/pane/utf16.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>

namespace velmoor {

namespace {

using Pos = TMemo::Pos;

// The accessibility layer counts in int; a text longer than that is read up
// to its reach.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// A piece with a letter or digit of ASCII certainly holds a word's start and
// end; one without may hold none.
bool hasWordCharacter(std::string_view piece)
{
    return std::any_of(piece.begin(), piece.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// A short stretch of the text seen as a whole text, so the accessibility
// layer's own rules for characters, words, sentences and lines answer on it
// exactly as they would on the whole text.
class TextStretch final : public QAccessibleTextInterface {
public:
    explicit TextStretch(QString text) : text_(std::move(text)) {}

    QString text(int startOffset, int endOffset) const override
    {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return toInt(text_.size()); }

    // The layer's own walk for the word or sentence at an offset never ends
    // when it reaches either end of the text (at the text's end, or at its
    // start where nothing begins or ends there): this is the same walk,
    // stopping at the ends. It answers as the layer's does everywhere else.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        if (type != QAccessible::WordBoundary && type != QAccessible::SentenceBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        const int size = characterCount();
        if (offset == -1) offset = size;
        *startOffset = *endOffset = -1;
        if (size == 0 || offset < 0 || offset > size) return {};
        QTextBoundaryFinder finder(
            type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text_);
        finder.setPosition(offset);
        const auto item = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        while (finder.position() > 0 && !(finder.boundaryReasons() & item)) finder.toPreviousBoundary();
        *startOffset = static_cast<int>(finder.position());
        *endOffset = size;
        if (*startOffset < size) {
            while (finder.toNextBoundary() < size && !(finder.boundaryReasons() & item)) {
            }
            *endOffset = static_cast<int>(finder.position());
        }
        return text_.mid(*startOffset, *endOffset - *startOffset);
    }

    // Not asked by the boundary rules.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return {};
    }

private:
    QString text_;
};

class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(TMemo* memo) : QAccessibleWidget(memo, QAccessible::EditableText)
    {
        // Only a pane someone has looked at through the accessibility layer
        // carries this connection, and it does nothing while no one listens.
        caretWatch_ = QObject::connect(memo, &TMemo::caretMoved, memo, [this] { caretMoved(); });
    }
    ~MemoAccessible() override { QObject::disconnect(caretWatch_); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) return memo()->text();
        return QAccessibleWidget::text(kind);
    }

    // ---- reading ----

    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset < 0) endOffset = INT_MAX; // to the end, as the bus asks for all of it
        startOffset = std::max(startOffset, 0);
        if (endOffset <= startOffset) return {};
        std::int64_t from = 0, to = 0;
        Utf16Walk walk(memo()->content());
        const Pos first = walk.floor(startOffset, &from);
        const Pos last = walk.ceil(endOffset, &to);
        if (to <= startOffset) return {};
        return QString::fromUtf8(memo()->content().text(first, last)).mid(startOffset - from, endOffset - startOffset);
    }

    int characterCount() const override { return toInt(utf16LengthOf(memo()->content())); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        return onStretch(offset, type, startOffset, endOffset,
                         [&](const TextStretch& s, int at) { return s.textBeforeOffset(at, type, startOffset, endOffset); });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        return onStretch(offset, type, startOffset, endOffset,
                         [&](const TextStretch& s, int at) { return s.textAtOffset(at, type, startOffset, endOffset); });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        return onStretch(offset, type, startOffset, endOffset,
                         [&](const TextStretch& s, int at) { return s.textAfterOffset(at, type, startOffset, endOffset); });
    }

    // No character carries attributes of its own: each line (with its line
    // break) is reported as one run without any.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset < 0) return {};
        const PaneText& text = memo()->content();
        Utf16Walk walk(text);
        std::int64_t at = 0;
        const Pos place = walk.floor(offset, &at);
        const bool last = place.piece + 1 == text.pieceCount();
        const std::string_view piece = text.piece(place.piece);
        const std::int64_t end = walk.pieceStart() + utf16UnitsIn(piece) + (last ? 0 : 2);
        if (offset > end) return {};
        *startOffset = toInt(walk.pieceStart());
        *endOffset = toInt(end);
        return {};
    }

    // ---- caret and selection ----

    int cursorPosition() const override { return toInt(utf16OffsetIn(memo()->content(), memo()->caret())); }
    void setCursorPosition(int position) override { memo()->setCaret(placeAt(position)); }

    // One selection at most, from the anchor to the caret.
    int selectionCount() const override { return memo()->hasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const TMemo* m = memo();
        if (selectionIndex != 0 || !m->hasSelection()) return;
        const Pos caret = m->caret(), anchor = m->anchor();
        *startOffset = toInt(utf16OffsetIn(m->content(), std::min(caret, anchor)));
        *endOffset = toInt(utf16OffsetIn(m->content(), std::max(caret, anchor)));
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0 && memo()->hasSelection()) memo()->setCaret(memo()->caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0) return;
        TMemo* m = memo();
        const OneNotice notice(*this);
        m->setCaret(placeAt(startOffset));
        m->setCaret(placeAt(endOffset), true);
    }

    // ---- geometry, in screen coordinates ----

    QRect characterRect(int offset) const override
    {
        const TMemo* m = memo();
        if (offset < 0) return {};
        std::int64_t at = 0;
        const Pos place = Utf16Walk(m->content()).floor(offset, &at);
        if (at < offset && place == m->content().end()) return {}; // past the text
        const QRect r = m->characterRect(place);
        if (r.isEmpty()) return {};
        return r.translated(m->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    // The character under the point; off every character but inside the
    // pane, the place nearest to it; outside the pane, none.
    int offsetAtPoint(const QPoint& point) const override
    {
        const TMemo* m = memo();
        const QPoint p = m->viewport()->mapFromGlobal(point);
        if (!m->viewport()->rect().contains(p)) return -1;
        Pos at = m->positionAt(p);
        // A point on a character's right half lies nearer the place after it.
        const Pos before = m->content().before(at);
        if (before.piece == at.piece && before != at && !m->characterRect(at).contains(p) &&
            m->characterRect(before).contains(p))
            at = before;
        return toInt(utf16OffsetIn(m->content(), at));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        TMemo* m = memo();
        Utf16Walk walk(m->content());
        std::int64_t at = 0;
        const Pos first = walk.floor(startIndex, &at);
        const Pos last = walk.ceil(std::max(endIndex, startIndex), &at);
        const QRect view = m->viewport()->rect();
        auto shown = [&](Pos at) {
            const QRect r = m->characterRect(at);
            return !r.isEmpty() && view.contains(r);
        };
        if (shown(first) && shown(last)) return;
        // Its first line to the top, then its start into view sideways.
        if (m->characterRect(first).isEmpty() || !shown(first)) m->scrollToLine(first.piece);
        QRect r = m->characterRect(first);
        if (!r.isEmpty() && (r.left() < view.left() || r.right() > view.right())) {
            QScrollBar* bar = m->horizontalScrollBar();
            bar->setValue(bar->value() + r.left() - view.left());
            r = m->characterRect(first);
        }
        // A start further down a wrapped line than the view reaches (the
        // view scrolls by whole lines): the caret goes there, as it would
        // for the user's find.
        if (!shown(first)) m->setCaret(first);
    }

    // ---- editing ----

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }

    // The edit goes through the pane's own editing, so it can be undone and
    // is heard as the user's; the caret and the selection stay where they
    // were in the text, moved by the edit as a second cursor would be.
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        TMemo* m = memo();
        if (endOffset < startOffset) std::swap(startOffset, endOffset);
        startOffset = std::max(startOffset, 0);
        endOffset = std::max(endOffset, 0);
        if (startOffset == endOffset && text.isEmpty()) return;
        // An insertion inside a line break or a character goes before it; a
        // range takes in every character it touches.
        std::int64_t from = 0, to = 0;
        Utf16Walk walk(m->content());
        const Pos first = walk.floor(startOffset, &from);
        Pos last = first;
        to = from;
        if (endOffset != startOffset) last = walk.ceil(endOffset, &to);
        if (first == last && text.isEmpty()) return;
        const std::int64_t caret = utf16OffsetIn(m->content(), m->caret());
        const std::int64_t anchor = utf16OffsetIn(m->content(), m->anchor());

        const OneNotice notice(*this);
        m->setCaret(first);
        m->setCaret(last, true);
        if (text.isEmpty())
            m->deleteSelection();
        else
            m->insertText(text);
        const std::int64_t added = utf16OffsetIn(m->content(), m->caret()) - from;

        auto follow = [&](std::int64_t x) {
            if (x >= to) return x - (to - from) + added;
            return x < from ? x : from + added;
        };
        m->setCaret(placeAt(follow(anchor)));
        m->setCaret(placeAt(follow(caret)), true);
    }

private:
    TMemo* memo() const { return static_cast<TMemo*>(widget()); }
    // The place at an offset; inside a character or a line break, the place
    // before it.
    Pos placeAt(std::int64_t offset) const
    {
        std::int64_t at = 0;
        return Utf16Walk(memo()->content()).floor(offset, &at);
    }

    // Answers a question about the text around an offset on the stretch of
    // lines that decides it: the offset's line and its neighbours, and for
    // words as many lines further as hold no word (no rule of the layer's
    // reaches across a line break, and a word search stops at the nearest
    // words). Without a boundary the stretch is the whole text.
    template <typename Ask>
    QString onStretch(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset, Ask ask) const
    {
        const TMemo* m = memo();
        const PaneText& text = m->content();
        const std::int64_t lastPiece = text.pieceCount() - 1;
        std::int64_t piece = 0, pieceStart = 0, lo = 0, hi = lastPiece;
        if (type != QAccessible::NoBoundary) {
            // -1 stands for the end of the text.
            Utf16Walk walk(text);
            std::int64_t at = 0;
            piece = walk.floor(offset == -1 ? INT64_MAX : offset, &at).piece;
            pieceStart = walk.pieceStart();
            lo = std::max<std::int64_t>(piece - 1, 0);
            hi = std::min(piece + 1, lastPiece);
            if (type == QAccessible::WordBoundary) {
                while (lo > 0 && !hasWordCharacter(text.piece(lo))) --lo;
                while (hi < lastPiece && !hasWordCharacter(text.piece(hi))) ++hi;
            }
        }
        const std::string before = text.text({lo, 0}, {piece, 0});
        const std::string from = text.text({piece, 0}, hi < lastPiece ? Pos{hi + 1, 0} : text.end());
        QString stretched = QString::fromUtf8(before);
        const std::int64_t base = pieceStart - stretched.size();
        stretched += QString::fromUtf8(from);
        const TextStretch stretch(std::move(stretched));
        const QString found = ask(stretch, offset < 0 ? offset : toInt(offset - base));
        if (*startOffset >= 0) *startOffset = toInt(*startOffset + base);
        if (*endOffset >= 0) *endOffset = toInt(*endOffset + base);
        return found;
    }

    // While it lives, the caret's steps are not told one by one: where it
    // ends up is, once.
    class OneNotice {
    public:
        explicit OneNotice(MemoAccessible& owner) : owner_(owner), outer_(owner.quiet_) { owner_.quiet_ = true; }
        ~OneNotice()
        {
            owner_.quiet_ = outer_;
            if (!outer_) owner_.caretMoved();
        }
        OneNotice(const OneNotice&) = delete;
        OneNotice& operator=(const OneNotice&) = delete;

    private:
        MemoAccessible& owner_;
        bool outer_;
    };

    // Tells a listening screen reader where the caret and the selection
    // went.
    void caretMoved()
    {
        if (quiet_) return;
        if (!QAccessible::isActive()) {
            known_ = false;
            return;
        }
        TMemo* m = memo();
        const int caret = cursorPosition();
        int first = caret, last = caret;
        if (m->hasSelection()) selection(0, &first, &last);
        const bool hadSelection = known_ && selFirst_ != selLast_;
        if (!known_ || caret != caret_) {
            QAccessibleTextCursorEvent event(m, caret);
            QAccessible::updateAccessibility(&event);
        }
        if ((hadSelection || first != last) && (!known_ || first != selFirst_ || last != selLast_)) {
            QAccessibleTextSelectionEvent event(m, first, last);
            QAccessible::updateAccessibility(&event);
        }
        known_ = true;
        caret_ = caret;
        selFirst_ = first;
        selLast_ = last;
    }

    QMetaObject::Connection caretWatch_;
    bool quiet_ = false;
    bool known_ = false; // what the screen reader last heard of the caret
    int caret_ = 0;
    int selFirst_ = 0;
    int selLast_ = 0;
};

QAccessibleInterface* memoFactory(const QString& key, QObject* object)
{
    if (key != QLatin1String(TMemo::staticMetaObject.className())) return nullptr;
    if (auto* memo = qobject_cast<TMemo*>(object)) return new MemoAccessible(memo);
    return nullptr;
}

} // namespace

void installMemoAccessibility(TMemo* pane)
{
    static const bool installed = (QAccessible::installFactory(memoFactory), true);
    (void)installed;
    // A pane looked at through the accessibility layer tells of its caret;
    // with a screen reader listening, that is every pane from its start.
    if (pane && QAccessible::isActive()) QAccessible::queryAccessibleInterface(pane);
}

} // namespace velmoor
