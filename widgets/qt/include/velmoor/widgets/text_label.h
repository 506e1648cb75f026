#pragma once
// A label that sizes itself to its text; the window's layout re-places it
// whenever the text changes, so it grows and shrinks about its centre.
#include "velmoor/form/layout.h"
#include "velmoor/tally/pane.h"

#include <QLabel>

namespace velmoor {

class TLabel : public QLabel, public Label {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    void setCaption(std::string_view text) override;
    std::string caption() const override;

    // The layout that places the label as its control `index`.
    void AttachToLayout(form::LayoutHost* host, std::size_t index)
    {
        host_ = host;
        index_ = index;
    }

private:
    form::LayoutHost* host_ = nullptr;
    std::size_t index_ = 0;
};

} // namespace velmoor
