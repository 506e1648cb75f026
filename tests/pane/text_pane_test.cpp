// Tests of the text pane's model with no toolkit: the keys' commands run as
// commands against a plain view of fixed-width characters, the history of
// edits against a reference of whole texts, and the batching of the pane
// operations the tally writes through.
#include "velmoor/pane/text_pane.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace velmoor;
using Pos = PaneText::Pos;

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A view of fixed-width characters: every character one column wide, rows
// of `width` characters when wrapping, a page of `page` rows. A line that
// starts with '<' runs right to left: on screen its first character is at
// the right end.
class GridView final : public PaneView {
public:
    int width = 4;
    int page = 2;
    TextPane* pane = nullptr;
    int catchUps = 0, catchUpsAsked = 0;
    std::vector<std::string> removed, inserted;

    const PaneText& text() const { return pane->content(); }
    bool wraps() const { return pane->wordWrap(); }
    bool rightToLeft(std::int64_t piece) const
    {
        const std::string_view s = text().piece(piece);
        return !s.empty() && s[0] == '<';
    }
    // Characters of a piece before a byte.
    int column(std::int64_t piece, std::size_t byte) const
    {
        const std::string_view s = text().piece(piece);
        int n = 0;
        for (std::size_t i = 0; i < byte && i < s.size(); ++i)
            if (!isContinuation(s[i])) ++n;
        return n;
    }
    std::size_t byteOfColumn(std::int64_t piece, int col) const
    {
        const std::string_view s = text().piece(piece);
        std::size_t i = 0;
        for (int n = 0; i < s.size(); ++i) {
            if (isContinuation(s[i])) continue;
            if (n == col) return i;
            ++n;
        }
        return s.size();
    }
    int characters(std::int64_t piece) const { return column(piece, text().piece(piece).size()); }

    bool isRightToLeft(std::int64_t piece) const override { return rightToLeft(piece); }
    int rowCount(std::int64_t piece) const override
    {
        if (!wraps()) return 1;
        const int n = characters(piece);
        return n == 0 ? 1 : (n + width - 1) / width;
    }
    int rowOf(Pos at) const override
    {
        if (!wraps()) return 0;
        return std::min(column(at.piece, at.byte) / width, rowCount(at.piece) - 1);
    }
    Pos rowStart(Pos at) const override
    {
        return {at.piece, byteOfColumn(at.piece, rowOf(at) * (wraps() ? width : 0))};
    }
    Pos rowEnd(Pos at) const override
    {
        const int row = rowOf(at);
        if (!wraps() || row == rowCount(at.piece) - 1) return {at.piece, text().piece(at.piece).size()};
        return {at.piece, byteOfColumn(at.piece, (row + 1) * width - 1)};
    }
    double xOf(Pos at) const override
    {
        const int col = column(at.piece, at.byte);
        return wraps() ? col % width : col;
    }
    Pos placeInRow(std::int64_t piece, int row, double x) const override
    {
        const int first = wraps() ? row * width : 0;
        int col = first + static_cast<int>(x);
        if (wraps() && row < rowCount(piece) - 1) col = std::min(col, first + width - 1);
        return {piece, byteOfColumn(piece, std::min(col, characters(piece)))};
    }
    // The view shows `page` rows from `top`, a row a line (no wrapping).
    std::int64_t top = 0;
    int pageView(bool down) override
    {
        const std::int64_t last = std::max<std::int64_t>(0, text().pieceCount() - page);
        const std::int64_t before = top;
        top = std::clamp<std::int64_t>(top + (down ? page : -page), 0, last);
        return static_cast<int>(top - before);
    }
    void onProgramChanging() override {}
    void onTextReplaced() override {}
    void onCatchUpLater() override { ++catchUpsAsked; }
    void onCatchUp(bool) override { ++catchUps; }
    void onEdited(const PaneEdit& edit) override
    {
        removed.emplace_back(edit.removed);
        inserted.emplace_back(edit.inserted);
    }
    void onCaretMoved() override {}
    void onWordWrapChanged() override {}
};

struct Fixture {
    GridView view;
    TextPane pane{view};
    Fixture() { view.pane = &pane; }
};

// A text with its caret `|` and, when the selection is not empty, its
// anchor `^`; line breaks are written "\n" and stand for CR LF.
struct Marked {
    std::string text;
    std::uint64_t caret = 0, anchor = 0;
};

