// Tests of what the accessibility layer sees of a text pane, offscreen: its
// role, states and name, its text with each line break one "\n" and every
// character kept (a byte order mark too), reading any range and any
// character, sentence or line exactly as the layer's own rules read the
// whole text, words as the desktop's plain-text editors tell them, the
// caret and the selection, where characters are on the screen, scrolling a
// range into view, edits through the layer, and the text's attributes. (The
// notices need a listening screen reader: the window's tests on the X server
// hear them.)
#include "velmoor/widgets/memo.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <string>

#include <memory>
#include <vector>

using namespace velmoor;
using namespace velmoor::wintest;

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

// The accessible text's lines, from the rule: a line break is one unit,
// "\n"; a place is a line and a byte within that line's UTF-8.
class Lines {
public:
    explicit Lines(const QString& all)
    {
        starts_.push_back(0);
        for (int i = 0; i < all.size(); ++i)
            if (all[i] == u'\n') starts_.push_back(i + 1);
        all_ = all;
    }
    TMemo::Pos placeAt(int offset) const
    {
        const auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1;
        const int start = starts_[static_cast<std::size_t>(line)];
        return {line, static_cast<std::size_t>(all_.mid(start, offset - start).toUtf8().size())};
    }
    int offsetOf(TMemo::Pos at) const
    {
        const int start = starts_[static_cast<std::size_t>(at.piece)];
        const int end = at.piece + 1 < static_cast<std::int64_t>(starts_.size())
                            ? starts_[static_cast<std::size_t>(at.piece) + 1] - 1
                            : static_cast<int>(all_.size());
        const QByteArray line = all_.mid(start, end - start).toUtf8();
        return start + static_cast<int>(QString::fromUtf8(line.left(static_cast<qsizetype>(at.byte))).size());
    }

private:
    QString all_;
    std::vector<int> starts_;
};

// The pane's own text, CR LF line breaks, as the accessible text spells it.
QString lf(QString text)
{
    return text.remove(u'\r');
}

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
    return ::testing::AssertionFailure() << (ask == kBefore ? "before "
                                             : ask == kAt   ? "at "
                                                            : "after ")
                                         << offset << " type " << type << ": \"" << mine.toStdString() << "\" " << s1
                                         << ".." << e1 << ", the rules: \"" << rules.toStdString() << "\" " << s2
                                         << ".." << e2;
}

class AccessiblePaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane = std::make_unique<TMemo>();
        pane->resize(320, 240);
        pane->move(40, 30);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get(), kNoLimitMs));
    }
    // The pane holds exactly the text, "\n" its line breaks (typed in, so
    // cut at its line breaks as the user's text is), the caret at its start.
    void setText(const QString& text)
    {
        pane->clear();
        if (!text.isEmpty()) pane->insertText(text);
        pane->setCaret({});
        pane->syncWidget();
        ASSERT_EQ(pane->text(), QString(text).replace(u'\n', QStringLiteral("\r\n")));
    }
    QAccessibleInterface* iface() const { return QAccessible::queryAccessibleInterface(pane.get()); }
    QAccessibleTextInterface* text() const { return iface()->textInterface(); }
    QAccessibleEditableTextInterface* edit() const { return iface()->editableTextInterface(); }
    // An offset the caret can stand at: not inside a character of two units.
    static bool isPlace(const QString& all, int offset)
    {
        if (offset <= 0 || offset >= all.size()) return true;
        return !all[offset - 1].isHighSurrogate();
    }

    std::unique_ptr<TMemo> pane;
};

// Where the layer's own walk for the sentence at an offset never ends: at a
// text's end where an item ends, and at its start where none begins.
bool walkNeverEnds(const QString& all, QAccessible::TextBoundaryType type, int offset)
{
    if (all.isEmpty() || type != QAccessible::SentenceBoundary) return false;
    const int n = static_cast<int>(all.size());
    if (offset == -1) offset = n;
    if (offset != 0 && offset != n) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, all);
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
        QStringLiteral("Hello world. Second sentence! And a third?\n\n***\n  ...  \nCaf\u00E9 ") + kEmoji +
            QStringLiteral(" x,12\n\n\nlast words"),
        QStringLiteral("--\n\n  \nword\n!!\n\n"),
        QStringLiteral("one line, no break ") + kEmoji + kEmoji,
        QStringLiteral("\n"),
        QString(),
    };
    return texts;
}

