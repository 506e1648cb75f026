// Tests of what the accessibility layer sees of a text pane, offscreen: its
// role and states, reading any range and any character, word, sentence or
// line exactly as the layer's own rules read the whole text, the caret and
// the selection, where characters are on the screen, scrolling a range into
// view, and edits through the layer. (The caret and selection notices need
// a listening screen reader: the window's tests on the X server hear them.)
#include "velmoor/widgets/memo.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <memory>
#include <vector>

using namespace velmoor;

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units

// The layer's own rules, answering on the whole text at once.
class WholeText final : public QAccessibleTextInterface {
public:
    explicit WholeText(QString text) : text_(std::move(text)) {}
    QString text(int startOffset, int endOffset) const override
    {
        return text_.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text_.size()); }
    void selection(int, int* s, int* e) const override { *s = *e = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* s, int* e) const override
    {
        *s = *e = -1;
        return {};
    }

private:
    QString text_;
};

// One of the three questions about the text around an offset.
using Ask = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
constexpr Ask kBefore = &QAccessibleTextInterface::textBeforeOffset;
constexpr Ask kAt = &QAccessibleTextInterface::textAtOffset;
constexpr Ask kAfter = &QAccessibleTextInterface::textAfterOffset;

// The pane answers a question as the layer's rules answer it on the whole
// text: the same text and the same offsets.
::testing::AssertionResult answersLikeWhole(const QAccessibleTextInterface* pane, const WholeText& whole, Ask ask,
                                            int offset, QAccessible::TextBoundaryType type)
{
    int s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    const QString mine = (pane->*ask)(offset, type, &s1, &e1);
    const QString rules = (whole.*ask)(offset, type, &s2, &e2);
    if (mine == rules && s1 == s2 && e1 == e2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (ask == kBefore ? "before " : ask == kAt ? "at " : "after ") << offset
                                         << " type " << type << ": \"" << mine.toStdString() << "\" " << s1 << ".."
                                         << e1 << ", the rules: \"" << rules.toStdString() << "\" " << s2 << ".." << e2;
}

class AccessiblePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane = std::make_unique<TMemo>();
        pane->resize(320, 240);
        pane->move(40, 30);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    // The pane holds exactly the text (typed in, so cut at its line breaks as
    // the user's text is), the caret at its start.
    void setText(const QString& text)
    {
        pane->clear();
        if (!text.isEmpty()) pane->insertText(text);
        pane->setCaret({});
        pane->syncWidget();
        ASSERT_EQ(pane->text(), text);
    }
    QAccessibleInterface* iface() const { return QAccessible::queryAccessibleInterface(pane.get()); }
    QAccessibleTextInterface* text() const { return iface()->textInterface(); }
    QAccessibleEditableTextInterface* edit() const { return iface()->editableTextInterface(); }
    // An offset the caret can stand at: not inside a character of two units
    // nor between the CR and the LF of a line break.
    static bool isPlace(const QString& all, int offset)
    {
        if (offset <= 0 || offset >= all.size()) return true;
        return !all[offset - 1].isHighSurrogate() && !(all[offset - 1] == u'\r' && all[offset] == u'\n');
    }

    std::unique_ptr<TMemo> pane;
};

// Where the layer's own walk for the word or sentence at an offset never
// ends: at a text's end where an item ends, and at its start where none
// begins.
bool walkNeverEnds(const QString& all, QAccessible::TextBoundaryType type, int offset)
{
    if (all.isEmpty() || (type != QAccessible::WordBoundary && type != QAccessible::SentenceBoundary)) return false;
    const int n = static_cast<int>(all.size());
    if (offset == -1) offset = n;
    if (offset != 0 && offset != n) return false;
    QTextBoundaryFinder finder(
        type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, all);
    finder.setPosition(offset);
    const bool item = finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    return offset == n ? item : !item;
}

