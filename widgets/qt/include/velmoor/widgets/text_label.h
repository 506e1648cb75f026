#pragma once
// A label that sizes itself to its text; the window's layout re-places it
// whenever the text changes, so it grows and shrinks about its centre. Also
// how the form layer's font rule measures a label's text, and that rule
// applied to one text and one width.
#include "velmoor/form/layout.h"
#include "velmoor/form/text_fit.h"
#include "velmoor/tally/pane.h"

#include <QFont>
#include <QLabel>

namespace velmoor {

class TLabel : public QLabel, public Label, public form::LayoutMember {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    void setCaption(std::string_view text) override;
    std::string caption() const override;
};

// A font's size in the steps of the form layer's font rule: tenths of a
// point (rounded down), or pixels for a font set in pixels; and the font at
// another size in those steps.
int FontSteps(const QFont& font);
QFont FontAtSteps(const QFont& font, int steps);

// The width a label shows a text at in the font at a size in steps (the
// font itself at its own size), measured with the font's metrics at the
// screen's present density.
form::TextWidthAt LabelWidthIn(const QFont& font);

// The font's family at the largest size no larger than the font's own at
// which a label shows text at most maxWidth pixels wide, by the form layer's
// rule; a font in which the text already fits comes back unchanged.
QFont FontToFit(const QFont& font, const QString& text, int maxWidth);

} // namespace velmoor
