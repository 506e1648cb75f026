// The accessible text of a pane (see memo_accessible.h). Offsets the
// accessibility layer hands in may fall inside a character of two UTF-16
// units; the pane's places cannot, so a range is widened to the places
// around it and the answer cut back to the exact units asked for.
#include "memo_accessible.h"

#include "velmoor/widgets/memo.h"
#include "velmoor/pane/text_rules.h"
#include "velmoor/pane/utf16.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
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

// UTF-8 to UTF-16 with every character kept: a U+FEFF at the start of the
// bytes (a file's byte order mark, which the line model keeps as text) is a
// character of the text like any other.
QString decode(std::string_view utf8)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// ---- counting with one unit a line break ----
//
// The store counts a line break as one unit when asked to (breakUnits 1);
// each count is a search of its index of blocks, whatever the text's size.

constexpr int kBreakUnits = 1;

std::int64_t offsetOf(const PaneText& text, Pos at)
{
    return utf16OffsetIn(text, text.clamp(at), kBreakUnits);
}

std::int64_t lengthOf(const PaneText& text)
{
    return utf16LengthOf(text, kBreakUnits);
}

// Places for offsets, each found through the store's index.
class BreakOneWalk {
public:
    explicit BreakOneWalk(const PaneText& text) : walk_(text, kBreakUnits) {}

    // The last place at or before the offset, and that place's offset.
    Pos floor(std::int64_t offset, std::int64_t* at) { return walk_.floor(offset, at); }
    // The first place at or after the offset (the text's end for an offset
    // past it), and that place's offset.
    Pos ceil(std::int64_t offset, std::int64_t* at) { return walk_.ceil(offset, at); }
    // The offset where the piece of the last place found starts.
    std::int64_t pieceStart() const { return walk_.pieceStart(); }

private:
    Utf16Walk walk_;
};

// The text between two places, each line break "\n".
QString textBetween(const PaneText& text, Pos from, Pos to)
{
    if (to <= from) return {};
    std::string utf8;
    for (std::int64_t p = from.piece; p <= to.piece; ++p) {
        std::string_view s = text.piece(p);
        if (p == to.piece) s = s.substr(0, to.byte);
        if (p == from.piece) s = s.substr(std::min(from.byte, s.size()));
        utf8.append(s);
        if (p < to.piece) utf8.push_back('\n');
    }
    return decode(utf8);
}

// The attributes of every character: the pane's font, spelled as the
// desktop's plain-text editors spell it for the accessibility layer.
QString fontAttributes(const QFont& font)
{
    const QString weight = font.weight() == QFont::Normal ? QStringLiteral("normal")
                           : font.weight() == QFont::Bold ? QStringLiteral("bold")
                                                          : QString::number(static_cast<int>(font.weight()));
    const QString style = font.style() == QFont::StyleItalic    ? QStringLiteral("italic")
                          : font.style() == QFont::StyleOblique ? QStringLiteral("oblique")
                                                                : QStringLiteral("normal");
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-weight:%3;font-style:%4;"
                          "text-position:baseline;text-align:left;")
        .arg(font.family(), QString::number(font.pointSize()), weight, style);
}

// A short stretch of the text seen as a whole text, so the accessibility
// layer's own rules for characters, sentences and lines answer on it
// exactly as they would on the whole text.
class TextStretch final : public QAccessibleTextInterface {
public:
    explicit TextStretch(QString text) : text_(std::move(text)) {}

    QString text(int startOffset, int endOffset) const override
    {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return toInt(text_.size()); }

