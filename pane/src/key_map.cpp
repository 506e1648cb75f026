// The keys of a text pane and its context menu, for both systems (see
// key_map.h).
#include "velmoor/pane/key_map.h"

#include <array>

namespace velmoor {

namespace {

using C = PaneCommand;
using K = PaneKey;
constexpr unsigned kNone = 0;
constexpr unsigned kShift = kPaneShift;
constexpr unsigned kCtrl = kPaneCtrl;
constexpr unsigned kAlt = kPaneAlt;
constexpr unsigned kLinux = static_cast<unsigned>(PaneSystem::Linux);
constexpr unsigned kWindows = static_cast<unsigned>(PaneSystem::Windows);
constexpr unsigned kBoth = kBothSystems;

// Left and Right move on screen, so they follow a right-to-left line the way
// it is shown. Home and End go to the ends of the row on screen.
constexpr PaneKeyRow kRows[] = {
    // moving and selecting
    {K::Right, kNone, C::MoveRight, kBoth},
    {K::Left, kNone, C::MoveLeft, kBoth},
    {K::Right, kShift, C::SelectRight, kBoth},
    {K::Left, kShift, C::SelectLeft, kBoth},
    {K::Right, kCtrl, C::MoveNextWord, kBoth},
    {K::Left, kCtrl, C::MovePreviousWord, kBoth},
    {K::Right, kCtrl | kShift, C::SelectNextWord, kBoth},
    {K::Left, kCtrl | kShift, C::SelectPreviousWord, kBoth},
    {K::Home, kNone, C::MoveStartOfRow, kBoth},
    {K::End, kNone, C::MoveEndOfRow, kBoth},
    {K::E, kCtrl, C::MoveEndOfRow, kLinux},
    {K::Home, kShift, C::SelectStartOfRow, kBoth},
    {K::End, kShift, C::SelectEndOfRow, kBoth},
    {K::Home, kCtrl, C::MoveStartOfDocument, kBoth},
    {K::End, kCtrl, C::MoveEndOfDocument, kBoth},
    {K::Home, kCtrl | kShift, C::SelectStartOfDocument, kBoth},
    {K::End, kCtrl | kShift, C::SelectEndOfDocument, kBoth},
    {K::Down, kNone, C::MoveNextRow, kBoth},
    {K::Up, kNone, C::MovePreviousRow, kBoth},
    {K::Down, kShift, C::SelectNextRow, kBoth},
    {K::Up, kShift, C::SelectPreviousRow, kBoth},
    // The edit box moves by rows with Ctrl held too.
    {K::Down, kCtrl, C::MoveNextRow, kWindows},
    {K::Up, kCtrl, C::MovePreviousRow, kWindows},
    {K::Down, kCtrl | kShift, C::SelectNextRow, kWindows},
    {K::Up, kCtrl | kShift, C::SelectPreviousRow, kWindows},
    {K::PageDown, kNone, C::MoveNextPage, kBoth},
    {K::PageUp, kNone, C::MovePreviousPage, kBoth},
    {K::PageDown, kShift, C::SelectNextPage, kBoth},
    {K::PageUp, kShift, C::SelectPreviousPage, kBoth},
    {K::PageDown, kCtrl, C::MoveNextPage, kWindows},
    {K::PageUp, kCtrl, C::MovePreviousPage, kWindows},
    {K::PageDown, kCtrl | kShift, C::SelectNextPage, kWindows},
    {K::PageUp, kCtrl | kShift, C::SelectPreviousPage, kWindows},
    {K::A, kCtrl, C::SelectAll, kBoth},
    // undo and redo
    {K::Z, kCtrl, C::Undo, kBoth},
    {K::F14, kNone, C::Undo, kLinux},
    {K::Backspace, kAlt, C::Undo, kWindows},
    {K::Z, kCtrl | kShift, C::Redo, kBoth},
    {K::Y, kCtrl, C::Redo, kWindows},
    // the clipboard
    {K::C, kCtrl, C::Copy, kBoth},
    {K::Insert, kCtrl, C::Copy, kBoth},
    {K::F16, kNone, C::Copy, kLinux},
    {K::X, kCtrl, C::Cut, kBoth},
    {K::Delete, kShift, C::Cut, kLinux},
    {K::Delete, kShift, C::CutOrDeletePreviousChar, kWindows},
    {K::F20, kNone, C::Cut, kLinux},
    {K::V, kCtrl, C::Paste, kBoth},
    {K::Insert, kShift, C::Paste, kBoth},
    {K::F18, kNone, C::Paste, kLinux},
    {K::Insert, kCtrl | kShift, C::PastePrimary, kLinux},
    {K::Insert, kCtrl | kShift, C::Paste, kWindows},
    // erasing
    {K::Backspace, kNone, C::DeletePreviousChar, kBoth},
    {K::Backspace, kShift, C::DeletePreviousChar, kBoth},
    {K::Backspace, kCtrl, C::DeleteStartOfWord, kBoth},
    {K::Delete, kNone, C::DeleteNextChar, kBoth},
    {K::D, kCtrl, C::DeleteNextChar, kLinux},
    {K::Delete, kCtrl, C::DeleteEndOfWord, kLinux},
    {K::K, kCtrl, C::DeleteEndOfLine, kLinux},
    {K::Delete, kCtrl, C::DeleteEndOfLine, kWindows},
    // line breaks
    {K::Return, kNone, C::InsertLineBreak, kBoth},
    {K::Return, kShift, C::InsertLineBreak, kBoth},
    {K::Enter, kNone, C::InsertLineBreak, kBoth},
    {K::Enter, kShift, C::InsertLineBreak, kBoth},
    {K::Return, kCtrl, C::InsertLineBreak, kWindows},
    {K::Enter, kCtrl, C::InsertLineBreak, kWindows},
};

} // namespace

PaneKey paneKeyOfLetter(char32_t letter)
{
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    switch (letter) {
    case 'A':
        return K::A;
    case 'C':
        return K::C;
    case 'D':
        return K::D;
    case 'E':
        return K::E;
    case 'K':
        return K::K;
    case 'V':
        return K::V;
    case 'X':
        return K::X;
    case 'Y':
        return K::Y;
    case 'Z':
        return K::Z;
    default:
        return K::Other;
    }
}

std::span<const PaneKeyRow> paneKeyRows()
{
    return kRows;
}

std::optional<PaneCommand> paneCommandOf(PaneSystem system, PaneKey key, unsigned modifiers)
{
    if (key == K::Other) return std::nullopt;
    const auto bit = static_cast<unsigned>(system);
    for (const PaneKeyRow& row : kRows)
        if (row.key == key && row.modifiers == modifiers && (row.systems & bit)) return row.command;
    return std::nullopt;
}

std::vector<PaneMenuItem> paneContextMenu(PaneSystem system, const TextPane& pane, bool canPaste)
{
    const bool selected = pane.hasSelection();
    std::vector<PaneMenuItem> items;
    if (system == PaneSystem::Linux) {
        // As the plain-text editor: Select All whenever there is text.
        items = {
            {C::Undo, "&Undo", pane.isUndoAvailable(), false},
            {C::Redo, "&Redo", pane.isRedoAvailable(), false},
            {C::Cut, "Cu&t", selected, true},
            {C::Copy, "&Copy", selected, false},
            {C::Paste, "&Paste", canPaste, false},
            {C::DeleteSelection, "Delete", selected, false},
            {C::SelectAll, "Select All", !pane.content().empty(), true},
        };
    } else {
        // As the edit box: no Redo, and Select All only while not all of
        // the text is selected.
        const bool everything = pane.selectionStart() == PaneText::Pos{} && pane.selectionEnd() == pane.content().end();
        items = {
            {C::Undo, "&Undo", pane.isUndoAvailable(), false},
            {C::Cut, "Cu&t", selected, true},
            {C::Copy, "&Copy", selected, false},
            {C::Paste, "&Paste", canPaste, false},
            {C::DeleteSelection, "&Delete", selected, false},
            {C::SelectAll, "Select &All", !everything, true},
        };
    }
    return items;
}

} // namespace velmoor