// Texts with what the rules care about: words, sentences, blank lines, lines
// of no word at all, characters of one, two and four bytes, a text ending
// with a line break, and texts of one line and of none.
const std::vector<QString>& sampleTexts()
{
    static const std::vector<QString> texts = {
        QStringLiteral("Hello world. Second sentence! And a third?\r\n\r\n***\r\n  ...  \r\nCaf\u00E9 ") + kEmoji +
            QStringLiteral(" x,12\r\n\r\n\r\nlast words"),
        QStringLiteral("--\r\n\r\n  \r\nword\r\n!!\r\n\r\n"),
        QStringLiteral("one line, no break ") + kEmoji + kEmoji,
        QStringLiteral("\r\n"),
        QString(),
    };
    return texts;
}

TEST_F(AccessiblePaneTest, IsAnEditableMultiLineTextWithTextInterfaces)
{
    setText(QStringLiteral("abc\r\ndef"));
    QAccessibleInterface* i = iface();
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->object(), pane.get());
    EXPECT_EQ(i->role(), QAccessible::EditableText);
    EXPECT_TRUE(i->state().editable);
    EXPECT_TRUE(i->state().multiLine);
    EXPECT_TRUE(i->state().focusable);
    EXPECT_TRUE(i->state().selectableText);
    EXPECT_FALSE(i->state().readOnly);
    EXPECT_NE(i->textInterface(), nullptr);
    EXPECT_NE(i->editableTextInterface(), nullptr);
    EXPECT_EQ(i->text(QAccessible::Value), QStringLiteral("abc\r\ndef"));
    EXPECT_EQ(i->rect(), QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size()));
    // One interface a pane, as long as it lives.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane.get()), i);
}

TEST_F(AccessiblePaneTest, ReadsEveryRangeExactly)
{
    for (const QString& all : sampleTexts()) {
        setText(all);
        SCOPED_TRACE(all.toStdString());
        const int n = static_cast<int>(all.size());
        ASSERT_EQ(text()->characterCount(), n);
        for (int a = -1; a <= n + 1; ++a) {
            EXPECT_EQ(text()->text(a, -1), all.mid(std::max(a, 0))) << a;
            for (int b = std::max(a, 0); b <= n + 2; ++b) {
                const int from = std::max(a, 0);
                const QString expected = b > from ? all.mid(from, b - from) : QString();
                ASSERT_EQ(text()->text(a, b), expected) << a << ".." << b;
            }
        }
    }
}

TEST_F(AccessiblePaneTest, CharactersWordsSentencesAndLinesFollowTheLayersRules)
{
    using T = QAccessible::TextBoundaryType;
    const T types[] = {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                       QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};
    for (const QString& all : sampleTexts()) {
        setText(all);
        SCOPED_TRACE(all.toStdString());
        const WholeText whole(all);
        for (const T type : types) {
            for (int offset = -2; offset <= all.size() + 1; ++offset) {
                const int n = static_cast<int>(all.size());
                if (walkNeverEnds(all, type, offset)) {
                    // Where the layer's own walk may never end: the text's
                    // end has no word or sentence after it, the start's runs
                    // to the first item's boundary.
                    int s = 0, e = 0;
                    const QString at = text()->textAtOffset(offset, type, &s, &e);
                    if (offset == 0) {
                        EXPECT_EQ(s, 0);
                        EXPECT_GT(e, 0);
                        EXPECT_EQ(at, all.left(e));
                    } else {
                        EXPECT_EQ(at, QString());
                        EXPECT_EQ(std::pair(s, e), std::pair(n, n));
                    }
                } else {
                    EXPECT_TRUE(answersLikeWhole(text(), whole, kAt, offset, type));
                }
                EXPECT_TRUE(answersLikeWhole(text(), whole, kBefore, offset, type));
                EXPECT_TRUE(answersLikeWhole(text(), whole, kAfter, offset, type));
            }
        }
    }
}