TEST_F(AccessiblePaneTest, IsAnEditableMultiLineTextWithTextInterfaces)
{
    setText(QStringLiteral("abc\ndef"));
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
    EXPECT_EQ(i->text(QAccessible::Value), QStringLiteral("abc\ndef"));
    EXPECT_EQ(i->textInterface()->characterCount(), 7);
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
    const T types[] = {QAccessible::CharBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
                       QAccessible::LineBoundary, QAccessible::NoBoundary};
    for (const QString& all : sampleTexts()) {
        setText(all);
        SCOPED_TRACE(all.toStdString());
        const WholeText whole(all);
        for (const T type : types) {
            for (int offset = -2; offset <= all.size() + 1; ++offset) {
                const int n = static_cast<int>(all.size());
                if (walkNeverEnds(all, type, offset)) {
                    // Where the layer's own walk may never end: the text's
                    // end has no sentence after it, the start's runs to the
                    // first item's boundary.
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

TEST_F(AccessiblePaneTest, TheSentenceAtEitherEndIsAnswered)
{
    setText(QStringLiteral("  one two. Three"));
    int s = -1, e = -1;
    EXPECT_EQ(text()->textAtOffset(-1, QAccessible::SentenceBoundary, &s, &e), QString());
    EXPECT_EQ(std::pair(s, e), std::pair(16, 16));
    EXPECT_EQ(text()->textAtOffset(15, QAccessible::SentenceBoundary, &s, &e), QStringLiteral("Three"));
    setText(QStringLiteral("\n"));
    EXPECT_EQ(text()->textAtOffset(1, QAccessible::SentenceBoundary, &s, &e), QString());
}

// The words before, at and after an offset, as the desktop's plain-text
// editors answer them: runs of word characters and runs of punctuation,
// white space in none, never across a line break.
struct WordCase {
    int offset;
    std::pair<int, int> before, at, after;
};

void expectWords(const QAccessibleTextInterface* t, const QString& all, const std::vector<WordCase>& cases)
{
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.offset);
        int s = -9, e = -9;
        for (const auto& [ask, expected] :
             {std::pair(kBefore, c.before), std::pair(kAt, c.at), std::pair(kAfter, c.after)}) {
            const QString found = (t->*ask)(c.offset, QAccessible::WordBoundary, &s, &e);
            EXPECT_EQ(std::pair(s, e), expected) << (ask == kBefore ? "before" : ask == kAt ? "at" : "after");
            EXPECT_EQ(found, all.mid(expected.first, expected.second - expected.first));
        }
    }
}

TEST_F(AccessiblePaneTest, WordsAreThoseOfTheDesktopsEditors)
{
    const QString spaced = QStringLiteral("  one two. Three");
    setText(spaced);
    expectWords(text(), spaced,
                {{0, {0, 0}, {0, 0}, {0, 0}},
                 {1, {0, 0}, {0, 0}, {0, 0}},
                 {2, {0, 0}, {2, 5}, {2, 5}},
                 {5, {0, 0}, {2, 5}, {2, 5}},
                 {6, {2, 5}, {6, 9}, {9, 10}},
                 {8, {2, 5}, {6, 9}, {9, 10}},
                 {9, {6, 9}, {9, 10}, {9, 10}},
                 {10, {6, 9}, {9, 10}, {9, 10}},
                 {11, {9, 10}, {11, 16}, {11, 16}},
                 {16, {9, 10}, {11, 16}, {11, 16}},
                 {-1, {9, 10}, {11, 16}, {11, 16}}});

    // Punctuation lines, empty lines, lines of blanks: each line on its own.
    const QString lines = QStringLiteral("Hello world. Second!\n\n***\n  ...  \nCaf\u00E9 x,12\nlast words");
    setText(lines);
    expectWords(
        text(), lines,
        {{0, {0, 5}, {0, 5}, {0, 5}},        {5, {0, 5}, {0, 5}, {0, 5}},        {6, {0, 5}, {6, 11}, {11, 12}},
         {11, {6, 11}, {11, 12}, {11, 12}},  {12, {6, 11}, {11, 12}, {11, 12}},  {13, {11, 12}, {13, 19}, {19, 20}},
         {19, {13, 19}, {19, 20}, {20, 20}}, {20, {19, 20}, {20, 20}, {20, 20}}, {21, {20, 20}, {21, 21}, {21, 21}},
         {22, {21, 21}, {22, 25}, {25, 25}}, {25, {22, 25}, {25, 25}, {25, 25}}, {26, {25, 25}, {26, 26}, {26, 26}},
         {27, {25, 25}, {26, 26}, {26, 26}}, {28, {26, 26}, {28, 31}, {28, 31}}, {32, {26, 26}, {28, 31}, {28, 31}},
         {33, {28, 31}, {33, 33}, {33, 33}}, {34, {33, 33}, {34, 38}, {34, 38}}, {38, {33, 33}, {34, 38}, {34, 38}},
         {39, {34, 38}, {39, 40}, {40, 41}}, {40, {39, 40}, {40, 41}, {41, 43}}, {41, {40, 41}, {41, 43}, {41, 43}},
         {43, {40, 41}, {41, 43}, {41, 43}}, {44, {41, 43}, {44, 48}, {44, 48}}, {49, {44, 48}, {49, 54}, {49, 54}},
         {54, {44, 48}, {49, 54}, {49, 54}}});

    const QString blanks = QStringLiteral("--\n\n  \nword\n!!\n\n");
    setText(blanks);
    expectWords(text(), blanks,
                {{0, {0, 2}, {0, 2}, {2, 2}},
                 {2, {0, 2}, {2, 2}, {2, 2}},
                 {3, {2, 2}, {3, 3}, {3, 3}},
                 {4, {3, 3}, {4, 4}, {4, 4}},
                 {5, {3, 3}, {4, 4}, {4, 4}},
                 {6, {4, 4}, {6, 6}, {6, 6}},
                 {7, {6, 6}, {7, 11}, {7, 11}},
                 {11, {6, 6}, {7, 11}, {7, 11}},
                 {12, {7, 11}, {12, 14}, {14, 14}},
                 {14, {12, 14}, {14, 14}, {14, 14}},
                 {15, {14, 14}, {15, 15}, {15, 15}},
                 {16, {15, 15}, {16, 16}, {16, 16}}});

    // No-break and other spaces, a tab, a character of two units (a word of
    // its own between letters, as the Unicode word rules have it), letters
    // beyond ASCII, a hyphen.
    const QString mixed = QStringLiteral("a\u00A0b\tc") + kEmoji + QStringLiteral("d \u00E9-f");
    setText(mixed);
    expectWords(text(), mixed,
                {{0, {0, 1}, {0, 1}, {0, 1}},
                 {1, {0, 1}, {0, 1}, {0, 1}},
                 {2, {0, 1}, {2, 3}, {2, 3}},
                 {3, {0, 1}, {2, 3}, {2, 3}},
                 {4, {2, 3}, {4, 5}, {5, 7}},
                 {5, {4, 5}, {5, 7}, {7, 8}},
                 {8, {5, 7}, {7, 8}, {7, 8}},
                 {9, {7, 8}, {9, 10}, {10, 11}},
                 {10, {9, 10}, {10, 11}, {11, 12}},
                 {11, {10, 11}, {11, 12}, {11, 12}},
                 {12, {10, 11}, {11, 12}, {11, 12}}});

    setText(QStringLiteral("\n"));
    expectWords(text(), QStringLiteral("\n"), {{0, {0, 0}, {0, 0}, {0, 0}}, {1, {0, 0}, {1, 1}, {1, 1}}});

    // Outside the text: no word.
    for (const int offset : {-2, 2}) {
        int s = 0, e = 0;
        EXPECT_EQ(text()->textAtOffset(offset, QAccessible::WordBoundary, &s, &e), QString());
        EXPECT_EQ(std::pair(s, e), std::pair(-1, -1));
    }
    setText(QString());
    expectWords(text(), QString(), {{0, {0, 0}, {0, 0}, {0, 0}}});
}

TEST_F(AccessiblePaneTest, WordsStayOnTheirLineAmongLinesWithoutWords)
{
    // Deep in a run of punctuation lines the words are that line's own,
    // however far the nearest letters are.
    QString all = QStringLiteral("first");
    for (int i = 0; i < 50; ++i) all += QStringLiteral("\n- ... -\n");
    all += QStringLiteral("second");
    setText(all);
    ASSERT_EQ(all.size(), 461);
    expectWords(text(), all,
                {{250, {248, 248}, {249, 250}, {249, 250}},
                 {251, {249, 250}, {251, 254}, {251, 254}},
                 {255, {251, 254}, {255, 256}, {256, 256}},
                 {256, {255, 256}, {256, 256}, {256, 256}},
                 {257, {256, 256}, {257, 257}, {257, 257}},
                 {258, {257, 257}, {258, 259}, {258, 259}}});
}

TEST_F(AccessiblePaneTest, LongTextsAreCountedAsThePaneCountsThem)
{
    // Many short lines, then one line far longer than the stretches the
    // count strides over, with characters of every width throughout.
    QString all;
    for (int i = 0; i < 12000; ++i)
        all += QStringLiteral("%1 caf\u00E9 \u20AC").arg(i) + (i % 7 == 0 ? kEmoji : QString()) + QStringLiteral("\n");
    const int longStart = static_cast<int>(all.size());
    all += QStringLiteral("xyz"); // so the stretches end inside characters
    for (int i = 0; i < 30000; ++i) all += i % 5 == 0 ? kEmoji : QStringLiteral("\u00E9ab");
    const int longEnd = static_cast<int>(all.size());
    all += QStringLiteral("\nend");
    pane->setWordWrap(false);
    setText(all);
    const int n = static_cast<int>(all.size());
    ASSERT_EQ(text()->characterCount(), n);
    // The pane's own count has two units a line break.
    ASSERT_EQ(pane->utf16Length(), n + pane->content().pieceCount() - 1);
    const Lines lines(all);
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
            ASSERT_EQ(pane->caret(), lines.placeAt(at));
        } else {
            ASSERT_TRUE(caret == at - 1 || caret == at + 1);
        }
        ASSERT_EQ(caret, lines.offsetOf(pane->caret()));
        ASSERT_TRUE(answersLikeWhole(text(), whole, kAt, at, QAccessible::CharBoundary));
    }
}

TEST_F(AccessiblePaneTest, CaretAndSelectionRoundTrip)
{
    const QString all = sampleTexts()[0];
    setText(all);
    const Lines lines(all);
    const int n = static_cast<int>(all.size());
    for (int offset = 0; offset <= n; ++offset) {
        text()->setCursorPosition(offset);
        const int at = text()->cursorPosition();
        if (isPlace(all, offset)) EXPECT_EQ(at, offset);
        else // inside a character: next to it
            EXPECT_TRUE(at == offset - 1 || at == offset + 1) << offset << " -> " << at;
        EXPECT_EQ(at, lines.offsetOf(pane->caret()));
        EXPECT_EQ(text()->selectionCount(), 0);
    }
    text()->setCursorPosition(n + 10);
    EXPECT_EQ(text()->cursorPosition(), n);
    EXPECT_EQ(pane->caret(), pane->content().end());

    int s = -1, e = -1;
    const int emoji = static_cast<int>(all.indexOf(kEmoji));
    const int lineBreak = static_cast<int>(all.indexOf(u'\n'));
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{
             {0, n}, {3, 20}, {20, 3}, {emoji, emoji + 2}, {lineBreak + 1, lineBreak}, {lineBreak, 58}}) {
        ASSERT_TRUE(isPlace(all, a) && isPlace(all, b));
        text()->setSelection(0, a, b);
        ASSERT_EQ(text()->selectionCount(), a == b ? 0 : 1);
        text()->selection(0, &s, &e);
        EXPECT_EQ(s, std::min(a, b));
        EXPECT_EQ(e, std::max(a, b));
        EXPECT_EQ(text()->cursorPosition(), b); // the caret at the end it was moved to
        EXPECT_EQ(lf(pane->selectedText()), all.mid(s, e - s));
    }
    text()->removeSelection(0);
    EXPECT_EQ(text()->selectionCount(), 0);
    EXPECT_EQ(text()->cursorPosition(), 58);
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
        const QString all = QStringLiteral("short \u00E9 ") + kEmoji + QStringLiteral("\n") +
                            QStringLiteral("a long line of words that goes on past the width of the pane and on\n") +
                            QStringLiteral("\nend");
        setText(all);
        SCOPED_TRACE(wrap);
        const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
        int found = 0;
        for (int offset = 0; offset < all.size(); ++offset) {
            if (!isPlace(all, offset) || all[offset] == u'\n') continue;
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
        const int lineEnd = static_cast<int>(all.indexOf(u'\n'));
        EXPECT_EQ(text()->offsetAtPoint(QPoint(emoji.right() + 40, emoji.center().y())), lineEnd);
        EXPECT_EQ(text()->offsetAtPoint(view.topLeft() - QPoint(3, 3)), -1);
        EXPECT_EQ(text()->offsetAtPoint(view.bottomRight() + QPoint(3, 3)), -1);
        EXPECT_TRUE(text()->characterRect(-1).isEmpty());
    }
}

