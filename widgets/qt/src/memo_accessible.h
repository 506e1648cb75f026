#pragma once
// What a screen reader (and any other assistive program on the accessibility
// bus) sees of a text pane: an editable multi-line text it can read by range,
// by character, word, sentence and line, whose caret and selection it can
// read and set, whose characters it can locate on screen, and which it can
// edit. Offsets are UTF-16 offsets in the pane's whole text (line breaks as
// CR LF), as the accessibility layer counts; each answer reads only the part
// of the text it needs, so a pane of hundreds of megabytes stays answerable.
namespace velmoor {

class TMemo;

// Installs, once, the factory that gives every pane its accessible text; a
// pane calls it from its constructor. With a screen reader listening, the
// pane gets its accessible text at once, so even a caret move before anyone
// asked about the pane is heard.
void installMemoAccessibility(TMemo* pane);

} // namespace velmoor
