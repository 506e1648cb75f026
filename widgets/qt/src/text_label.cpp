// The self-sizing label, and the font that makes a label's text fit a width.
#include "velmoor/widgets/text_label.h"

#include <algorithm>
#include <cmath>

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

QFont FontToFit(const QFont& font, const QString& text, int maxWidth)
{
    // Measured as the window measures a self-sizing label: by its size hint.
    TLabel probe;
    probe.setText(text);
    auto widthAt = [&probe](const QFont& candidate) {
        probe.setFont(candidate);
        return probe.sizeHint().width();
    };
    const int width = widthAt(font);
    if (width <= maxWidth || width <= 0 || maxWidth <= 0) return font;

    // Sizes in steps: tenths of a point, or pixels.
    const bool inPoints = font.pointSizeF() > 0;
    const int scale = inPoints ? 10 : 1;
    const int original = inPoints ? static_cast<int>(std::floor(font.pointSizeF() * scale + 1e-6)) : font.pixelSize();
    if (original <= 1) return font;
    auto sized = [&](int steps) {
        QFont candidate = font;
        if (inPoints) candidate.setPointSizeF(static_cast<double>(steps) / scale);
        else candidate.setPixelSize(steps);
        return candidate;
    };
    // Widths grow about in proportion to the size; hinting makes the last
    // steps uneven, so the proportional guess is walked down until the text
    // fits, then up while a larger size still fits.
    int steps = std::clamp(static_cast<int>(static_cast<long long>(original) * maxWidth / width), 1, original - 1);
    while (steps > 1 && widthAt(sized(steps)) > maxWidth) --steps;
    while (steps + 1 < original && widthAt(sized(steps + 1)) <= maxWidth) ++steps;
    return sized(steps);
}

} // namespace velmoor
