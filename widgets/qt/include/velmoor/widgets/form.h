#pragma once
// A top-level window built from its layout description: a Qt Designer form
// stored as the resource ":/forms/<class name>.ui". The description gives the
// controls, their design bounds, texts and settings, their anchoring and the
// names of the event handlers, which are looked up in the window's own table.
#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QUiLoader;

#include "velmoor/tally/exceptions.h"

namespace velmoor {

class TSplitter;

// A window class whose layout description is missing or unusable.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCanOffsetEvent = std::function<void(QObject* Sender, int& NewOffset, bool& Accept)>;

// A control class the layout description may name, made by the loader.
using ControlFactory = std::function<QWidget*(QWidget* parent)>;
void RegisterControlClass(const QString& className, ControlFactory factory);

class TForm : public QWidget {
    Q_OBJECT
public:
    TForm();
    ~TForm() override;

    // The second half of the construction, run by CreateForm once the object
    // exists: applies the layout description, binds fields and handlers,
    // runs the creation handler and scales the window to the screen density.
    void AfterConstruction();

    // Makes the window visible at its bounds and gives the focus to the first
    // control in tab order.
    void ShowWindow();

    // Places every control by its anchoring from the present client size.
    void Realign();

    // The design client size and the density factor in force.
    QSize DesignClientSize() const { return designClient_; }
    int PixelsPerInch() const { return pixelsPerInch_; }

    // Splitter drags: the offset limited to what keeps the splitter and its
    // neighbours in the client area, and the move itself.
    int LimitSplitterOffset(const TSplitter* splitter, int offset) const;
    void MoveSplitter(TSplitter* splitter, int newLeft);

protected:
    // Names a field for the loader: after the description is applied the
    // field points at the control of that name.
    template <class C>
    void PublishField(const char* name, C*& field)
    {
        fields_.push_back({QString::fromLatin1(name), [&field](QObject* o) {
                               field = qobject_cast<C*>(o);
                               return field != nullptr;
                           }});
    }
    // Names a handler that the description may bind to a control.
    void PublishHandler(const char* name, TNotifyEvent handler);
    void PublishHandler(const char* name, TCanOffsetEvent handler);

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Field {
        QString name;
        std::function<bool(QObject*)> bind;
    };
    enum Anchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
    struct Placement {
        QWidget* control = nullptr;
        QRect design; // at the density in force
        int anchors = akLeft | akTop;
        bool autoSize = false;
    };
    struct SplitterLink {
        TSplitter* splitter = nullptr;
        int left = 0;              // the splitter's own left edge
        QWidget* before = nullptr; // the control whose right edge follows it
        QWidget* after = nullptr;  // the control whose left edge follows it
        int gapBefore = 0;
        int gapAfter = 0;
    };

    void loadDescription(const QString& className);
    void bindFieldsAndHandlers();
    void recordPlacements();
    void scaleTo(int pixelsPerInch);
    Placement* placementOf(const QWidget* control);
    const Placement* placementOf(const QWidget* control) const;
    const SplitterLink* linkOf(const TSplitter* splitter) const;
    QRect place(const Placement& p) const;

    std::vector<Field> fields_;
    QHash<QString, TNotifyEvent> notifyHandlers_;
    QHash<QString, TCanOffsetEvent> canOffsetHandlers_;
    TNotifyEvent onCreate_;
    std::vector<Placement> placements_;
    std::vector<SplitterLink> splitters_;
    QSize designClient_{0, 0};
    QPoint designPosition_{0, 0};
    int pixelsPerInch_ = 96;
    bool realigning_ = false;
    bool built_ = false;
};

// Rounds numerator / denominator to the nearest integer, halves away from zero.
int RoundDiv(long long numerator, long long denominator);

} // namespace velmoor
