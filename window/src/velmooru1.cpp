#include "velmoor/window/velmooru1.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/busy_cursor.h"

velmoor::TvelmoorF1* velmoorF1 = nullptr;

namespace velmoor {

void RegisterWindowControls()
{
    RegisterControlClass(QStringLiteral("TMemo"), [](QWidget* parent) -> QWidget* { return new TMemo(parent); });
    RegisterControlClass(QStringLiteral("TLabel"), [](QWidget* parent) -> QWidget* { return new TLabel(parent); });
}

namespace {

// The caption label's text, and the widest it may be at the design density:
// twice its centre (121), so that the centre rule keeps its left edge at 0
// or more. The design assumes a font in which it is 213 wide.
const QString kCaptionText = QStringLiteral("The total of the numbers in the lines is....");
constexpr int kCaptionWidestAt96 = 2 * 121;

} // namespace

TvelmoorF1::TvelmoorF1()
{
    RegisterWindowControls();
    // The desktop's font, made smaller where the caption would not fit; set
    // before the controls are built, so that every control takes it.
    const int density = Application ? Application->ScreenDensity() : 96;
    setFont(FontToFit(QApplication::font(), kCaptionText, kCaptionWidestAt96 * density / 96));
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
                       BusyCursor busy; // set before the run touches anything, restored after the hand-over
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
