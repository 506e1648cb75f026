// Tests of the keys' table and the context menu, with no toolkit: what each
// system's stock pane does with a key, written as a table, and the menu's
// items with their enabling from the model's state.
#include "velmoor/pane/key_map.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace velmoor;

namespace {

using C = PaneCommand;
using K = PaneKey;
constexpr unsigned kShift = kPaneShift, kCtrl = kPaneCtrl, kAlt = kPaneAlt, kMeta = kPaneMeta;

struct KeyCase {
    const char* name;
    K key;
    unsigned modifiers;
    std::optional<C> onLinux, onWindows; // the command on each system, or none
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaneKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PaneKeyTable, EachSystemGivesItsStockPanesCommand)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(paneCommandOf(PaneSystem::Linux, c.key, c.modifiers), c.onLinux) << c.name << " on Linux";
    EXPECT_EQ(paneCommandOf(PaneSystem::Windows, c.key, c.modifiers), c.onWindows) << c.name << " on Windows";
}

constexpr std::optional<C> kNothing;

INSTANTIATE_TEST_SUITE_P(
    Table, PaneKeyTable,
    ::testing::Values(
        KeyCase{"right", K::Right, 0, C::MoveRight, C::MoveRight},
        KeyCase{"shift left", K::Left, kShift, C::SelectLeft, C::SelectLeft},
        KeyCase{"ctrl right", K::Right, kCtrl, C::MoveNextWord, C::MoveNextWord},
        KeyCase{"ctrl shift left", K::Left, kCtrl | kShift, C::SelectPreviousWord, C::SelectPreviousWord},
        KeyCase{"alt right", K::Right, kAlt, kNothing, kNothing},
        KeyCase{"meta left", K::Left, kMeta, kNothing, kNothing},
        KeyCase{"ctrl alt left", K::Left, kCtrl | kAlt, kNothing, kNothing},
        KeyCase{"home", K::Home, 0, C::MoveStartOfRow, C::MoveStartOfRow},
        KeyCase{"shift end", K::End, kShift, C::SelectEndOfRow, C::SelectEndOfRow},
        KeyCase{"ctrl end", K::End, kCtrl, C::MoveEndOfDocument, C::MoveEndOfDocument},
        KeyCase{"ctrl shift home", K::Home, kCtrl | kShift, C::SelectStartOfDocument, C::SelectStartOfDocument},
        KeyCase{"ctrl e goes to the row's end on Linux", K::E, kCtrl, C::MoveEndOfRow, kNothing},
        KeyCase{"down", K::Down, 0, C::MoveNextRow, C::MoveNextRow},
        KeyCase{"shift up", K::Up, kShift, C::SelectPreviousRow, C::SelectPreviousRow},
        KeyCase{"ctrl down moves a row in the edit box only", K::Down, kCtrl, kNothing, C::MoveNextRow},
        KeyCase{"ctrl shift up selects a row in the edit box only", K::Up, kCtrl | kShift, kNothing,
                C::SelectPreviousRow},
        KeyCase{"page down", K::PageDown, 0, C::MoveNextPage, C::MoveNextPage},
        KeyCase{"shift page up", K::PageUp, kShift, C::SelectPreviousPage, C::SelectPreviousPage},
        KeyCase{"ctrl page down pages in the edit box", K::PageDown, kCtrl, kNothing, C::MoveNextPage},
        KeyCase{"ctrl shift page up selects a page in the edit box", K::PageUp, kCtrl | kShift, kNothing,
                C::SelectPreviousPage},
        KeyCase{"ctrl a", K::A, kCtrl, C::SelectAll, C::SelectAll},
        KeyCase{"ctrl shift a", K::A, kCtrl | kShift, kNothing, kNothing},
        KeyCase{"ctrl z", K::Z, kCtrl, C::Undo, C::Undo}, KeyCase{"f14 undoes on Linux", K::F14, 0, C::Undo, kNothing},
        KeyCase{"alt backspace undoes in the edit box", K::Backspace, kAlt, kNothing, C::Undo},
        KeyCase{"ctrl shift z", K::Z, kCtrl | kShift, C::Redo, C::Redo},
        KeyCase{"ctrl y redoes on Windows only", K::Y, kCtrl, kNothing, C::Redo},
        KeyCase{"ctrl c", K::C, kCtrl, C::Copy, C::Copy},
        KeyCase{"ctrl insert copies", K::Insert, kCtrl, C::Copy, C::Copy},
        KeyCase{"f16 copies on Linux", K::F16, 0, C::Copy, kNothing}, KeyCase{"ctrl x", K::X, kCtrl, C::Cut, C::Cut},
        KeyCase{"shift delete cuts, or in the edit box erases back", K::Delete, kShift, C::Cut,
                C::CutOrDeletePreviousChar},
        KeyCase{"f20 cuts on Linux", K::F20, 0, C::Cut, kNothing}, KeyCase{"ctrl v", K::V, kCtrl, C::Paste, C::Paste},
        KeyCase{"shift insert pastes", K::Insert, kShift, C::Paste, C::Paste},
        KeyCase{"f18 pastes on Linux", K::F18, 0, C::Paste, kNothing},
        KeyCase{"ctrl shift insert pastes the X selection or the clipboard", K::Insert, kCtrl | kShift, C::PastePrimary,
                C::Paste},
        KeyCase{"insert alone", K::Insert, 0, kNothing, kNothing},
        KeyCase{"backspace", K::Backspace, 0, C::DeletePreviousChar, C::DeletePreviousChar},
        KeyCase{"shift backspace", K::Backspace, kShift, C::DeletePreviousChar, C::DeletePreviousChar},
        KeyCase{"ctrl backspace", K::Backspace, kCtrl, C::DeleteStartOfWord, C::DeleteStartOfWord},
        KeyCase{"ctrl shift backspace", K::Backspace, kCtrl | kShift, kNothing, kNothing},
        KeyCase{"delete", K::Delete, 0, C::DeleteNextChar, C::DeleteNextChar},
        KeyCase{"ctrl d deletes on Linux", K::D, kCtrl, C::DeleteNextChar, kNothing},
        KeyCase{"ctrl delete erases a word, or in the edit box the line's end", K::Delete, kCtrl, C::DeleteEndOfWord,
                C::DeleteEndOfLine},
        KeyCase{"ctrl shift delete", K::Delete, kCtrl | kShift, kNothing, kNothing},
        KeyCase{"ctrl k deletes to the line's end on Linux", K::K, kCtrl, C::DeleteEndOfLine, kNothing},
        KeyCase{"return", K::Return, 0, C::InsertLineBreak, C::InsertLineBreak},
        KeyCase{"shift return", K::Return, kShift, C::InsertLineBreak, C::InsertLineBreak},
        KeyCase{"keypad enter", K::Enter, 0, C::InsertLineBreak, C::InsertLineBreak},
        KeyCase{"ctrl return breaks the line in the edit box", K::Return, kCtrl, kNothing, C::InsertLineBreak},
        KeyCase{"alt return", K::Return, kAlt, kNothing, kNothing},
        KeyCase{"a key no row uses", K::Other, 0, kNothing, kNothing},
        KeyCase{"ctrl with a key no row uses", K::Other, kCtrl, kNothing, kNothing}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(PaneKeyRows, NoKeyHasTwoCommandsOnOneSystem)
{
    std::set<std::tuple<K, unsigned, unsigned>> seen;
    for (const PaneKeyRow& row : paneKeyRows()) {
        EXPECT_NE(row.systems, 0u);
        for (const PaneSystem system : {PaneSystem::Linux, PaneSystem::Windows}) {
            const auto bit = static_cast<unsigned>(system);
            if (!(row.systems & bit)) continue;
            EXPECT_TRUE(seen.insert({row.key, row.modifiers, bit}).second)
                << "key " << static_cast<int>(row.key) << " modifiers " << row.modifiers;
        }
    }
}

TEST(PaneKeyRows, LettersInEitherCaseAreTheirKeys)
{
    EXPECT_EQ(paneKeyOfLetter('k'), K::K);
    EXPECT_EQ(paneKeyOfLetter('K'), K::K);
    EXPECT_EQ(paneKeyOfLetter('z'), K::Z);
    EXPECT_EQ(paneKeyOfLetter('B'), K::Other);
    EXPECT_EQ(paneKeyOfLetter('@'), K::Other);
    EXPECT_EQ(paneKeyOfLetter(U'\u00E9'), K::Other);
}

// ---- the context menu ----------------------------------------------------------

class NullView final : public PaneView {
public:
    bool isRightToLeft(std::int64_t) const override { return false; }
    int rowCount(std::int64_t) const override { return 1; }
    int rowOf(Pos) const override { return 0; }
    Pos rowStart(Pos at) const override { return {at.piece, 0}; }
    Pos rowEnd(Pos at) const override { return at; }
    double xOf(Pos) const override { return 0; }
    Pos placeInRow(std::int64_t piece, int, double) const override { return {piece, 0}; }
    int pageView(bool) override { return 0; }
    void onProgramChanging() override {}
    void onTextReplaced() override {}
    void onCatchUpLater() override {}
    void onCatchUp(bool) override {}
    void onEdited(const PaneEdit&) override {}
    void onCaretMoved() override {}
    void onWordWrapChanged() override {}
};

// The menu as "label" for an item that can be chosen and "(label)" for one
// that cannot, with "|" for a separator.
std::vector<std::string> shown(const std::vector<PaneMenuItem>& items)
{
    std::vector<std::string> out;
    for (const PaneMenuItem& item : items) {
        if (item.separatorBefore) out.push_back("|");
        const std::string label(item.label);
        out.push_back(item.enabled ? label : "(" + label + ")");
    }
    return out;
}

struct MenuFixture {
    NullView view;
    TextPane pane{view};
};

TEST(PaneMenu, LinuxOffersRedoAndSelectAllWheneverThereIsText)
{
    MenuFixture f;
    using V = std::vector<std::string>;
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Linux, f.pane, false)),
              (V{"(&Undo)", "(&Redo)", "|", "(Cu&t)", "(&Copy)", "(&Paste)", "(Delete)", "|", "(Select All)"}));
    f.pane.replace({}, {}, "ab");
    f.pane.selectAll();
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Linux, f.pane, true)),
              (V{"&Undo", "(&Redo)", "|", "Cu&t", "&Copy", "&Paste", "Delete", "|", "Select All"}));
    f.pane.undo();
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Linux, f.pane, false)),
              (V{"(&Undo)", "&Redo", "|", "(Cu&t)", "(&Copy)", "(&Paste)", "(Delete)", "|", "(Select All)"}));
}

