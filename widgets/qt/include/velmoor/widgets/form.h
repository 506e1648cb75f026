#pragma once
// A top-level window built from its layout description, the Qt Designer form
// stored as the resource ":/forms/<class name>.ui". The form layer reads the
// description into its control table and places the controls; this class
// makes a widget of each control, sets its properties, binds the fields and
// the handlers named in the description, and keeps the widgets where the
// layout puts them.
#include "velmoor/form/description.h"
#include "velmoor/form/errors.h"
#include "velmoor/form/layout.h"
#include "velmoor/widgets/events.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace velmoor {

// A control class the layout description may name, made by the form.
using ControlFactory = std::function<QWidget*(QWidget* parent)>;
void RegisterControlClass(const QString& className, ControlFactory factory);

class TForm : public QWidget, private form::LayoutHost {
    Q_OBJECT
public:
    // className names the window class, and with it the layout description.
    explicit TForm(std::string className);
    ~TForm() override;

    const std::string& ClassName() const { return className_; }

    // The second half of the construction, run by CreateForm once the object
    // exists: applies the layout description, binds fields and handlers,
    // runs the creation handler and scales the window to the screen density.
    void AfterConstruction();

    // Makes the window visible at its bounds and gives the focus to the first
    // control in tab order.
    void ShowWindow();

    // The window caption.
    void SetCaption(std::string_view caption);

    // Places every control by its anchoring from the present client size.
    void Realign();

    // The design client size and the density factor in force.
    QSize DesignClientSize() const;
    int PixelsPerInch() const { return layout_.pixelsPerInch(); }

protected:
    // Names a field: after the description is applied the field points at
    // the control of that name.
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

    // form::LayoutHost
    void ContentChanged(std::size_t control) override;
    int LimitSplitterOffset(std::size_t bar, int offset) const override;
    void MoveSplitter(std::size_t bar, int newLeft) override;

    void loadDescription();
    void createControls(const form::FormDescription& description);
    void fitFontToLabels(const form::FormDescription& description);
    void bindFieldsAndHandlers(const form::FormDescription& description);
    void scaleTo(int pixelsPerInch);

    std::string className_;
    std::vector<Field> fields_;
    QHash<QString, TNotifyEvent> notifyHandlers_;
    QHash<QString, TCanOffsetEvent> canOffsetHandlers_;
    TNotifyEvent onCreate_;
    form::FormLayout layout_;
    std::vector<QWidget*> controls_; // in the order of the layout's control table
    bool realigning_ = false;
    bool built_ = false;
};

} // namespace velmoor
