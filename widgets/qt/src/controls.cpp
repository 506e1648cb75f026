// The push button and the splitter bar on Qt widgets.
#include "velmoor/widgets/controls.h"

#include "velmoor/widgets/application.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmoor {

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // Neither button is a default button, so Enter never presses one.
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) InvokeHandler([this] { OnClick(this); });
    });
}

TSplitter::TSplitter(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !host_) return;
    drag_.Press(qRound(event->globalPosition().x()), x());
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_.Active()) drag_.Move(qRound(event->globalPosition().x()), x(), *host_, index_, canOffset());
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!drag_.Active() || event->button() != Qt::LeftButton) return;
    drag_.Release(qRound(event->globalPosition().x()), x(), *host_, index_, canOffset());
}

form::SplitterDrag::CanOffset TSplitter::canOffset()
{
    if (!OnCanOffset) return {};
    return [this](int& offset, bool& accept) { InvokeHandler([&] { OnCanOffset(this, offset, accept); }); };
}

void TSplitter::paintEvent(QPaintEvent*)
{
    // A plain bar in the window's own colour, no bevel.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

} // namespace velmoor
