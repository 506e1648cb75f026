#include "velmoor/widgets/form.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/controls.h"

#include <QCloseEvent>
#include <QFile>
#include <QUiLoader>

#include <algorithm>

namespace velmoor {

namespace {

QHash<QString, ControlFactory>& controlClasses()
{
    static QHash<QString, ControlFactory> classes{
        {QStringLiteral("TButton"), [](QWidget* parent) -> QWidget* { return new TButton(parent); }},
        {QStringLiteral("TSplitter"), [](QWidget* parent) -> QWidget* { return new TSplitter(parent); }},
    };
    return classes;
}

// Builds the description's root into the existing window and its controls
// from the registered control classes.
class FormLoader final : public QUiLoader {
public:
    explicit FormLoader(TForm* form) : form_(form) {}

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        if (!rootDone_ && parent == nullptr) {
            rootDone_ = true;
            form_->setObjectName(name);
            return form_;
        }
        const auto& classes = controlClasses();
        if (auto it = classes.constFind(className); it != classes.constEnd()) {
            QWidget* control = (*it)(parent);
            control->setObjectName(name);
            return control;
        }
        return QUiLoader::createWidget(className, parent, name);
    }

private:
    TForm* form_;
    bool rootDone_ = false;
};

QString shortClassName(const QMetaObject* meta)
{
    QString name = QString::fromLatin1(meta->className());
    const auto colon = name.lastIndexOf(QLatin1String("::"));
    return colon < 0 ? name : name.mid(colon + 2);
}

int anchorsFrom(const QVariant& value)
{
    if (!value.isValid()) return 1 | 2; // left and top, the default
    int anchors = 0;
    for (const QString& part : value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString a = part.trimmed();
        if (a == QLatin1String("akLeft")) anchors |= 1;
        else if (a == QLatin1String("akTop")) anchors |= 2;
        else if (a == QLatin1String("akRight")) anchors |= 4;
        else if (a == QLatin1String("akBottom")) anchors |= 8;
        else throw EResNotFound("Invalid anchor " + a.toStdString());
    }
    return anchors;
}

} // namespace

void RegisterControlClass(const QString& className, ControlFactory factory)
{
    controlClasses().insert(className, std::move(factory));
}

int RoundDiv(long long numerator, long long denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const long long twice = 2 * numerator;
    if (numerator >= 0) return static_cast<int>((twice + denominator) / (2 * denominator));
    return -static_cast<int>((-twice + denominator) / (2 * denominator));
}

TForm::TForm() : QWidget(nullptr) {}

TForm::~TForm() = default;

void TForm::PublishHandler(const char* name, TNotifyEvent handler)
{
    notifyHandlers_.insert(QString::fromLatin1(name), std::move(handler));
}

void TForm::PublishHandler(const char* name, TCanOffsetEvent handler)
{
    canOffsetHandlers_.insert(QString::fromLatin1(name), std::move(handler));
}

void TForm::AfterConstruction()
{
    loadDescription(shortClassName(metaObject()));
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
    setGeometry(QRect(designPosition_, size()));
    Realign();
}

void TForm::loadDescription(const QString& className)
{
    QFile file(QStringLiteral(":/forms/%1.ui").arg(className));
    if (!file.exists()) {
        if (RequireDerivedFormResource) throw EResNotFound("Resource " + className.toStdString() + " not found");
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) throw EResNotFound("Resource " + className.toStdString() + " cannot be read");
    FormLoader loader(this);
    QWidget* root = loader.load(&file, nullptr);
    if (root != this) {
        delete root;
        throw EResNotFound("Resource " + className.toStdString() + " is not a window description: " +
                           loader.errorString().toStdString());
    }
    designClient_ = size();
    designPosition_ = QPoint(property("Left").toInt(), property("Top").toInt());
    bindFieldsAndHandlers();
    recordPlacements();
}

void TForm::bindFieldsAndHandlers()
{
    for (const Field& field : fields_) {
        QObject* control = findChild<QObject*>(field.name);
        if (!control || !field.bind(control))
            throw EResNotFound("Control " + field.name.toStdString() + " is missing from the layout description");
    }
    auto notify = [this](const QVariant& name) {
        auto it = notifyHandlers_.constFind(name.toString());
        if (it == notifyHandlers_.constEnd())
            throw EResNotFound("Handler " + name.toString().toStdString() + " not found");
        return *it;
    };
    if (QVariant name = property("OnCreate"); name.isValid()) onCreate_ = notify(name);
    for (TButton* button : findChildren<TButton*>()) {
        if (QVariant name = button->property("OnClick"); name.isValid()) button->OnClick = notify(name);
    }
    for (TSplitter* splitter : findChildren<TSplitter*>()) {
        if (QVariant name = splitter->property("OnCanOffset"); name.isValid()) {
            auto it = canOffsetHandlers_.constFind(name.toString());
            if (it == canOffsetHandlers_.constEnd())
                throw EResNotFound("Handler " + name.toString().toStdString() + " not found");
            splitter->OnCanOffset = *it;
        }
    }
}

void TForm::recordPlacements()
{
    placements_.clear();
    splitters_.clear();
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow()) continue;
        Placement p;
        p.control = control;
        p.design = control->geometry();
        p.anchors = anchorsFrom(control->property("Anchors"));
        p.autoSize = control->property("AutoSize").toBool();
        placements_.push_back(p);
    }
    for (const Placement& p : placements_) {
        auto* splitter = qobject_cast<TSplitter*>(p.control);
        if (!splitter) continue;
        SplitterLink link;
        link.splitter = splitter;
        link.left = p.design.x();
        link.before = findChild<QWidget*>(splitter->property("LeftControl").toString());
        link.after = findChild<QWidget*>(splitter->property("RightControl").toString());
        if (link.before) link.gapBefore = link.left - (link.before->x() + link.before->width());
        if (link.after) link.gapAfter = link.after->x() - (link.left + p.design.width());
        splitters_.push_back(link);
    }
}

