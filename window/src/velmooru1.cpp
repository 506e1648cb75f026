#include "velmoor/window/velmooru1.h"

#include "velmoor/widgets/application.h"

velmoor::TvelmoorF1* velmoorF1 = nullptr;

namespace velmoor {

void RegisterWindowControls()
{
    RegisterControlClass(QStringLiteral("TMemo"), [](QWidget* parent) -> QWidget* { return new TMemo(parent); });
    RegisterControlClass(QStringLiteral("TLabel"), [](QWidget* parent) -> QWidget* { return new TLabel(parent); });
}

TvelmoorF1::TvelmoorF1()
{
    RegisterWindowControls();
    PublishField("buQuit", buQuit);
    PublishField("buDoIt", buDoIt);
    PublishField("laTxtResult", laTxtResult);
    PublishField("laTotal", laTotal);
    PublishField("meOutput", meOutput);
    PublishField("meSourceOfLines", meSourceOfLines);
    PublishField("Splitter1", Splitter1);

    // The run changes only the panes' stores; each pane hands its text to
    // its widget once, when the run returns or an error passes through.
    PublishHandler("buDoItClick", TNotifyEvent([this](QObject* Sender) {
                       meOutput->sizeNewTextLike(meSourceOfLines); // the report follows the source's lines
                       TMemo::Batch batch{meSourceOfLines, meOutput};
                       buDoItClick(Sender);
                   }));
    PublishHandler("buQuitClick", TNotifyEvent([this](QObject* Sender) { buQuitClick(Sender); }));
    PublishHandler("FormCreate", TNotifyEvent([this](QObject* Sender) { FormCreate(Sender); }));
    PublishHandler("Splitter1CanOffset", TCanOffsetEvent([this](QObject* Sender, int& NewOffset, bool& Accept) {
                       Splitter1CanOffset(Sender, NewOffset, Accept);
                   }));
}

void TvelmoorF1::FormCreate(QObject* /*Sender*/)
{
    setWindowTitle(QStringLiteral("Velmoor, vers: ") + QString::fromUtf8(VERS.data(), VERS.size()));
    Application->SetTitle(QStringLiteral("Velmoor"));
}

void TvelmoorF1::buQuitClick(QObject* /*Sender*/)
{
    Application->Terminate();
}

void TvelmoorF1::Splitter1CanOffset(QObject* /*Sender*/, int& /*NewOffset*/, bool& /*Accept*/)
{
    // Every proposed move is accepted as proposed.
}

} // namespace velmoor