Marked parse(std::string_view marked)
{
    Marked m;
    bool anchorSeen = false;
    for (const char c : marked) {
        if (c == '|') m.caret = m.text.size();
        else if (c == '^') {
            m.anchor = m.text.size();
            anchorSeen = true;
        } else if (c == '\n') m.text += "\r\n";
        else m.text += c;
    }
    if (!anchorSeen) m.anchor = m.caret;
    return m;
}

Pos placeOf(const PaneText& t, std::uint64_t offset)
{
    for (std::int64_t p = t.pieceCount() - 1; p >= 0; --p) {
        const std::uint64_t start = t.offsetOf({p, 0});
        if (start <= offset) return {p, static_cast<std::size_t>(offset - start)};
    }
    return {};
}

std::string show(const TextPane& pane)
{
    const PaneText& t = pane.content();
    const std::uint64_t caret = t.offsetOf(pane.caret()), anchor = t.offsetOf(pane.anchor());
    const std::string all = t.text();
    std::string out;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == anchor && anchor != caret) out += '^';
        if (i == caret) out += '|';
        if (i == all.size()) break;
        if (all[i] == '\r') continue;
        out += all[i];
    }
    return out;
}

void load(Fixture& f, std::string_view marked, bool wrap)
{
    const Marked m = parse(marked);
    f.pane.setWordWrap(wrap);
    f.pane.clear();
    f.pane.replace({}, {}, m.text);
    f.pane.select(placeOf(f.pane.content(), m.anchor), placeOf(f.pane.content(), m.caret));
}

struct KeyCase {
    const char* name;
    bool wrap;
    const char* before;
    PaneCommand command;
    const char* after;
};

class PaneKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PaneKeys, EachCommandLeavesTheTextAndTheCaretAsAPlainEditorDoes)
{
    const KeyCase& c = GetParam();
    Fixture f;
    load(f, c.before, c.wrap);
    f.pane.execute(c.command);
    EXPECT_EQ(show(f.pane), c.after) << c.name;
}