TEST_F(AccessiblePaneTest, TheWordOrSentenceAtEitherEndIsAnswered)
{
    setText(QStringLiteral("  one two. Three"));
    int s = -1, e = -1;
    EXPECT_EQ(text()->textAtOffset(0, QAccessible::WordBoundary, &s, &e), QStringLiteral("  "));
    EXPECT_EQ(std::pair(s, e), std::pair(0, 2));
    EXPECT_EQ(text()->textAtOffset(2, QAccessible::WordBoundary, &s, &e), QStringLiteral("one"));
    EXPECT_EQ(text()->textAtOffset(16, QAccessible::WordBoundary, &s, &e), QString());
    EXPECT_EQ(std::pair(s, e), std::pair(16, 16));
    EXPECT_EQ(text()->textAtOffset(-1, QAccessible::SentenceBoundary, &s, &e), QString());
    EXPECT_EQ(std::pair(s, e), std::pair(16, 16));
    EXPECT_EQ(text()->textAtOffset(15, QAccessible::SentenceBoundary, &s, &e), QStringLiteral("Three"));
    EXPECT_EQ(text()->textBeforeOffset(16, QAccessible::WordBoundary, &s, &e), QStringLiteral("Three"));
    EXPECT_EQ(std::pair(s, e), std::pair(11, 16));
    setText(QStringLiteral("\r\n"));
    EXPECT_EQ(text()->textAtOffset(0, QAccessible::WordBoundary, &s, &e), QStringLiteral("\r\n"));
    EXPECT_EQ(text()->textAtOffset(2, QAccessible::SentenceBoundary, &s, &e), QString());
}

TEST_F(AccessiblePaneTest, WordsReachAcrossLinesWithoutWords)
{
    // The words around a run of blank and punctuation lines are the nearest
    // ones, however many lines lie between.
    QString all = QStringLiteral("first");
    for (int i = 0; i < 50; ++i) all += QStringLiteral("\r\n- ... -\r\n");
    all += QStringLiteral("second");
    setText(all);
    const int middle = static_cast<int>(all.size() / 2);
    const WholeText whole(all);
    for (const Ask ask : {kBefore, kAt, kAfter})
        EXPECT_TRUE(answersLikeWhole(text(), whole, ask, middle, QAccessible::WordBoundary));
}

TEST_F(AccessiblePaneTest, LongTextsAreCountedAsThePaneCountsThem)
{
    // Many short lines, then one line far longer than the stretches the
    // count strides over, with characters of every width throughout.
    QString all;
    for (int i = 0; i < 12000; ++i)
        all += QStringLiteral("%1 caf\u00E9 \u20AC").arg(i) + (i % 7 == 0 ? kEmoji : QString()) + QStringLiteral("\r\n");
    const int longStart = static_cast<int>(all.size());
    all += QStringLiteral("xyz"); // so the stretches end inside characters
    for (int i = 0; i < 30000; ++i) all += i % 5 == 0 ? kEmoji : QStringLiteral("\u00E9ab");
    const int longEnd = static_cast<int>(all.size());
    all += QStringLiteral("\r\nend");
    pane->setWordWrap(false);
    setText(all);
    const int n = static_cast<int>(all.size());
    ASSERT_EQ(text()->characterCount(), n);
    ASSERT_EQ(pane->utf16Length(), n);
    const WholeText whole(all);
    std::vector<int> offsets;
    for (int at = 0; at <= n; at += 997) offsets.push_back(at);
    for (const int block : {65536, 131072, 196608, 262144, 327680})
        for (int d = -3; d <= 3; ++d) offsets.push_back(std::clamp(block + d, 0, n));
    offsets.push_back(n - 1);
    offsets.push_back(n);
    // Around every 64 KiB of the long line's bytes.
    int bytes = 0;
    for (int i = longStart; i < longEnd; ++i) {
        const int before = bytes;
        bytes += all[i].isHighSurrogate() ? 4 : all[i].isLowSurrogate() ? 0 : all[i].unicode() < 0x80 ? 1 : 2;
        if (before / 65536 != bytes / 65536)
            for (int d = -4; d <= 4; ++d) offsets.push_back(i + d);
    }
    for (const int at : offsets) {
        SCOPED_TRACE(at);
        ASSERT_EQ(text()->text(at, at + 5), all.mid(at, 5));
        ASSERT_EQ(text()->text(at / 2, at), all.mid(at / 2, at - at / 2));
        text()->setCursorPosition(at);
        const int caret = text()->cursorPosition();
        if (isPlace(all, at)) {
            ASSERT_EQ(caret, at);
            ASSERT_EQ(pane->caret(), pane->positionAtUtf16(at));
        } else {
            ASSERT_TRUE(caret == at - 1 || caret == at + 1);
        }
        ASSERT_EQ(caret, pane->utf16Offset(pane->caret()));
        ASSERT_TRUE(answersLikeWhole(text(), whole, kAt, at, QAccessible::CharBoundary));
    }
}

