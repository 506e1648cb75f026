#pragma once
// A label that sizes itself to its text; the window's layout re-places it
// whenever the text changes, so it grows and shrinks about its centre. A
// system static control; "&" is shown as it is, never as an access key.
// Also how the form layer's font rule measures a label's text through GDI.
#include "velmoor/form/layout.h"
#include "velmoor/form/text_fit.h"
#include "velmoor/tally/pane.h"
#include "velmoor/widgets/control.h"

namespace velmoor {

class TLabel : public TControl, public Label, public form::LayoutMember {
public:
    void setCaption(std::string_view text) override;
    std::string caption() const override;

    form::Size NaturalSize() const override;

protected:
    void CreateHandle(HWND parent, int id, const form::ControlDescription& description) override;
};

// A font's size in the steps of the font rule: the pixels of its height
// (lfHeight, character or cell height by its sign); and the font described
// at another height in those steps, its sign and proportions kept.
int FontSteps(const LOGFONTW& font);
LOGFONTW FontAtSteps(const LOGFONTW& font, int steps);

// The width of a text, one line, in the font described by `font` made at a
// height in steps (the description itself at its own size): the font made
// by CreateFontIndirectW, the text measured by GetTextExtentPoint32W on the
// screen, where the labels show it.
form::TextWidthAt LabelWidthIn(const LOGFONTW& font);

} // namespace velmoor