using C = PaneCommand;
INSTANTIATE_TEST_SUITE_P(
    Table, PaneKeys,
    ::testing::Values(
        KeyCase{"right steps a character", false, "a|bc", C::MoveRight, "ab|c"},
        KeyCase{"right crosses the line break", false, "ab|\ncd", C::MoveRight, "ab\n|cd"},
        KeyCase{"right stays at the end", false, "ab|", C::MoveRight, "ab|"},
        KeyCase{"left stays at the start", false, "|ab", C::MoveLeft, "|ab"},
        KeyCase{"left crosses the line break", false, "ab\n|cd", C::MoveLeft, "ab|\ncd"},
        KeyCase{"right drops a selection at its end", false, "a^bc|d", C::MoveRight, "abc|d"},
        KeyCase{"right drops a backward selection at its end", false, "a|bc^d", C::MoveRight, "abc|d"},
        KeyCase{"left drops a selection at its start", false, "a^bc|d", C::MoveLeft, "a|bcd"},
        KeyCase{"shift right grows the selection", false, "a|bc", C::SelectRight, "a^b|c"},
        KeyCase{"shift left over a line break", false, "ab\n|c", C::SelectLeft, "ab|\n^c"},
        KeyCase{"right steps a whole character of several bytes", false, "|\xC3\xA9x", C::MoveRight, "\xC3\xA9|x"},
        KeyCase{"right on a right-to-left line steps back", false, "<ab|c", C::MoveRight, "<a|bc"},
        KeyCase{"left on a right-to-left line steps on", false, "<a|bc", C::MoveLeft, "<ab|c"},
        KeyCase{"left at the left end of a right-to-left line goes to the next line", false, "<ab|\nx", C::MoveLeft,
                "<ab\n|x"},
        KeyCase{"right at the right end of a right-to-left line goes to the line before", false, "x\n|<ab",
                C::MoveRight, "x|\n<ab"},
        KeyCase{"next char is logical", false, "<a|bc", C::MoveNextChar, "<ab|c"},
        KeyCase{"word right goes over the word and its blanks", false, "|ab cd", C::MoveNextWord, "ab |cd"},
        KeyCase{"word right from a word's end goes over the blanks", false, "ab| cd", C::MoveNextWord, "ab |cd"},
        KeyCase{"word right from within a word", false, "a|b cd", C::MoveNextWord, "ab |cd"},
        KeyCase{"word right stops at an apostrophe", false, "|can't", C::MoveNextWord, "can|'t"},
        KeyCase{"word right on a right-to-left line goes back", false, "<ab cd|", C::MoveNextWord, "<ab |cd"},
        KeyCase{"word left on a right-to-left line goes on", false, "<ab |cd", C::MovePreviousWord, "<ab cd|"},
        KeyCase{"shift word right on a right-to-left line selects back", false, "<ab cd|", C::SelectNextWord,
                "<ab |cd^"},
        KeyCase{"word left at the left end of a right-to-left line goes to the next line", false, "<ab|\nx",
                C::MovePreviousWord, "<ab\n|x"},
        KeyCase{"left steps over a whole emoji", false, "a\xF0\x9F\x98\x80|b", C::MoveLeft,
                "a|\xF0\x9F\x98\x80"
                "b"},
        KeyCase{"shift left selects a whole emoji", false, "a\xF0\x9F\x98\x80|b", C::SelectLeft,
                "a|\xF0\x9F\x98\x80^"
                "b"},
        KeyCase{"right steps over a letter and its combining mark", false, "|e\xCC\x81x", C::MoveRight, "e\xCC\x81|x"},
        KeyCase{"delete removes a whole cluster", false, "|e\xCC\x81x", C::DeleteNextChar, "|x"},
        KeyCase{"word right at a line's end crosses the break", false, "ab|\ncd", C::MoveNextWord, "ab\n|cd"},
        KeyCase{"word left to the word's start", false, "ab cd|", C::MovePreviousWord, "ab |cd"},
        KeyCase{"word left at a line's start crosses the break", false, "ab\n|cd", C::MovePreviousWord, "ab|\ncd"},
        KeyCase{"word left without a selection keeps none", false, "a^b c|d", C::MovePreviousWord, "ab |cd"},
        KeyCase{"home goes to the row's start", true, "abcdef|gh", C::MoveStartOfRow, "abcd|efgh"},
        KeyCase{"end goes to the row's last character on a wrapped row", true, "a|bcdefgh", C::MoveEndOfRow,
                "abc|defgh"},
        KeyCase{"end goes to the line's end on its last row", true, "abcde|fg", C::MoveEndOfRow, "abcdefg|"},
        KeyCase{"end of an unwrapped line", false, "a|bcdefgh", C::MoveEndOfRow, "abcdefgh|"},
        KeyCase{"shift end selects to the row's end", false, "a|bc\nd", C::SelectEndOfRow, "a^bc|\nd"},
        KeyCase{"ctrl end goes to the text's end", false, "a|b\ncd", C::MoveEndOfDocument, "ab\ncd|"},
        KeyCase{"ctrl shift home selects to the start", false, "ab\nc|d", C::SelectStartOfDocument, "|ab\nc^d"},
        KeyCase{"down keeps the column", false, "ab|c\ndefg", C::MoveNextRow, "abc\nde|fg"},
        KeyCase{"down to a shorter line stops at its end", false, "abc|d\nef", C::MoveNextRow, "abcd\nef|"},
        KeyCase{"down on the last line stays on its row", false, "ab\nc|d", C::MoveNextRow, "ab\nc|d"},
        KeyCase{"up on the first line stays on its row", false, "a|b\ncd", C::MovePreviousRow, "a|b\ncd"},
        KeyCase{"down moves by rows of a wrapped line", true, "a|bcdefgh", C::MoveNextRow, "abcde|fgh"},
        KeyCase{"up from a second row", true, "abcdef|gh", C::MovePreviousRow, "ab|cdefgh"},
        KeyCase{"shift down selects a row", false, "a|b\ncd", C::SelectNextRow, "a^b\nc|d"},
        KeyCase{"page down moves the caret by a page of rows", false, "|a\nb\nc\nd", C::MoveNextPage, "a\nb\n|c\nd"},
        KeyCase{"page down keeps the column", false, "a|b\ncd\nef\ngh", C::MoveNextPage, "ab\ncd\ne|f\ngh"},
        KeyCase{"page up at the top goes to the first row, keeping the column", false, "ab\nc|d", C::MovePreviousPage,
                "a|b\ncd"},
        KeyCase{"page down when the end is in view goes to the last row", false, "a|b\ncd", C::MoveNextPage, "ab\nc|d"},
        KeyCase{"shift page down selects", false, "|a\nb\nc\nd", C::SelectNextPage, "^a\nb\n|c\nd"},
        KeyCase{"select all", false, "a|b\nc", C::SelectAll, "^ab\nc|"},
        KeyCase{"delete removes the next character", false, "a|bc", C::DeleteNextChar, "a|c"},
        KeyCase{"delete at a line's end joins the lines", false, "ab|\ncd", C::DeleteNextChar, "ab|cd"},
        KeyCase{"delete at the end does nothing", false, "ab|", C::DeleteNextChar, "ab|"},
        KeyCase{"delete removes the selection", false, "a^b\nc|d", C::DeleteNextChar, "a|d"},
        KeyCase{"backspace removes the character before", false, "ab|c", C::DeletePreviousChar, "a|c"},
        KeyCase{"backspace removes one character of several bytes", false, "a\xC3\xA9|", C::DeletePreviousChar, "a|"},
        KeyCase{"backspace at a line's start joins the lines", false, "ab\n|cd", C::DeletePreviousChar, "ab|cd"},
        KeyCase{"backspace at the start does nothing", false, "|ab", C::DeletePreviousChar, "|ab"},
        KeyCase{"ctrl backspace removes to the word's start", false, "ab cd|", C::DeleteStartOfWord, "ab |"},
        KeyCase{"ctrl delete removes the word and the blanks after it", false, "|ab cd", C::DeleteEndOfWord, "|cd"},
        KeyCase{"ctrl delete keeps to the line's order on a right-to-left line", false, "<ab |cd", C::DeleteEndOfWord,
                "<ab |"},
        KeyCase{"ctrl backspace stops at a full stop", false, "3.14|", C::DeleteStartOfWord, "3.|"},
        KeyCase{"ctrl k removes to the line's end", false, "al|pha\nb", C::DeleteEndOfLine, "al|\nb"},
        KeyCase{"ctrl k just before the line's end", false, "ab|c\nd", C::DeleteEndOfLine, "ab|\nd"},
        KeyCase{"ctrl k at the line's end keeps the line break", false, "ab|\ncd", C::DeleteEndOfLine, "ab|\ncd"},
        KeyCase{"ctrl k on a wrapped line takes all its rows", true, "a|bcdefgh\nx", C::DeleteEndOfLine, "a|\nx"},
        KeyCase{"ctrl k removes from the anchor", false, "a^lp|ha\nb", C::DeleteEndOfLine, "a|\nb"},
        KeyCase{"ctrl k keeps what lies before a backward selection's anchor", false, "a|lp^ha\nb", C::DeleteEndOfLine,
                "alp|\nb"},
        KeyCase{"ctrl k from the anchor to the end of the caret's line", false, "al^pha\nb|c\nd", C::DeleteEndOfLine,
                "al|\nd"},
        KeyCase{"delete selection", false, "a^bc|d", C::DeleteSelection, "a|d"},
        KeyCase{"delete selection without one", false, "a|bc", C::DeleteSelection, "a|bc"},
        KeyCase{"the clipboard's commands are the view's", false, "a^bc|d", C::Cut, "a^bc|d"},
        KeyCase{"enter breaks the line", false, "ab|cd", C::InsertLineBreak, "ab\n|cd"},
        KeyCase{"enter replaces the selection", false, "a^bc|d", C::InsertLineBreak, "a\n|d"}));

