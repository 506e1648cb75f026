#pragma once
// The main window: the two panes with the splitter between them, the labels
// that show the total, and the two buttons. The tally members come from
// velmoor::Tally; the controls are built from the layout description of the
// window class and its handlers are bound there by name. The class is
// written against the widget set's classes and builds on either widget set.
#include "velmoor/tally/tally.h"
#include "velmoor/widgets/controls.h"
#include "velmoor/widgets/form.h"
#include "velmoor/widgets/memo.h"
#include "velmoor/widgets/text_label.h"

#include <string_view>

namespace velmoor {

inline constexpr std::string_view VERS = "11 Sept 21";

class TvelmoorF1 : public TForm, public Tally {
public:
    TButton* buQuit = nullptr;
    TButton* buDoIt = nullptr;
    TLabel* laTxtResult = nullptr;
    TLabel* laTotal = nullptr;
    TMemo* meOutput = nullptr;
    TMemo* meSourceOfLines = nullptr;
    TSplitter* Splitter1 = nullptr;

    TvelmoorF1();

    void buQuitClick(TObject* Sender);
    void FormCreate(TObject* Sender);
    void Splitter1CanOffset(TObject* Sender, int& NewOffset, bool& Accept);

protected:
    Pane& sourcePane() override { return *meSourceOfLines; }
    Pane& outputPane() override { return *meOutput; }
    Label& totalLabel() override { return *laTotal; }
};

} // namespace velmoor

extern velmoor::TvelmoorF1* velmoorF1;
