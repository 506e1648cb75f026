// Windows built from their layout descriptions on Qt widgets: the widgets
// are made from the form layer's control table and placed by its rules.
#include "velmoor/widgets/form.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/controls.h"
#include "velmoor/widgets/memo.h"
#include "velmoor/widgets/text_label.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>

#include <algorithm>

namespace velmoor {

namespace {

QHash<QString, ControlFactory>& controlClasses()
{
    static QHash<QString, ControlFactory> classes{
        {QStringLiteral("TButton"), [](QWidget* parent) -> QWidget* { return new TButton(parent); }},
        {QStringLiteral("TSplitter"), [](QWidget* parent) -> QWidget* { return new TSplitter(parent); }},
        {QStringLiteral("TMemo"), [](QWidget* parent) -> QWidget* { return new TMemo(parent); }},
        {QStringLiteral("TLabel"), [](QWidget* parent) -> QWidget* { return new TLabel(parent); }},
    };
    return classes;
}

QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QVariant toVariant(const form::Value& v)
{
    switch (v.kind) {
    case form::Value::Kind::Number:
        return QVariant(static_cast<int>(v.number));
    case form::Value::Kind::Bool:
        return QVariant(v.boolean);
    case form::Value::Kind::Rect:
        return QVariant(QRect(v.rect.left, v.rect.top, v.rect.width, v.rect.height));
    case form::Value::Kind::String:
        break;
    }
    return QVariant(toQString(v.text));
}

// Properties the form layer reads itself; the widgets are not given them.
bool layoutProperty(const std::string& name)
{
    return name == "Anchors" || name == "AutoSize" || name == "LeftControl" || name == "RightControl" ||
           name == "OnClick" || name == "OnCanOffset" || name == "OnCreate" || name == "Left" || name == "Top";
}

void applyProperties(QWidget* widget, const form::ControlDescription& c)
{
    for (const form::Property& p : c.properties) {
        if (layoutProperty(p.name)) continue;
        // A standard property the widget lacks becomes a dynamic one, as the
        // designer's own loader does; the program's settings are declared
        // properties of its control classes (WordWrap, MinSize).
        widget->setProperty(p.name.c_str(), toVariant(p.value));
    }
}

QRect toQRect(const form::Rect& r)
{
    return QRect(r.left, r.top, r.width, r.height);
}

} // namespace

void RegisterControlClass(const QString& className, ControlFactory factory)
{
    controlClasses().insert(className, std::move(factory));
}

TForm::TForm(std::string className) : QWidget(nullptr), className_(std::move(className)) {}

TForm::~TForm() = default;

void TForm::PublishHandler(const char* name, TNotifyEvent handler)
{
    notifyHandlers_.insert(QString::fromLatin1(name), std::move(handler));
}

void TForm::PublishHandler(const char* name, TCanOffsetEvent handler)
{
    canOffsetHandlers_.insert(QString::fromLatin1(name), std::move(handler));
}

void TForm::SetCaption(std::string_view caption)
{
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
}

void TForm::AfterConstruction()
{
    loadDescription();
    built_ = true;
    if (onCreate_) {
        // An error in the creation handler is reported at once; the creation goes on.
        try {
            onCreate_(this);
        } catch (...) {
            Application->HandleException(std::current_exception());
        }
    }
    if (Application && Application->Scaled) scaleTo(Application->ScreenDensity());
    const form::Point at = layout_.position();
    setGeometry(QRect(QPoint(at.x, at.y), size()));
    Realign();
}

void TForm::loadDescription()
{
    const QString resource = QStringLiteral(":/forms/%1.ui").arg(toQString(className_));
    QFile file(resource);
    if (!file.exists()) {
        if (RequireDerivedFormResource) throw EResNotFound("Resource " + className_ + " not found");
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) throw EResNotFound("Resource " + className_ + " cannot be read");
    const QByteArray bytes = file.readAll();
    const form::FormDescription description =
        form::ParseFormDescription(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (description.className != className_)
        throw ELayoutError("Resource " + className_ + " describes the window class " + description.className);
    layout_ = form::FormLayout(description);
    createControls(description);
    bindFieldsAndHandlers(description);
}

void TForm::createControls(const form::FormDescription& d)
{
    setObjectName(toQString(d.window.name));
    applyProperties(this, d.window);
    resize(d.window.bounds.width, d.window.bounds.height);
    fitFontToLabels(d);
    const auto& classes = controlClasses();
    controls_.clear();
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const form::ControlDescription& c = d.controls[i];
        auto it = classes.constFind(toQString(c.className));
        if (it == classes.constEnd()) throw ELayoutError("Class " + c.className + " not found");
        QWidget* control = (*it)(this);
        control->setObjectName(toQString(c.name));
        control->setGeometry(toQRect(c.bounds));
        applyProperties(control, c);
        if (auto* label = qobject_cast<TLabel*>(control)) label->AttachToLayout(this, i);
        if (auto* splitter = qobject_cast<TSplitter*>(control)) {
            splitter->SetMinSize(layout_.SplitterMinSize(i));
            splitter->AttachToLayout(this, i);
        }
        controls_.push_back(control);
    }
    QWidget* previous = nullptr;
    for (const std::string& name : d.tabOrder) {
        QWidget* control = controls_[static_cast<std::size_t>(d.indexOf(name))];
        if (previous) QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

void TForm::fitFontToLabels(const form::FormDescription& d)
{
    // The desktop's font, made smaller where a self-sizing label's text would
    // not fit its room (form::FitFontToLabels). Set before the controls are
    // made, so that every control takes the same font.
    const int density = Application ? Application->ScreenDensity() : form::kDesignPixelsPerInch;
    const QFont font = QApplication::font();
    const int base = FontSteps(font);
    const int steps = form::FitFontToLabels(base, d, density, LabelWidthIn(font));
    setFont(steps == base ? font : FontAtSteps(font, steps));
}

void TForm::bindFieldsAndHandlers(const form::FormDescription& d)
{
    for (const Field& field : fields_) {
        QObject* control = findChild<QObject*>(field.name, Qt::FindDirectChildrenOnly);
        if (!control || !field.bind(control))
            throw ELayoutError("Control " + field.name.toStdString() + " is missing from the layout description");
    }
    auto notify = [this](const std::string& name) {
        auto it = notifyHandlers_.constFind(toQString(name));
        if (it == notifyHandlers_.constEnd()) throw ELayoutError("Handler " + name + " not found");
        return *it;
    };
    if (auto name = d.window.stringProperty("OnCreate")) onCreate_ = notify(*name);
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        if (auto* button = qobject_cast<TButton*>(controls_[i])) {
            if (auto name = d.controls[i].stringProperty("OnClick")) button->OnClick = notify(*name);
        }
        if (auto* splitter = qobject_cast<TSplitter*>(controls_[i])) {
            if (auto name = d.controls[i].stringProperty("OnCanOffset")) {
                auto it = canOffsetHandlers_.constFind(toQString(*name));
                if (it == canOffsetHandlers_.constEnd()) throw ELayoutError("Handler " + *name + " not found");
                splitter->OnCanOffset = *it;
            }
        }
    }
}

void TForm::scaleTo(int ppi)
{
    const int from = layout_.pixelsPerInch();
    if (!layout_.ScaleTo(ppi)) return;
    resize(form::Scale(width(), ppi, from), form::Scale(height(), ppi, from));
}

QSize TForm::DesignClientSize() const
{
    return QSize(layout_.designClient().width, layout_.designClient().height);
}

void TForm::Realign()
{
    if (!built_ || realigning_) return;
    realigning_ = true;
    const std::vector<form::Rect> bounds = layout_.Place(form::Size{width(), height()}, [this](std::size_t i) {
        const QSize hint = controls_[i]->sizeHint();
        return form::Size{hint.width(), hint.height()};
    });
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const QRect r = toQRect(bounds[i]);
        if (controls_[i]->geometry() != r) controls_[i]->setGeometry(r);
    }
    realigning_ = false;
}

void TForm::ContentChanged(std::size_t)
{
    Realign();
}

int TForm::LimitSplitterOffset(std::size_t bar, int offset) const
{
    return layout_.LimitSplitterOffset(bar, offset, form::Size{width(), height()});
}

void TForm::MoveSplitter(std::size_t bar, int newLeft)
{
    layout_.MoveSplitter(bar, newLeft);
    Realign();
}

void TForm::ShowWindow()
{
    if (Application && Application->Scaled) scaleTo(Application->ScreenDensity());
    show();
    raise();
    activateWindow();
    // The first control in tab order that takes the focus gets it.
    QWidget* w = this;
    while ((w = w->nextInFocusChain()) != this) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() && w->window() == this) {
            w->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void TForm::closeEvent(QCloseEvent* event)
{
    // Closing the main window ends the program the way the quit button does;
    // the window stays until the loop has ended.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Realign();
}

} // namespace velmoor
