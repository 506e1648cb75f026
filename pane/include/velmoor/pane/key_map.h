#pragma once
// The keys of a text pane, one table for both systems: a key with the
// modifiers held to one of the pane's commands. Most rows hold on both
// systems; a row that belongs to one system's stock pane is marked as its
// own: on Linux the plain-text editor's X11 key bindings (Ctrl+K deletes to
// the end of the line, Ctrl+E goes to the end of the row, the Sun keyboard's
// F14-F20 keys), on Windows the edit box's (Alt+Backspace undoes, Ctrl+Delete
// deletes to the end of the line, Shift+Delete with nothing selected is a
// Backspace). A view
// translates its key codes to the values below and asks the table; a key
// that is in no row of its system is left to the view (Tab moves the focus,
// typed text is inserted).
//
// The context menu of a pane comes from here too: its items in the order
// each system's stock pane shows them, with their labels and with whether
// each can be chosen now, from the model's state.
#include "velmoor/pane/text_pane.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmoor {

enum class PaneSystem : std::uint8_t {
    Linux = 1,
    Windows = 2,
};

// The keys the table knows. Letters are the ones some row uses; a view
// turns a letter key into one with paneKeyOfLetter.
enum class PaneKey : std::uint8_t {
    Other, // a key no row uses
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Backspace,
    Delete,
    Insert,
    Return,
    Enter, // the keypad's
    F14,   // Undo on a Sun keyboard
    F16,   // Copy
    F18,   // Paste
    F20,   // Cut
    A,
    C,
    D,
    E,
    K,
    V,
    X,
    Y,
    Z,
};

// The modifiers held with a key, as bits. A keypad key is the same key as
// its main-keyboard twin: views leave the keypad out.
enum PaneModifier : unsigned {
    kPaneShift = 1,
    kPaneCtrl = 2,
    kPaneAlt = 4,
    kPaneMeta = 8,
};

// The key of a letter, in either case; PaneKey::Other for any other
// character and for letters no row uses.
PaneKey paneKeyOfLetter(char32_t letter);

// One row of the table: `systems` holds the bits of the PaneSystem values
// the row belongs to.
struct PaneKeyRow {
    PaneKey key;
    unsigned modifiers;
    PaneCommand command;
    unsigned systems;
};

inline constexpr unsigned kBothSystems =
    static_cast<unsigned>(PaneSystem::Linux) | static_cast<unsigned>(PaneSystem::Windows);

// Every row, in the table's order.
std::span<const PaneKeyRow> paneKeyRows();

// The command of a key with exactly these modifiers on a system, or none.
std::optional<PaneCommand> paneCommandOf(PaneSystem system, PaneKey key, unsigned modifiers);

// One item of a pane's context menu. `separatorBefore` draws a line above it.
struct PaneMenuItem {
    PaneCommand command;
    std::string_view label; // with its access key marked by '&'
    bool enabled;
    bool separatorBefore;
};

// The context menu of a pane on a system: Undo, Redo where the system's
// stock pane has it (Linux), Cut, Copy, Paste, Delete and Select All.
// `canPaste` says whether the clipboard holds text, which only the view can
// ask.
std::vector<PaneMenuItem> paneContextMenu(PaneSystem system, const TextPane& pane, bool canPaste);

} // namespace velmoor
