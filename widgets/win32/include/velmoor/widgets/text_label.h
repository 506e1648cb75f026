#pragma once
// A label that sizes itself to its text; the window's layout re-places it
// whenever the text changes, so it grows and shrinks about its centre. A
// system static control; "&" is shown as it is, never as an access key.
#include "velmoor/form/layout.h"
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

} // namespace velmoor
