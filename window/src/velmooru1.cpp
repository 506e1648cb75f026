// The main window's handlers and the binding of its fields and handlers by
// the names its layout description uses.
#include "velmoor/window/velmooru1.h"

#include "velmoor/widgets/application.h"
#include "velmoor/widgets/busy_cursor.h"

#include <string>

velmoor::TvelmoorF1* velmoorF1 = nullptr;

namespace velmoor {

TvelmoorF1::TvelmoorF1() : TForm("TvelmoorF1")
{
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
