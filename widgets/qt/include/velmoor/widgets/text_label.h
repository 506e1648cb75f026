#pragma once
// A label that sizes itself to its text; the window re-places it whenever the
// text changes, so it grows and shrinks about its centre.
#include "velmoor/tally/pane.h"

#include <QLabel>

namespace velmoor {

class TLabel : public QLabel, public Label {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);

    void setCaption(std::string_view text) override;
    std::string caption() const override;
};

} // namespace velmoor
