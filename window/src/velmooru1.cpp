// The main window's handlers and the binding of its fields and handlers by
// the names its layout description uses.
#include "velmoor/window/velmooru1.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/busy_cursor.h"

#include <string>

velmoor::TvelmoorF1* velmoorF1 = nullptr;

namespace velmoor {

namespace {

// The caption label's text, and the widest it may be at the design density:
// twice its centre (121), so that the centre rule keeps its left edge at 0
// or more. The design assumes a font in which it is 213 wide.
const QString kCaptionText = QStringLiteral("The total of the numbers in the lines is....");
constexpr int kCaptionWidestAt96 = 2 * 121;

} // namespace

TvelmoorF1::TvelmoorF1() : TForm("TvelmoorF1")
{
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
    // its control once, when the run returns or an error passes through.
    PublishHandler("buDoItClick", TNotifyEvent([this](TObject* Sender) {
                       BusyCursor busy; // set before the run touches anything, restored after the hand-over
                       meOutput->sizeNewTextLike(meSourceOfLines); // the report follows the source's lines
                       TMemo::Batch batch{meSourceOfLines, meOutput};
                       buDoItClick(Sender);
                   }));
    PublishHandler("buQuitClick", TNotifyEvent([this](TObject* Sender) { buQuitClick(Sender); }));
    PublishHandler("FormCreate", TNotifyEvent([this](TObject* Sender) { FormCreate(Sender); }));
    PublishHandler("Splitter1CanOffset", TCanOffsetEvent([this](TObject* Sender, int& NewOffset, bool& Accept) {
                       Splitter1CanOffset(Sender, NewOffset, Accept);
                   }));
}

void TvelmoorF1::FormCreate(TObject* /*Sender*/)
{
    std::string caption = "Velmoor, vers: ";
    caption += VERS;
    SetCaption(caption);
    Application->SetTitle(std::string_view("Velmoor"));
}

void TvelmoorF1::buQuitClick(TObject* /*Sender*/)
{
    Application->Terminate();
}

void TvelmoorF1::Splitter1CanOffset(TObject* /*Sender*/, int& /*NewOffset*/, bool& /*Accept*/)
{
    // Every proposed move is accepted as proposed.
}

} // namespace velmoor