TEST_F(AccessiblePaneTest, CaretAndSelectionRoundTrip)
{
    const QString all = sampleTexts()[0];
    setText(all);
    const int n = static_cast<int>(all.size());
    for (int offset = 0; offset <= n; ++offset) {
        text()->setCursorPosition(offset);
        const int at = text()->cursorPosition();
        if (isPlace(all, offset))
            EXPECT_EQ(at, offset);
        else // inside a character or a line break: next to it
            EXPECT_TRUE(at == offset - 1 || at == offset + 1) << offset << " -> " << at;
        EXPECT_EQ(at, pane->utf16Offset(pane->caret()));
        EXPECT_EQ(text()->selectionCount(), 0);
    }
    text()->setCursorPosition(n + 10);
    EXPECT_EQ(text()->cursorPosition(), n);
    EXPECT_EQ(pane->caret(), pane->content().end());

    int s = -1, e = -1;
    const int emoji = static_cast<int>(all.indexOf(kEmoji));
    const int lineBreak = static_cast<int>(all.indexOf(QStringLiteral("\r\n")));
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{
             {0, n}, {3, 20}, {20, 3}, {emoji, emoji + 2}, {lineBreak + 2, lineBreak}, {lineBreak, 62}}) {
        ASSERT_TRUE(isPlace(all, a) && isPlace(all, b));
        text()->setSelection(0, a, b);
        ASSERT_EQ(text()->selectionCount(), a == b ? 0 : 1);
        text()->selection(0, &s, &e);
        EXPECT_EQ(s, std::min(a, b));
        EXPECT_EQ(e, std::max(a, b));
        EXPECT_EQ(text()->cursorPosition(), b); // the caret at the end it was moved to
        EXPECT_EQ(pane->selectedText(), all.mid(s, e - s));
    }
    text()->removeSelection(0);
    EXPECT_EQ(text()->selectionCount(), 0);
    EXPECT_EQ(text()->cursorPosition(), 62);
    text()->selection(0, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(0, 0));
    text()->addSelection(5, 9);
    text()->selection(0, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(5, 9));
    // One selection only: another index changes nothing.
    text()->setSelection(1, 0, 2);
    text()->removeSelection(1);
    text()->selection(0, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(5, 9));
}

