#include "velmoor/widgets/text_label.h"

#include "velmoor/widgets/form.h"

namespace velmoor {

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(std::string_view text)
{
    setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (auto* form = qobject_cast<TForm*>(window())) form->Realign();
}

std::string TLabel::caption() const
{
    return text().toStdString();
}

} // namespace velmoor
