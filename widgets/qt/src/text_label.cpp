// The auto-sized label on a Qt label widget.
#include "velmoor/widgets/text_label.h"

namespace velmoor {

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(std::string_view text)
{
    setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (host_) host_->ContentChanged(index_);
}

std::string TLabel::caption() const
{
    return text().toStdString();
}

} // namespace velmoor