TEST(PaneTyping, ARunOfTypingIsUndoneAsOneStep)
{
    Fixture f;
    load(f, "ab|", false);
    for (const char* c : {"x", "y", "z"}) f.pane.insertText(c, true);
    EXPECT_EQ(show(f.pane), "abxyz|");
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "ab|");
    f.pane.redo();
    EXPECT_EQ(show(f.pane), "abxyz|");
}

TEST(PaneTyping, AMoveEndsTheRunOfTyping)
{
    Fixture f;
    load(f, "ab|", false);
    f.pane.insertText("x", true);
    f.pane.execute(C::MoveLeft);
    f.pane.execute(C::MoveRight);
    f.pane.insertText("y", true);
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "abx|");
}

TEST(PaneTyping, TypingOverASelectionIsUndoneWithTheSelectionBack)
{
    Fixture f;
    load(f, "a^bc|d", false);
    f.pane.insertText("x", true);
    EXPECT_EQ(show(f.pane), "ax|d");
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text(), "abcd");
}

TEST(PaneTyping, ALineBreakIsAStepOfItsOwn)
{
    Fixture f;
    load(f, "|", false);
    f.pane.insertText("a", true);
    f.pane.execute(C::InsertLineBreak);
    f.pane.insertText("b", true);
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "a\n|");
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "a|");
}

