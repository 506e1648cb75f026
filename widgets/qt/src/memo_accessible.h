#pragma once
// What a screen reader (and any other assistive program on the accessibility
// bus) sees of a text pane: an editable multi-line text it can read by range,
// by character, word, sentence and line, whose caret and selection it can
// read and set, whose characters it can locate on screen, and which it can
// edit. Offsets are UTF-16 offsets in the pane's whole text with each line
// break one character, "\n", as other editors count for the accessibility
// layer; each answer reads only the part of the text it needs and asks the
// store for a bounded number of UTF-16 counts, so a pane of hundreds of
// megabytes stays answerable. The pane's own notices (memo.cpp) count and
// spell their text with the helpers below, so that they agree with the
// answers.
#include "velmoor/pane/pane_text.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmoor {

class TMemo;

// Installs, once, the factory that gives every pane its accessible text; a
// pane calls it from its constructor. With a screen reader listening, the
// pane gets its accessible text at once, so even a caret move before anyone
// asked about the pane is heard.
void installMemoAccessibility(TMemo* pane);

// The accessible offset of a place: one store query, whatever the text's size.
std::int64_t accessibleOffsetOf(const PaneText& text, PaneText::Pos at);

// UTF-8 as accessible text: every character kept (a U+FEFF at its start
// too), each CR LF one "\n", and at most the first maxBytes bytes of the
// UTF-8 (cut at a character), so that a notice never grows with the text.
QString accessibleNoticeText(std::string_view utf8, std::size_t maxBytes);
// The start of the pane's text as accessible text, at most maxBytes of its
// UTF-8 (line breaks counted as one byte each).
QString accessibleNoticeStart(const PaneText& text, std::size_t maxBytes);

} // namespace velmoor