TEST_F(AccessiblePaneTest, CharactersAreFoundWhereTheyAreDrawn)
{
    for (const bool wrap : {false, true}) {
        pane->setWordWrap(wrap);
        // The second line wraps in a wrapping pane.
        const QString all = QStringLiteral("short \u00E9 ") + kEmoji + QStringLiteral("\r\n") +
                            QStringLiteral("a long line of words that goes on past the width of the pane and on\r\n") +
                            QStringLiteral("\r\nend");
        setText(all);
        SCOPED_TRACE(wrap);
        const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
        int found = 0;
        for (int offset = 0; offset < all.size(); ++offset) {
            if (!isPlace(all, offset) || all[offset] == u'\r') continue;
            const QRect r = text()->characterRect(offset);
            ASSERT_FALSE(r.isEmpty()) << offset; // every line is in view
            if (!view.contains(r)) {
                EXPECT_FALSE(wrap) << offset << " out of view sideways in a wrapping pane";
                continue;
            }
            ++found;
            EXPECT_EQ(text()->offsetAtPoint(r.center()), offset) << offset;
            // The character's left quarter, and its right quarter, are it too.
            EXPECT_EQ(text()->offsetAtPoint(QPoint(r.left() + r.width() / 4, r.center().y())), offset) << offset;
            EXPECT_EQ(text()->offsetAtPoint(QPoint(r.right() - r.width() / 4, r.center().y())), offset) << offset;
        }
        EXPECT_GT(found, 40);
        // Characters of the first line side by side, the next line below.
        EXPECT_LT(text()->characterRect(0).right(), text()->characterRect(1).right());
        const int second = static_cast<int>(all.indexOf(u'a'));
        EXPECT_GT(text()->characterRect(second).top(), text()->characterRect(0).top());
        if (wrap) {
            const int last = static_cast<int>(all.indexOf(QStringLiteral("and on")));
            EXPECT_GT(text()->characterRect(last).top(), text()->characterRect(second).top()) << "wrapped";
        }
        // Right of a line's end: the end of that line; outside the pane: nothing.
        const QRect emoji = text()->characterRect(static_cast<int>(all.indexOf(kEmoji)));
        const int lineEnd = static_cast<int>(all.indexOf(QStringLiteral("\r\n")));
        EXPECT_EQ(text()->offsetAtPoint(QPoint(emoji.right() + 40, emoji.center().y())), lineEnd);
        EXPECT_EQ(text()->offsetAtPoint(view.topLeft() - QPoint(3, 3)), -1);
        EXPECT_EQ(text()->offsetAtPoint(view.bottomRight() + QPoint(3, 3)), -1);
        EXPECT_TRUE(text()->characterRect(-1).isEmpty());
    }
}

TEST_F(AccessiblePaneTest, ScrollingBringsARangeIntoView)
{
    QString all;
    for (int i = 0; i < 2000; ++i) all += QStringLiteral("line %1\r\n").arg(i);
    setText(all);
    const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
    for (const int line : {1500, 10, 1999}) {
        const int at = static_cast<int>(all.indexOf(QStringLiteral("line %1\r\n").arg(line)));
        ASSERT_GE(at, 0);
        text()->scrollToSubstring(at, at + 6);
        const QRect r = text()->characterRect(at);
        ASSERT_FALSE(r.isEmpty()) << line;
        EXPECT_TRUE(view.contains(r)) << line;
        EXPECT_TRUE(view.contains(text()->characterRect(at + 5))) << line;
        EXPECT_EQ(text()->cursorPosition(), 0) << "the caret stays";
    }

    // Deep inside one long wrapped line, whose first row is far above the view.
    QString words;
    for (int i = 0; i < 2000; ++i) words += QStringLiteral("word%1 ").arg(i);
    const QString longLine = QStringLiteral("first\r\n") + words + QStringLiteral("\r\nlast");
    setText(longLine);
    const int deep = static_cast<int>(longLine.indexOf(QStringLiteral("word1500 ")));
    text()->scrollToSubstring(deep, deep + 8);
    const QRect deepRect = text()->characterRect(deep);
    ASSERT_FALSE(deepRect.isEmpty());
    EXPECT_TRUE(view.contains(deepRect));
    EXPECT_EQ(text()->offsetAtPoint(deepRect.center()), deep);

    // Sideways, in a pane that does not wrap.
    pane->setWordWrap(false);
    const QString wide = QStringLiteral("start ") + QString(3000, u'x') + QStringLiteral(" target ") + QString(200, u'y');
    setText(wide);
    const int target = static_cast<int>(wide.indexOf(QStringLiteral("target")));
    EXPECT_FALSE(view.contains(text()->characterRect(target)));
    text()->scrollToSubstring(target, target + 6);
    ASSERT_FALSE(text()->characterRect(target).isEmpty());
    EXPECT_TRUE(view.contains(text()->characterRect(target)));
    EXPECT_EQ(text()->offsetAtPoint(text()->characterRect(target).center()), target);
    text()->scrollToSubstring(0, 1);
    EXPECT_TRUE(view.contains(text()->characterRect(0)));
}