// Runs of Backspaces and of Deletes, as the stock panes undo them: a run
// is one step; a move of the caret, an edit of another kind or a line
// break ends it, and a line break erased is a step of its own.
struct RunCase {
    const char* name;
    const char* before;
    std::vector<C> commands;
    std::vector<const char*> undone; // after each undo, in turn
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaneDeleteRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PaneDeleteRuns, AreUndoneAStepAtATime)
{
    const RunCase& c = GetParam();
    Fixture f;
    load(f, c.before, false);
    const std::size_t loaded = f.pane.undoSteps();
    for (const C command : c.commands) f.pane.execute(command);
    const std::string edited = show(f.pane);
    for (const char* want : c.undone) {
        ASSERT_TRUE(f.pane.isUndoAvailable()) << c.name;
        f.pane.undo();
        EXPECT_EQ(show(f.pane), want) << c.name;
    }
    EXPECT_EQ(f.pane.undoSteps(), loaded) << c.name;
    // Redone, the steps give back the edited text.
    while (f.pane.isRedoAvailable()) f.pane.redo();
    EXPECT_EQ(show(f.pane), edited) << c.name;
}

const C kBack = C::DeletePreviousChar, kDel = C::DeleteNextChar;
INSTANTIATE_TEST_SUITE_P(
    Table, PaneDeleteRuns,
    ::testing::Values(
        RunCase{"three backspaces", "abcdef|", {kBack, kBack, kBack}, {"abcdef|"}},
        RunCase{"three deletes", "ab|cdef", {kDel, kDel, kDel}, {"abcde|f"}},
        RunCase{"backspaces over characters of several bytes",
                "a\xC3\xA9\xE2\x82\xAC|",
                {kBack, kBack},
                {"a\xC3\xA9\xE2\x82\xAC|"}},
        RunCase{"a move ends the run", "abcdef|", {kBack, C::MoveLeft, kBack}, {"abcd|e", "abcdef|"}},
        RunCase{"a move there and back ends the run",
                "abcdef|",
                {kBack, C::MoveLeft, C::MoveRight, kBack},
                {"abcde|", "abcdef|"}},
        RunCase{"backspace then delete are two steps", "abc|def", {kBack, kDel}, {"abd|ef", "abc|def"}},
        RunCase{"a line break erased is a step of its own",
                "ab\ncd|",
                {kBack, kBack, kBack, kBack},
                {"ab|", "ab\n|", "ab\ncd|"}},
        RunCase{"deletes over a line break", "a|b\ncd", {kDel, kDel, kDel}, {"ac|d", "a\n|cd", "ab|\ncd"}},
        RunCase{"a selection erased is a step of its own", "a^bc|def", {kBack, kBack}, {"a|def", "abc|def"}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PaneDeleteRuns, TypingAfterBackspacesIsAStepOfItsOwn)
{
    Fixture f;
    load(f, "abc|", false);
    const std::size_t loaded = f.pane.undoSteps();
    f.pane.execute(C::DeletePreviousChar);
    f.pane.execute(C::DeletePreviousChar);
    f.pane.insertText("x", true);
    f.pane.insertText("y", true);
    EXPECT_EQ(show(f.pane), "axy|");
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "a|");
    f.pane.undo();
    EXPECT_EQ(show(f.pane), "abc|");
    EXPECT_EQ(f.pane.undoSteps(), loaded);
}

TEST(PaneHistory, TheOldestStepsGoFirstOncePastTheNumberOfSteps)
{
    Fixture f;
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < TextPane::kUndoSteps + extra; ++i)
        f.pane.replace(f.pane.content().end(), f.pane.content().end(), "x");
    EXPECT_EQ(f.pane.undoSteps(), TextPane::kUndoSteps);
    while (f.pane.isUndoAvailable()) f.pane.undo();
    // The first edits can no longer be undone; every later one was.
    EXPECT_EQ(f.pane.content().text(), std::string(extra, 'x'));
}

