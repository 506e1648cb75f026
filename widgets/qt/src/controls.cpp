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
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    pressGlobalX_ = qRound(event->globalPosition().x());
    pressLeft_ = x();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) dragTo(qRound(event->globalPosition().x()));
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragTo(qRound(event->globalPosition().x()));
    dragging_ = false;
}

void TSplitter::dragTo(int globalX)
{
    auto* form = qobject_cast<TForm*>(window());
    int offset = pressLeft_ + (globalX - pressGlobalX_) - x();
    if (form) offset = form->LimitSplitterOffset(this, offset);
    bool accept = true;
    if (OnCanOffset) InvokeHandler([&] { OnCanOffset(this, offset, accept); });
    if (!accept || offset == 0) return;
    if (form) form->MoveSplitter(this, x() + offset);
    else move(x() + offset, y());
}

void TSplitter::paintEvent(QPaintEvent*)
{
    // A plain bar in the window's own colour, no bevel.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

} // namespace velmoor