TEST_F(AccessiblePaneTest, EditsAreTheUsersAndKeepTheCaretInTheText)
{
    const QString all = QStringLiteral("abc \u00E9") + kEmoji + QStringLiteral("def\r\nsecond\r\nthird");
    setText(all);
    const int emoji = static_cast<int>(all.indexOf(kEmoji));
    const int lineBreak = static_cast<int>(all.indexOf(QStringLiteral("\r\n")));

    // The caret after the edit point moves with the text; before it, stays.
    text()->setCursorPosition(lineBreak + 3);
    edit()->insertText(1, QStringLiteral("XY"));
    EXPECT_EQ(pane->text(), QString(all).insert(1, QStringLiteral("XY")));
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 5);
    edit()->deleteText(1, 3);
    EXPECT_EQ(pane->text(), all);
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 3);
    edit()->insertText(lineBreak + 4, QStringLiteral("!"));
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 3);
    pane->undo();
    EXPECT_EQ(pane->text(), all);

    // A selection keeps covering its text.
    text()->setSelection(0, lineBreak + 2, lineBreak + 8);
    edit()->replaceText(0, 3, QStringLiteral("A"));
    int s = 0, e = 0;
    text()->selection(0, &s, &e);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("second"));
    EXPECT_EQ(text()->cursorPosition(), e);
    pane->undo();
    EXPECT_EQ(pane->text(), all);

    // Line breaks of any kind become the pane's own; lines follow.
    edit()->insertText(lineBreak, QStringLiteral("\nnew\rline"));
    EXPECT_EQ(pane->text(), QString(all).insert(lineBreak, QStringLiteral("\r\nnew\r\nline")));
    EXPECT_EQ(pane->lineCount(), 5);
    EXPECT_EQ(pane->lineAt(1), "new");
    pane->undo();

    // Deleting a line break joins the lines.
    edit()->deleteText(lineBreak, lineBreak + 2);
    EXPECT_EQ(pane->lineCount(), 2);
    EXPECT_EQ(pane->lineAt(0), "abc \xC3\xA9\xF0\x9F\x98\x80" "defsecond");
    pane->undo();

    // Offsets inside a character or a line break: an insertion goes before
    // it; a deletion takes the whole of what it touches; an empty range
    // deletes nothing.
    edit()->insertText(emoji + 1, QStringLiteral("<"));
    EXPECT_EQ(pane->text(), QString(all).insert(emoji, u'<'));
    pane->undo();
    edit()->insertText(lineBreak + 1, QStringLiteral(">"));
    EXPECT_EQ(pane->text(), QString(all).insert(lineBreak, u'>'));
    pane->undo();
    edit()->deleteText(emoji + 1, emoji + 1);
    edit()->deleteText(lineBreak + 1, lineBreak + 1);
    EXPECT_EQ(pane->text(), all);
    edit()->deleteText(emoji + 1, emoji + 2);
    EXPECT_EQ(pane->text(), QString(all).remove(emoji, 2));
    pane->undo();
    edit()->deleteText(lineBreak + 1, lineBreak + 2);
    EXPECT_EQ(pane->lineCount(), 2);
    pane->undo();
    EXPECT_EQ(pane->text(), all);

    // Out of range: clamped to the text.
    edit()->insertText(all.size() + 5, QStringLiteral("."));
    EXPECT_EQ(pane->text(), all + u'.');
    edit()->deleteText(all.size(), all.size() + 100);
    EXPECT_EQ(pane->text(), all);
    EXPECT_EQ(text()->characterCount(), all.size());
}

TEST_F(AccessiblePaneTest, RunsOfAttributesAreLines)
{
    const QString all = QStringLiteral("ab\r\n\u00E9") + kEmoji + QStringLiteral("\r\nz");
    setText(all);
    int s = 0, e = 0;
    EXPECT_TRUE(text()->attributes(1, &s, &e).isEmpty());
    EXPECT_EQ(std::pair(s, e), std::pair(0, 4));
    text()->attributes(5, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(4, 9));
    text()->attributes(static_cast<int>(all.size()), &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(9, 10));
    text()->attributes(static_cast<int>(all.size()) + 1, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(-1, -1));
    text()->attributes(-1, &s, &e);
    EXPECT_EQ(std::pair(s, e), std::pair(-1, -1));
}

} // namespace
