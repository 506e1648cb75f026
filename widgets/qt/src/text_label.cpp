// The self-sizing label, and the font that makes a label's text fit a width.
#include "velmoor/widgets/text_label.h"

#include <cmath>
#include <memory>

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

namespace {

// Sizes in whole steps: tenths of a point, or pixels for a font set in pixels.
bool setInPoints(const QFont& font)
{
    return font.pointSizeF() > 0;
}

} // namespace

int FontSteps(const QFont& font)
{
    return setInPoints(font) ? static_cast<int>(std::floor(font.pointSizeF() * 10 + 1e-6)) : font.pixelSize();
}

QFont FontAtSteps(const QFont& font, int steps)
{
    QFont sized = font;
    if (setInPoints(font)) sized.setPointSizeF(static_cast<double>(steps) / 10);
    else sized.setPixelSize(steps);
    return sized;
}

form::TextWidthAt LabelWidthIn(const QFont& font)
{
    // Measured as the window measures a self-sizing label: by its size hint.
    // The base size stands for the font itself, which may lie between steps.
    auto probe = std::make_shared<TLabel>();
    const int base = FontSteps(font);
    return [probe, font, base](std::string_view text, int steps) {
        probe->setFont(steps == base ? font : FontAtSteps(font, steps));
        probe->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return probe->sizeHint().width();
    };
}

QFont FontToFit(const QFont& font, const QString& text, int maxWidth)
{
    const QByteArray utf8 = text.toUtf8();
    const int base = FontSteps(font);
    const int steps = form::FitTextSize(base, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                        maxWidth, LabelWidthIn(font));
    return steps == base ? font : FontAtSteps(font, steps);
}

} // namespace velmoor