TEST(PaneMenu, WindowsHasNoRedoAndSelectAllOnlyWhileNotAllIsSelected)
{
    MenuFixture f;
    using V = std::vector<std::string>;
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Windows, f.pane, true)),
              (V{"(&Undo)", "|", "(Cu&t)", "(&Copy)", "&Paste", "(&Delete)", "|", "(Select &All)"}));
    f.pane.replace({}, {}, "abc");
    f.pane.select({0, 1}, {0, 2});
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Windows, f.pane, false)),
              (V{"&Undo", "|", "Cu&t", "&Copy", "(&Paste)", "&Delete", "|", "Select &All"}));
    f.pane.selectAll();
    EXPECT_EQ(shown(paneContextMenu(PaneSystem::Windows, f.pane, false)),
              (V{"&Undo", "|", "Cu&t", "&Copy", "(&Paste)", "&Delete", "|", "(Select &All)"}));
}

TEST(PaneMenu, EachItemsCommandDoesWhatItSays)
{
    MenuFixture f;
    f.pane.replace({}, {}, "abc");
    f.pane.select({0, 1}, {0, 2});
    for (const PaneSystem system : {PaneSystem::Linux, PaneSystem::Windows}) {
        std::vector<C> commands;
        for (const PaneMenuItem& item : paneContextMenu(system, f.pane, false)) commands.push_back(item.command);
        std::vector<C> want{C::Undo, C::Cut, C::Copy, C::Paste, C::DeleteSelection, C::SelectAll};
        if (system == PaneSystem::Linux) want.insert(want.begin() + 1, C::Redo);
        EXPECT_EQ(commands, want);
    }
    f.pane.execute(C::DeleteSelection);
    EXPECT_EQ(f.pane.content().text(), "ac");
}

} // namespace