void TForm::scaleTo(int ppi)
{
    if (ppi == pixelsPerInch_ || ppi <= 0) return;
    const int from = pixelsPerInch_;
    auto s = [&](int v) { return RoundDiv(static_cast<long long>(v) * ppi, from); };
    designClient_ = QSize(s(designClient_.width()), s(designClient_.height()));
    for (Placement& p : placements_) p.design = QRect(s(p.design.x()), s(p.design.y()), s(p.design.width()), s(p.design.height()));
    for (SplitterLink& link : splitters_) {
        link.left = s(link.left);
        link.gapBefore = s(link.gapBefore);
        link.gapAfter = s(link.gapAfter);
    }
    pixelsPerInch_ = ppi;
    resize(s(width()), s(height()));
}

TForm::Placement* TForm::placementOf(const QWidget* control)
{
    for (Placement& p : placements_)
        if (p.control == control) return &p;
    return nullptr;
}

const TForm::Placement* TForm::placementOf(const QWidget* control) const
{
    for (const Placement& p : placements_)
        if (p.control == control) return &p;
    return nullptr;
}

const TForm::SplitterLink* TForm::linkOf(const TSplitter* splitter) const
{
    for (const SplitterLink& link : splitters_)
        if (link.splitter == splitter) return &link;
    return nullptr;
}

namespace {

struct Span {
    int start;
    int length;
};

// One axis of a control's placement. Anchored at both ends it stretches with
// the client; at the far end only, it keeps its distance to that end; at
// neither, it keeps its centre at the same fraction of the client's length.
Span placeAxis(int designStart, int designLength, int length, bool nearAnchor, bool farAnchor, int client,
               int designClient)
{
    if (nearAnchor && farAnchor)
        return {designStart, client - (designClient - (designStart + designLength)) - designStart};
    if (farAnchor) return {client - (designClient - designStart), length};
    if (nearAnchor) return {designStart, length};
    const int centre = designClient > 0
                           ? RoundDiv(static_cast<long long>(client) * ((2 * designStart + designLength) / 2), designClient)
                           : 0;
    return {centre - length / 2, length};
}

} // namespace

QRect TForm::place(const Placement& p) const
{
    const QSize hint = p.autoSize ? p.control->sizeHint() : p.design.size();
    const QRect& d = p.design;
    const Span x = placeAxis(d.x(), d.width(), hint.width(), p.anchors & akLeft, p.anchors & akRight, width(),
                             designClient_.width());
    const Span y = placeAxis(d.y(), d.height(), hint.height(), p.anchors & akTop, p.anchors & akBottom, height(),
                             designClient_.height());
    return QRect(x.start, y.start, std::max(0, x.length), std::max(0, y.length));
}

void TForm::Realign()
{
    if (!built_ || realigning_) return;
    realigning_ = true;
    std::vector<QRect> bounds;
    bounds.reserve(placements_.size());
    for (const Placement& p : placements_) bounds.push_back(place(p));
    auto boundsOf = [&](const QWidget* control) -> QRect* {
        for (std::size_t i = 0; i < placements_.size(); ++i)
            if (placements_[i].control == control) return &bounds[i];
        return nullptr;
    };
    for (const SplitterLink& link : splitters_) {
        QRect* bar = boundsOf(link.splitter);
        if (!bar) continue;
        bar->moveLeft(link.left);
        if (QRect* before = boundsOf(link.before)) before->setWidth(std::max(0, link.left - link.gapBefore - before->x()));
        if (QRect* after = boundsOf(link.after)) {
            const Placement* pa = placementOf(link.after);
            const int newLeft = link.left + bar->width() + link.gapAfter;
            int w = after->width();
            if (pa->anchors & akRight) w = width() - (designClient_.width() - (pa->design.x() + pa->design.width())) - newLeft;
            *after = QRect(newLeft, after->y(), std::max(0, w), after->height());
        }
    }
    for (std::size_t i = 0; i < placements_.size(); ++i)
        if (placements_[i].control->geometry() != bounds[i]) placements_[i].control->setGeometry(bounds[i]);
    realigning_ = false;
}

int TForm::LimitSplitterOffset(const TSplitter* splitter, int offset) const
{
    const SplitterLink* link = linkOf(splitter);
    if (!link) return offset;
    const int S = link->left;
    const int barWidth = splitter->width();
    int minLeft = splitter->MinSize();
    if (link->before) minLeft = std::max(minLeft, link->before->x() + link->gapBefore);
    int maxLeft = width() - barWidth;
    if (const Placement* pa = link->after ? placementOf(link->after) : nullptr; pa && (pa->anchors & akRight)) {
        const int rightMargin = designClient_.width() - (pa->design.x() + pa->design.width());
        maxLeft = std::min(maxLeft, width() - rightMargin - barWidth - link->gapAfter);
    }
    if (offset > 0) offset = std::min(offset, std::max(0, maxLeft - S));
    if (offset < 0) offset = std::max(offset, std::min(0, minLeft - S));
    return offset;
}

void TForm::MoveSplitter(TSplitter* splitter, int newLeft)
{
    for (SplitterLink& link : splitters_) {
        if (link.splitter != splitter) continue;
        link.left = newLeft;
        Realign();
        return;
    }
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