TEST_F(AccessiblePaneTest, ScrollingBringsARangeIntoView)
{
    QString all;
    for (int i = 0; i < 2000; ++i) all += QStringLiteral("line %1\n").arg(i);
    setText(all);
    const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
    for (const int line : {1500, 10, 1999}) {
        const int at = static_cast<int>(all.indexOf(QStringLiteral("line %1\n").arg(line)));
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
    const QString longLine = QStringLiteral("first\n") + words + QStringLiteral("\nlast");
    setText(longLine);
    const int deep = static_cast<int>(longLine.indexOf(QStringLiteral("word1500 ")));
    text()->scrollToSubstring(deep, deep + 8);
    const QRect deepRect = text()->characterRect(deep);
    ASSERT_FALSE(deepRect.isEmpty());
    EXPECT_TRUE(view.contains(deepRect));
    EXPECT_EQ(text()->offsetAtPoint(deepRect.center()), deep);

    // Sideways, in a pane that does not wrap.
    pane->setWordWrap(false);
    const QString wide =
        QStringLiteral("start ") + QString(3000, u'x') + QStringLiteral(" target ") + QString(200, u'y');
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
    const QString all = QStringLiteral("abc \u00E9") + kEmoji + QStringLiteral("def\nsecond\nthird");
    setText(all);
    const int emoji = static_cast<int>(all.indexOf(kEmoji));
    const int lineBreak = static_cast<int>(all.indexOf(u'\n'));
    auto shown = [&] { return lf(pane->text()); };

    // The caret after the edit point moves with the text; before it, stays.
    text()->setCursorPosition(lineBreak + 3);
    edit()->insertText(1, QStringLiteral("XY"));
    EXPECT_EQ(shown(), QString(all).insert(1, QStringLiteral("XY")));
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 5);
    edit()->deleteText(1, 3);
    EXPECT_EQ(shown(), all);
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 3);
    edit()->insertText(lineBreak + 4, QStringLiteral("!"));
    EXPECT_EQ(text()->cursorPosition(), lineBreak + 3);
    pane->undo();
    EXPECT_EQ(shown(), all);

    // A selection keeps covering its text.
    text()->setSelection(0, lineBreak + 1, lineBreak + 7);
    edit()->replaceText(0, 3, QStringLiteral("A"));
    int s = 0, e = 0;
    text()->selection(0, &s, &e);
    EXPECT_EQ(pane->selectedText(), QStringLiteral("second"));
    EXPECT_EQ(text()->cursorPosition(), e);
    pane->undo();
    EXPECT_EQ(shown(), all);

    // Line breaks of any kind become the pane's own; lines follow.
    edit()->insertText(lineBreak, QStringLiteral("\nnew\rline\r\n!"));
    EXPECT_EQ(shown(), QString(all).insert(lineBreak, QStringLiteral("\nnew\nline\n!")));
    EXPECT_EQ(text()->characterCount(), all.size() + 11);
    EXPECT_EQ(pane->lineCount(), 6);
    EXPECT_EQ(pane->lineAt(1), "new");
    pane->undo();

    // Deleting a line break, one unit, joins the lines.
    edit()->deleteText(lineBreak, lineBreak + 1);
    EXPECT_EQ(pane->lineCount(), 2);
    EXPECT_EQ(pane->lineAt(0), "abc \xC3\xA9\xF0\x9F\x98\x80"
                               "defsecond");
    pane->undo();

    // Offsets inside a character: an insertion goes before it; a deletion
    // takes the whole of what it touches; an empty range deletes nothing.
    // Just after a line break is the next line's start.
    edit()->insertText(emoji + 1, QStringLiteral("<"));
    EXPECT_EQ(shown(), QString(all).insert(emoji, u'<'));
    pane->undo();
    edit()->insertText(lineBreak + 1, QStringLiteral(">"));
    EXPECT_EQ(shown(), QString(all).insert(lineBreak + 1, u'>'));
    EXPECT_EQ(pane->lineAt(1), ">second");
    pane->undo();
    edit()->deleteText(emoji + 1, emoji + 1);
    edit()->deleteText(lineBreak + 1, lineBreak + 1);
    EXPECT_EQ(shown(), all);
    edit()->deleteText(emoji + 1, emoji + 2);
    EXPECT_EQ(shown(), QString(all).remove(emoji, 2));
    pane->undo();
    edit()->deleteText(lineBreak - 1, lineBreak + 2);
    EXPECT_EQ(pane->lineCount(), 2);
    EXPECT_EQ(pane->lineAt(0), "abc \xC3\xA9\xF0\x9F\x98\x80"
                               "deecond");
    pane->undo();
    EXPECT_EQ(shown(), all);

    // Out of range: clamped to the text.
    edit()->insertText(all.size() + 5, QStringLiteral("."));
    EXPECT_EQ(shown(), all + u'.');
    edit()->deleteText(all.size(), all.size() + 100);
    EXPECT_EQ(shown(), all);
    EXPECT_EQ(text()->characterCount(), all.size());
}