    // The layer's own walk for the sentence at an offset never ends when it
    // reaches either end of the text (at the text's end, or at its start
    // where nothing begins or ends there): this is the same walk, stopping
    // at the ends. It answers as the layer's does everywhere else.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        if (type != QAccessible::SentenceBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        const int size = characterCount();
        if (offset == -1) offset = size;
        *startOffset = *endOffset = -1;
        if (size == 0 || offset < 0 || offset > size) return {};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text_);
        finder.setPosition(offset);
        const auto item = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
        while (finder.position() > 0 && !(finder.boundaryReasons() & item)) finder.toPreviousBoundary();
        *startOffset = static_cast<int>(finder.position());
        *endOffset = size;
        if (*startOffset < size) {
            while (finder.toNextBoundary() < size && !(finder.boundaryReasons() & item)) {}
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
        if (kind == QAccessible::Value) return textBetween(content(), {}, content().end());
        return QAccessibleWidget::text(kind);
    }

    // ---- reading ----

    QString text(int startOffset, int endOffset) const override
    {
        if (endOffset < 0) endOffset = INT_MAX; // to the end, as the bus asks for all of it
        startOffset = std::max(startOffset, 0);
        if (endOffset <= startOffset) return {};
        std::int64_t from = 0, to = 0;
        BreakOneWalk walk(content());
        const Pos first = walk.floor(startOffset, &from);
        const Pos last = walk.ceil(endOffset, &to);
        if (to <= startOffset) return {};
        return textBetween(content(), first, last).mid(startOffset - from, endOffset - startOffset);
    }

    int characterCount() const override { return toInt(lengthOf(content())); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (type == QAccessible::WordBoundary)
            return word(offset, startOffset, endOffset, [&](const Word& at, std::int64_t from) {
                return wordAt(at.span.start > 0 ? at.span.start - 1 : from);
            });
        if (rowsAreLines(type)) return row(offset, kBefore, startOffset, endOffset);
        return onStretch(offset, type, startOffset, endOffset, [&](const TextStretch& s, int at) {
            return s.textBeforeOffset(at, type, startOffset, endOffset);
        });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        if (type == QAccessible::WordBoundary)
            return word(offset, startOffset, endOffset, [](const Word& at, std::int64_t) { return at; });
        if (rowsAreLines(type)) return row(offset, kAt, startOffset, endOffset);
        return onStretch(offset, type, startOffset, endOffset, [&](const TextStretch& s, int at) {
            return s.textAtOffset(at, type, startOffset, endOffset);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (type == QAccessible::WordBoundary)
            return word(offset, startOffset, endOffset,
                        [&](const Word& at, std::int64_t) { return wordAt(at.span.end); });
        if (rowsAreLines(type)) return row(offset, kAfter, startOffset, endOffset);
        return onStretch(offset, type, startOffset, endOffset, [&](const TextStretch& s, int at) {
            return s.textAfterOffset(at, type, startOffset, endOffset);
        });
    }

    // Every character has the pane's font. The runs are those the desktop's
    // editors report: a line's characters, and each line break on its own;
    // the text's end belongs to the run before it (-1 stands for the end).
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const PaneText& text = content();
        const std::int64_t count = lengthOf(text);
        std::int64_t at = offset == -1 ? count : offset;
        if (at < 0 || at > count || count == 0) return {};
        if (at == count) --at;
        BreakOneWalk walk(text);
        std::int64_t placeAt = 0;
        const Pos place = walk.floor(at, &placeAt);
        const std::int64_t lineEnd = walk.pieceStart() + utf16UnitsIn(text.piece(place.piece));
        if (at < lineEnd) {
            *startOffset = toInt(walk.pieceStart());
            *endOffset = toInt(lineEnd);
        } else { // the line break
            *startOffset = toInt(at);
            *endOffset = toInt(at + 1);
        }
        return fontAttributes(memo()->font());
    }

    // ---- caret and selection ----

    int cursorPosition() const override { return toInt(offsetOf(content(), memo()->caret())); }
    void setCursorPosition(int position) override { memo()->setCaret(placeAt(position)); }

    // One selection at most, from the anchor to the caret.
    int selectionCount() const override { return memo()->hasSelection() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const TMemo* m = memo();
        if (selectionIndex != 0 || !m->hasSelection()) return;
        *startOffset = toInt(offsetOf(m->content(), m->selectionStart()));
        *endOffset = toInt(offsetOf(m->content(), m->selectionEnd()));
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
        const Pos place = BreakOneWalk(m->content()).floor(offset, &at);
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
        return toInt(offsetOf(m->content(), at));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        TMemo* m = memo();
        BreakOneWalk walk(m->content());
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
        // An insertion inside a character goes before it; a range takes in
        // every character it touches.
        std::int64_t from = 0, to = 0;
        BreakOneWalk walk(m->content());
        const Pos first = walk.floor(startOffset, &from);
        Pos last = first;
        to = from;
        if (endOffset != startOffset) last = walk.ceil(endOffset, &to);
        if (first == last && text.isEmpty()) return;
        const std::int64_t caret = offsetOf(m->content(), m->caret());
        const std::int64_t anchor = offsetOf(m->content(), m->anchor());

        const OneNotice notice(*this);
        m->setCaret(first);
        m->setCaret(last, true);
        if (text.isEmpty()) m->deleteSelection();
        else m->insertText(text);
        const std::int64_t added = offsetOf(m->content(), m->caret()) - from;

        auto follow = [&](std::int64_t x) {
            if (x >= to) return x - (to - from) + added;
            return x < from ? x : from + added;
        };
        m->setCaret(placeAt(follow(anchor)));
        m->setCaret(placeAt(follow(caret)), true);
    }

private:
    struct Span {
        std::int64_t start = -1, end = -1;
    };

    TMemo* memo() const { return static_cast<TMemo*>(widget()); }
    const PaneText& content() const { return memo()->content(); }
    // The place at an offset; inside a character, the place before it.
    Pos placeAt(std::int64_t offset) const
    {
        std::int64_t at = 0;
        return BreakOneWalk(content()).floor(offset, &at);
    }

    // The word at an offset, and its text, as the desktop's plain-text
    // editors tell a screen reader (the text rules' word of a double click;
    // white space is no word); none past the text's end. Only the offset's
    // own line is read. The word before an offset is the word at the offset
    // just before the start of the word at it (at the text's start, that
    // word again); the word after is the word at its end.
    struct Word {
        Span span;
        QString text;
        bool found = false;
    };
    Word wordAt(std::int64_t offset) const
    {
        const PaneText& text = content();
        BreakOneWalk walk(text);
        std::int64_t at = 0;
        const Pos place = walk.floor(offset, &at);
        if (offset < 0 || (place == text.end() && at < offset)) return {};
        const std::int64_t lineStart = walk.pieceStart();
        const std::string_view line = text.piece(place.piece);
        const text_rules::Span word = text_rules::wordAt(line, place.byte);
        const std::int64_t start = lineStart + utf16UnitsIn(line.substr(0, word.from));
        const std::string_view bytes = line.substr(word.from, word.to - word.from);
        return {{start, start + utf16UnitsIn(bytes)}, decode(bytes), true};
    }
    // A question about words: the word at the offset (-1 the text's end),
    // then the one the question asks for; outside the text, none.
    template <typename Then>
    QString word(int offset, int* startOffset, int* endOffset, Then then) const
    {
        *startOffset = *endOffset = -1;
        const std::int64_t at = offset == -1 ? lengthOf(content()) : offset;
        const Word here = wordAt(at);
        if (!here.found) return {};
        const Word found = then(here, at);
        *startOffset = toInt(found.span.start);
        *endOffset = toInt(found.span.end);
        return found.text;
    }

    // In a pane that wraps, a screen reader's line is a row on screen, as the
    // desktop's editors have it: from the row's start to the next row's (a
    // line's last row takes its line break). Only the rows' own lines are
    // laid out for it. Where a line has one row, and at the text's ends, the
    // answer is the layer's own for the text's lines.
    enum Question { kBefore, kAt, kAfter };
    bool rowsAreLines(QAccessible::TextBoundaryType type) const
    {
        return type == QAccessible::LineBoundary && memo()->wordWrap();
    }
    Span rowAt(std::int64_t offset) const
    {
        const PaneText& text = content();
        BreakOneWalk walk(text);
        std::int64_t at = 0;
        const Pos place = walk.floor(offset, &at);
        Pos start, next;
        memo()->rowAround(place, &start, &next);
        return {offsetOf(text, start), offsetOf(text, next)};
    }
    Span lineQuestion(int offset, Question question) const
    {
        Span line;
        int s = -1, e = -1;
        const auto t = QAccessible::LineBoundary;
        onStretch(offset, t, &s, &e, [&](const TextStretch& stretch, int at) {
            return question == kBefore ? stretch.textBeforeOffset(at, t, &s, &e)
                   : question == kAt   ? stretch.textAtOffset(at, t, &s, &e)
                                       : stretch.textAfterOffset(at, t, &s, &e);
        });
        line.start = s;
        line.end = e;
        return line;
    }
    QString row(int offset, Question question, int* startOffset, int* endOffset) const
    {
        const Span here = lineQuestion(offset, kAt);
        Span found = lineQuestion(offset, question);
        if (here.start >= 0 && here.end > here.start) {
            const std::int64_t at = offset == -1 ? lengthOf(content()) : offset;
            const Span row = rowAt(std::clamp<std::int64_t>(at, here.start, here.end));
            if (question == kAt) {
                found = row;
            } else if (question == kBefore && row.start > here.start) {
                found = rowAt(row.start - 1); // the row above, on the same line
            } else if (question == kAfter && row.end < here.end) {
                found = rowAt(row.end); // the row below, on the same line
            } else if (found.start >= 0 && found.end > found.start) {
                // The line before ends with its last row, the line after starts with its first.
                found = rowAt(question == kBefore ? found.end - 1 : found.start);
            }
        }
        *startOffset = toInt(found.start);
        *endOffset = toInt(found.end);
        if (found.start < 0 || found.end <= found.start) return {};
        BreakOneWalk walk(content());
        std::int64_t unused = 0;
        const Pos from = walk.floor(found.start, &unused);
        const Pos to = walk.floor(found.end, &unused);
        return textBetween(content(), from, to);
    }

    // Answers a question about the text around an offset on the stretch of
    // lines that decides it: the offset's line and its neighbours (no rule
    // of the layer's for characters, sentences or lines reaches across a
    // line break). Without a boundary the stretch is the whole text.
    template <typename Ask>
    QString onStretch(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset, Ask ask) const
    {
        const PaneText& text = content();
        const std::int64_t lastPiece = text.pieceCount() - 1;
        std::int64_t piece = 0, pieceStart = 0, lo = 0, hi = lastPiece;
        if (type != QAccessible::NoBoundary) {
            // -1 stands for the end of the text.
            BreakOneWalk walk(text);
            std::int64_t at = 0;
            piece = walk.floor(offset == -1 ? INT64_MAX / 2 : offset, &at).piece;
            pieceStart = walk.pieceStart();
            lo = std::max<std::int64_t>(piece - 1, 0);
            hi = std::min(piece + 1, lastPiece);
        }
        QString stretched = textBetween(text, {lo, 0}, {piece, 0});
        const std::int64_t base = pieceStart - stretched.size();
        stretched += textBetween(text, {piece, 0}, hi < lastPiece ? Pos{hi + 1, 0} : text.end());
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
    // went: offsets only, two store queries at most, whatever the text's size.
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
        if (m->hasSelection()) {
            const int anchor = toInt(offsetOf(m->content(), m->anchor()));
            first = std::min(caret, anchor);
            last = std::max(caret, anchor);
        }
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

// At most maxBytes of UTF-8, cut at a character.
std::size_t cutAt(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8.size();
    std::size_t n = maxBytes;
    while (n > 0 && isUtf8Continuation(utf8[n])) --n;
    return n;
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

std::int64_t accessibleOffsetOf(const PaneText& text, PaneText::Pos at)
{
    return offsetOf(text, at);
}

QString accessibleNoticeText(std::string_view utf8, std::size_t maxBytes)
{
    // The pane's texts spell a line break CR LF and hold no other CR.
    std::string out;
    out.reserve(std::min(utf8.size(), maxBytes));
    for (std::size_t i = 0; i < utf8.size() && out.size() <= maxBytes; ++i)
        if (utf8[i] != '\r') out.push_back(utf8[i]);
    out.resize(cutAt(out, maxBytes)); // a byte past the limit tells whether it cuts a character
    return decode(out);
}

QString accessibleNoticeStart(const PaneText& text, std::size_t maxBytes)
{
    std::string start;
    // One byte past the limit tells whether the limit cuts a character.
    for (std::int64_t p = 0; p < text.pieceCount() && start.size() <= maxBytes; ++p) {
        start.append(text.piece(p).substr(0, maxBytes + 1 - start.size()));
        if (p + 1 < text.pieceCount()) start.push_back('\n');
    }
    start.resize(cutAt(start, maxBytes));
    return decode(start);
}

} // namespace velmoor