TEST(PaneHistory, BigStepsAreBoundedInBytesButTheNewestStays)
{
    Fixture f;
    const std::string big(TextPane::kUndoBytes / 4 + 1, 'y');
    for (int i = 0; i < 6; ++i) f.pane.replace(f.pane.content().end(), f.pane.content().end(), big);
    EXPECT_LE(f.pane.historyBytes(), TextPane::kUndoBytes);
    EXPECT_LT(f.pane.undoSteps(), 6u);
    // One step larger than the bound alone: it can still be undone.
    f.pane.selectAll();
    f.pane.deleteSelection();
    EXPECT_GT(f.pane.historyBytes(), TextPane::kUndoBytes);
    EXPECT_EQ(f.pane.undoSteps(), 1u);
    f.pane.undo();
    EXPECT_EQ(f.pane.content().text().size(), 6 * big.size());
}

TEST(PaneHistory, ANewTextFromTheProgramCannotBeUndone)
{
    Fixture f;
    f.pane.replace({}, {}, "typed");
    f.pane.clear();
    f.pane.appendLine("program");
    EXPECT_FALSE(f.pane.isUndoAvailable());
    EXPECT_EQ(f.pane.caret(), (Pos{0, 0}));
}

TEST(PaneHistory, ANewEditDropsWhatCouldBeRedone)
{
    Fixture f;
    f.pane.replace({}, {}, "a");
    f.pane.undo();
    ASSERT_TRUE(f.pane.isRedoAvailable());
    f.pane.replace({}, {}, "b");
    EXPECT_FALSE(f.pane.isRedoAvailable());
    EXPECT_EQ(f.pane.historyBytes(), 1u);
}

// Random edits, undos and redos against a reference kept as the whole text
// after each step: undo goes back to the text before the step, redo to the
// text after it.
TEST(PaneHistory, RandomEditsUndoAndRedoMatchTheReference)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        Fixture f;
        std::vector<std::string> done{""}, undone;
        const char* pieces[] = {"a", "bc", "\r\n", "\n", "\r", "x\r\ny", "\xC3\xA9", "\xF0\x9F\x98\x80", ""};
        for (int step = 0; step < 2000; ++step) {
            const int what = static_cast<int>(random() % 10);
            if (what < 6) {
                const PaneText& t = f.pane.content();
                const std::uint64_t size = t.textBytes();
                Pos a = t.clamp(placeOf(t, random() % (size + 1)));
                Pos b = t.clamp(placeOf(t, random() % (size + 1)));
                if (random() % 2) b = a;
                const std::string_view piece = pieces[random() % std::size(pieces)];
                const bool anEdit = a != b || !piece.empty();
                f.pane.replace(a, b, piece);
                if (anEdit) {
                    done.push_back(f.pane.content().text());
                    undone.clear();
                }
            } else if (what < 8) {
                f.pane.undo();
                if (done.size() > 1) {
                    undone.push_back(done.back());
                    done.pop_back();
                }
            } else {
                f.pane.redo();
                if (!undone.empty()) {
                    done.push_back(undone.back());
                    undone.pop_back();
                }
            }
            ASSERT_EQ(f.pane.content().text(), done.back()) << "seed " << seed << " step " << step;
            ASSERT_EQ(f.pane.isUndoAvailable(), done.size() > 1);
            ASSERT_EQ(f.pane.isRedoAvailable(), !undone.empty());
        }
    }
}

TEST(PaneEdits, TheViewHearsWhatWasRemovedAndInserted)
{
    Fixture f;
    load(f, "a^bc|d", false);
    f.view.removed.clear();
    f.view.inserted.clear();
    f.pane.insertText("x\ny", false);
    ASSERT_EQ(f.view.inserted.size(), 1u);
    EXPECT_EQ(f.view.removed.back(), "bc");
    EXPECT_EQ(f.view.inserted.back(), "x\r\ny");
    f.pane.undo();
    EXPECT_EQ(f.view.removed.back(), "x\r\ny");
    EXPECT_EQ(f.view.inserted.back(), "bc");
}

struct DropCase {
    const char* name;
    const char* before; // the selection to drag
    std::uint64_t at;   // where it is dropped: an offset in the text before
    bool copy;
    const char* after;
};

class PaneDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(PaneDrop, TheSelectionMovesOrIsCopiedInOneStep)
{
    const DropCase& c = GetParam();
    Fixture f;
    load(f, c.before, false);
    const std::string before = f.pane.content().text();
    f.pane.dropSelection(placeOf(f.pane.content(), c.at), c.copy);
    EXPECT_EQ(show(f.pane), c.after) << c.name;
    if (f.pane.content().text() != before) {
        f.pane.undo();
        EXPECT_EQ(f.pane.content().text(), before) << c.name << ": one undo brings it back";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PaneDrop,
                         ::testing::Values(DropCase{"moved forward", "a^bc|def", 5, false, "ade^bc|f"},
                                           DropCase{"moved back", "abc^de|f", 1, false, "a^de|bcf"},
                                           DropCase{"moved across a line break", "^ab|\ncd", 6, false, "\ncd^ab|"},
                                           DropCase{"a moved line break", "a^b\nc|d", 7, false, "ad^b\nc|"},
                                           DropCase{"onto itself nothing moves", "a^bcd|e", 2, false, "a^bcd|e"},
                                           DropCase{"at its own end nothing moves", "a^bc|d", 3, false, "a^bc|d"},
                                           DropCase{"copied", "a^bc|d", 4, true, "abcd^bc|"},
                                           DropCase{"copied into itself", "a^bc|d", 2, true, "ab^bc|cd"}));

// The mouse's selection after a double or triple click: the first unit
// stays selected and the selection grows by whole units towards the
// pointer, the caret at the end nearest it.
struct UnitCase {
    const char* name;
    TextPane::SelectUnit unit;
    std::uint64_t unitFrom, unitTo; // the first unit, offsets in kUnitText
    std::uint64_t at;               // where the pointer is
    std::uint64_t wordFrom, wordTo; // the word there (for words)
    const char* after;
};
constexpr const char* kUnitText = "one two three\nfour five";

class PaneSelecting : public ::testing::TestWithParam<UnitCase> {};

TEST_P(PaneSelecting, GrowsByWholeUnitsFromTheFirst)
{
    const UnitCase& c = GetParam();
    Fixture f;
    load(f, kUnitText, false);
    const PaneText& t = f.pane.content();
    f.pane.startSelecting(c.unit, placeOf(t, c.unitFrom), placeOf(t, c.unitTo));
    if (c.unit != TextPane::SelectUnit::Character) {
        EXPECT_EQ(f.pane.selectedText(), t.text().substr(c.unitFrom, c.unitTo - c.unitFrom)) << c.name;
    }
    f.pane.extendSelecting(placeOf(t, c.at), {placeOf(t, c.wordFrom), placeOf(t, c.wordTo)});
    EXPECT_EQ(show(f.pane), c.after) << c.name;
}

using Unit = TextPane::SelectUnit;
INSTANTIATE_TEST_SUITE_P(
    Table, PaneSelecting,
    ::testing::Values(
        UnitCase{"a word on", Unit::Word, 4, 7, 10, 8, 13, "one ^two three|\nfour five"},
        UnitCase{"a word back", Unit::Word, 4, 7, 1, 0, 3, "|one two^ three\nfour five"},
        UnitCase{"within the first word", Unit::Word, 4, 7, 5, 4, 7, "one ^two| three\nfour five"},
        UnitCase{"a word on the next line", Unit::Word, 4, 7, 17, 15, 19, "one ^two three\nfour| five"},
        UnitCase{"a line on", Unit::Line, 0, 13, 17, 0, 0, "^one two three\nfour five|"},
        UnitCase{"a line back", Unit::Line, 15, 24, 2, 0, 0, "|one two three\nfour five^"},
        UnitCase{"a line and its break", Unit::LineAndBreak, 0, 15, 5, 0, 0, "^one two three\n|four five"},
        UnitCase{"a line and its break on", Unit::LineAndBreak, 0, 15, 17, 0, 0, "^one two three\nfour five|"},
        UnitCase{"the last line has no break", Unit::LineAndBreak, 15, 24, 2, 0, 0, "|one two three\nfour five^"},
        UnitCase{"by characters", Unit::Character, 0, 0, 9, 0, 0, "^one two t|hree\nfour five"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PaneSelection, TheSelectedTextTakesTheLineBreakAskedFor)
{
    Fixture f;
    load(f, "a^b\ncd\ne|f", false);
    EXPECT_EQ(f.pane.selectedText(), "b\r\ncd\r\ne");
    EXPECT_EQ(f.pane.selectedText("\n"), "b\ncd\ne");
    f.pane.setCaret({});
    EXPECT_EQ(f.pane.selectedText("\n"), "");
}

TEST(PaneOperations, AppendsOutsideABatchAskTheViewToCatchUpOnce)
{
    Fixture f;
    for (int i = 0; i < 100; ++i) f.pane.appendLine("line");
    EXPECT_EQ(f.view.catchUpsAsked, 1);
    EXPECT_EQ(f.view.catchUps, 0);
    f.pane.catchUp();
    f.pane.catchUp();
    EXPECT_EQ(f.view.catchUps, 1);
    EXPECT_EQ(f.pane.lineCount(), 100);
}

TEST(PaneOperations, ABatchCatchesUpOnceWhenItsLastOneCloses)
{
    GridView va, vb;
    TextPane a(va), b(vb);
    va.pane = &a;
    vb.pane = &b;
    {
        TextPane::Batch outer{&a, &b};
        {
            TextPane::Batch inner{&a};
            a.clear();
            a.appendLine("x");
            b.appendLine("y");
        }
        EXPECT_EQ(va.catchUps, 0);
        EXPECT_EQ(va.catchUpsAsked, 0);
    }
    EXPECT_EQ(va.catchUps, 1);
    EXPECT_EQ(vb.catchUps, 1);
}

TEST(PaneOperations, ABatchClosedByAnErrorStillCatchesUp)
{
    GridView v;
    TextPane pane(v);
    v.pane = &pane;
    try {
        TextPane::Batch batch{&pane};
        pane.appendLine("kept");
        throw std::runtime_error("below the run");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(v.catchUps, 1);
    EXPECT_EQ(pane.lineAt(0), "kept");
}

struct DesignCase {
    const char* text;
    std::vector<std::string> lines;
};

class PaneDesignText : public ::testing::TestWithParam<DesignCase> {};

TEST_P(PaneDesignText, IsCutAtEveryLineBreakEachLineFollowedByOne)
{
    Fixture f;
    f.pane.setDesignText(GetParam().text);
    std::vector<std::string> lines;
    for (std::int64_t i = 0; i < f.pane.lineCount(); ++i) lines.emplace_back(f.pane.lineAt(i));
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_FALSE(f.pane.isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(Texts, PaneDesignText,
                         ::testing::Values(DesignCase{"meSourceOfLines", {"meSourceOfLines"}},
                                           DesignCase{"a\r\nb", {"a", "b"}}, DesignCase{"a\rb", {"a", "b"}},
                                           DesignCase{"a\nb\n", {"a", "b"}}, DesignCase{"a\n\rb", {"a", "", "b"}},
                                           DesignCase{"", {}}));

// A text set as a whole (an edit box's WM_SETTEXT) stays exactly as given:
// no line break is added, every break becomes CR LF, the caret goes to the
// start, and nothing before it can be undone.
TEST(PaneOperations, SetTextKeepsTheTextAsGivenAndForgetsTheHistory)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    for (const Case c :
         {Case{"no break", "no break"}, Case{"a\nb\r", "a\r\nb\r\n"}, Case{"", ""}, Case{"a\r\n\r\n", "a\r\n\r\n"}}) {
        Fixture f;
        f.pane.appendLine("old");
        f.pane.setCaret({0, 3});
        f.pane.insertText("x", true);
        f.pane.setText(c.given);
        EXPECT_EQ(f.pane.content().text(), c.kept) << c.given;
        EXPECT_EQ(f.pane.caret(), (Pos{0, 0})) << c.given;
        EXPECT_FALSE(f.pane.isUndoAvailable()) << c.given;
    }
}

TEST(PaneOperations, LineAtOutsideTheLinesIsEmpty)
{
    Fixture f;
    f.pane.appendLine("only");
    EXPECT_EQ(f.pane.lineAt(-1), "");
    EXPECT_EQ(f.pane.lineAt(1), "");
    EXPECT_EQ(f.pane.lineAt(0), "only");
}

TEST(PaneOperations, AFailedLoadChangesNothing)
{
    Fixture f;
    f.pane.appendLine("kept");
    f.pane.setCaret({0, 2});
    EXPECT_ANY_THROW(f.pane.loadFromFile("/nonexistent/dir/StatesWithArea.txt"));
    EXPECT_EQ(f.pane.lineAt(0), "kept");
    EXPECT_EQ(f.pane.caret(), (Pos{0, 2}));
}

} // namespace