TEST_F(AccessiblePaneTest, AttributesAreThePanesFontInRunsOfLinesAndLineBreaks)
{
    // The runs the desktop's editors report: a line's characters, each line
    // break on its own, the text's end (-1 too) with the run before it.
    const QString all = QStringLiteral("ab\n\u00E9") + kEmoji + QStringLiteral("\nz");
    setText(all);
    const int n = static_cast<int>(all.size());
    ASSERT_EQ(n, 8);
    const std::vector<std::pair<int, std::pair<int, int>>> runs = {
        {0, {0, 2}}, {1, {0, 2}}, {2, {2, 3}}, {3, {3, 6}},  {4, {3, 6}},   {5, {3, 6}},
        {6, {6, 7}}, {7, {7, 8}}, {8, {7, 8}}, {-1, {7, 8}}, {9, {-1, -1}}, {-2, {-1, -1}}};
    int s = 0, e = 0;
    for (const auto& [offset, run] : runs) {
        const QString found = text()->attributes(offset, &s, &e);
        EXPECT_EQ(std::pair(s, e), run) << offset;
        EXPECT_EQ(found.isEmpty(), run.first < 0) << offset;
    }
    setText(QStringLiteral("x\n\n\ny\n"));
    for (const auto& [offset, run] : std::vector<std::pair<int, std::pair<int, int>>>{{0, {0, 1}},
                                                                                      {1, {1, 2}},
                                                                                      {2, {2, 3}},
                                                                                      {3, {3, 4}},
                                                                                      {4, {4, 5}},
                                                                                      {5, {5, 6}},
                                                                                      {6, {5, 6}},
                                                                                      {7, {-1, -1}}}) {
        text()->attributes(offset, &s, &e);
        EXPECT_EQ(std::pair(s, e), run) << offset;
    }
    setText(QString());
    EXPECT_TRUE(text()->attributes(0, &s, &e).isEmpty());
    EXPECT_EQ(std::pair(s, e), std::pair(-1, -1));

    // The font, spelled as those editors spell it.
    setText(QStringLiteral("abc"));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10.5);
    pane->setFont(font);
    EXPECT_EQ(text()->attributes(1, &s, &e),
              QStringLiteral("font-family:\"DejaVu Serif\";font-size:11pt;font-weight:normal;font-style:normal;"
                             "text-position:baseline;text-align:left;"));
    QFont strong(QStringLiteral("Sans"));
    strong.setPointSize(12);
    strong.setBold(true);
    strong.setItalic(true);
    pane->setFont(strong);
    EXPECT_EQ(text()->attributes(1, &s, &e),
              QStringLiteral("font-family:\"Sans\";font-size:12pt;font-weight:bold;font-style:italic;"
                             "text-position:baseline;text-align:left;"));
}

