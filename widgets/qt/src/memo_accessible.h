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
// pane calls it from its constructor. When a screen reader already listens,
// the accessibility layer may have looked at the pane while it was still
// being built and so given it a plain scroll area's interface; that one is
// then replaced, so the pane is seen as a text from its first moment.
void installMemoAccessibility(TMemo* pane);

} // namespace velmoor
