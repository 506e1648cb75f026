#pragma once
// The generic controls a layout description may name: a push button and a
// vertical splitter bar. Both hand their events to handlers bound by name;
// the splitter's drags are limited and applied by the window's layout.
#include "velmoor/form/layout.h"
#include "velmoor/widgets/events.h"

#include <QPushButton>
#include <QWidget>

namespace velmoor {

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    TNotifyEvent OnClick;
};

class TSplitter : public QWidget, public form::LayoutMember {
    Q_OBJECT
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
public:
    explicit TSplitter(QWidget* parent = nullptr);

    // The least left edge of the bar, in device pixels; not scaled.
    int MinSize() const { return minSize_; }
    void SetMinSize(int value) { minSize_ = value; }

    TCanOffsetEvent OnCanOffset;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    form::SplitterDrag::CanOffset canOffset();

    int minSize_ = form::kDefaultSplitterMinSize;
    form::SplitterDrag drag_;
};

} // namespace velmoor