TEST_F(AccessiblePaneTest, EveryCharacterIsInTheTextAByteOrderMarkToo)
{
    // A file's byte order mark is the first character of the source's first
    // line, and stays one of the accessible text; so does one further on.
    const QString bom(QChar(0xFEFF));
    const QString all = bom + QStringLiteral("Alpha,1\n") + bom + QStringLiteral("Beta,2\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("StatesWithArea.txt"));
    writeFile(file, "\xEF\xBB\xBF"
                    "Alpha,1\r\n\xEF\xBB\xBF"
                    "Beta,2\r\n");
    pane->loadFromFile(file.toStdString());
    pane->syncWidget();
    ASSERT_EQ(pane->lineAt(0), "\xEF\xBB\xBF"
                               "Alpha,1");
    EXPECT_EQ(text()->characterCount(), all.size());
    EXPECT_EQ(text()->text(0, -1), all);
    EXPECT_EQ(iface()->text(QAccessible::Value), all);
    EXPECT_EQ(text()->text(0, 1), bom);
    EXPECT_EQ(text()->text(9, 11), bom + u'B');
    int s = 0, e = 0;
    EXPECT_EQ(text()->textAtOffset(0, QAccessible::CharBoundary, &s, &e), bom);
    EXPECT_EQ(text()->textAtOffset(3, QAccessible::LineBoundary, &s, &e), bom + QStringLiteral("Alpha,1\n"));
    EXPECT_EQ(text()->textAtOffset(0, QAccessible::WordBoundary, &s, &e), bom + QStringLiteral("Alpha"));
    text()->setCursorPosition(1);
    EXPECT_EQ(pane->caret(), (TMemo::Pos{0, 3}));
    EXPECT_EQ(text()->cursorPosition(), 1);
}

// In a pane that wraps, a screen reader's line is a row on screen: Down in a
// long report line must read the next row, not the whole line again.
TEST_F(AccessiblePaneTest, ALineIsARowOnScreenWhereThePaneWraps)
{
    QString longLine;
    for (int i = 0; i < 60; ++i) longLine += QStringLiteral("word%1 ").arg(i, 2, 10, QLatin1Char('0'));
    const QString all = QStringLiteral("first\n") + longLine + QStringLiteral("\nlast");
    setText(all);
    ASSERT_TRUE(pane->wordWrap());
    const int n = static_cast<int>(all.size());
    int s = 0, e = 0;

    // Walking down with "after" from the text's start visits rows that meet
    // end to end and cover the text; each row is drawn on one line of pixels.
    std::vector<std::pair<int, int>> rows;
    text()->textAtOffset(0, QAccessible::LineBoundary, &s, &e);
    rows.emplace_back(s, e);
    while (e < n) {
        const int end = e;
        const QString row = text()->textAfterOffset(end - 1, QAccessible::LineBoundary, &s, &e);
        ASSERT_EQ(s, end);
        ASSERT_GT(e, s);
        ASSERT_EQ(row, all.mid(s, e - s));
        rows.emplace_back(s, e);
    }
    EXPECT_EQ(rows.front(), std::pair(0, 6));
    EXPECT_EQ(rows.back(), std::pair(n - 4, n));
    ASSERT_GE(rows.size(), 5u) << "the long line should wrap into several rows";
    for (const auto& [from, to] : rows) {
        const int last = all[to - 1] == u'\n' ? to - 2 : to - 1;
        EXPECT_EQ(text()->characterRect(from).top(), text()->characterRect(last).top()) << from << ".." << to;
        EXPECT_LT(to - from, longLine.size()) << "a row is not the whole line";
        // Each offset of a row answers that row.
        for (int at : {from, (from + to) / 2, to - 1}) {
            text()->textAtOffset(at, QAccessible::LineBoundary, &s, &e);
            EXPECT_EQ(std::pair(s, e), std::pair(from, to)) << at;
        }
    }
    // Walking up with "before" visits the same rows.
    for (std::size_t i = rows.size() - 1; i > 0; --i) {
        text()->textBeforeOffset(rows[i].first, QAccessible::LineBoundary, &s, &e);
        EXPECT_EQ(std::pair(s, e), rows[i - 1]);
    }

    // Without wrapping, the line is the whole line again.
    pane->setWordWrap(false);
    pane->syncWidget();
    EXPECT_EQ(text()->textAtOffset(10, QAccessible::LineBoundary, &s, &e), longLine + u'\n');
    EXPECT_EQ(std::pair(s, e), std::pair(6, 6 + static_cast<int>(longLine.size()) + 1));
}

} // namespace

// The window's panes tell which they are.
class AccessibleWindowTest : public MainWindowTest<false> {};

TEST_F(AccessibleWindowTest, EachPaneIsNamed)
{
    for (const auto& [pane, name] : {std::pair<TMemo*, QString>(w->meSourceOfLines, QStringLiteral("Source lines")),
                                     std::pair<TMemo*, QString>(w->meOutput, QStringLiteral("Report"))}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), name);
        // The name is the pane's own, not its text.
        EXPECT_EQ(iface->text(QAccessible::Value),
                  pane == w->meOutput ? QStringLiteral("meOutput\n") : QStringLiteral("meSourceOfLines\n"));
    }
}
