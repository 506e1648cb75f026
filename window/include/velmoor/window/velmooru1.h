#pragma once
// The main window: the two panes with the splitter between them, the labels
// that show the total, and the two buttons. The tally members come from
// velmoor::Tally; the controls are built from the layout description
// ":/forms/TvelmoorF1.ui" and its handlers are bound there by name.
#include "velmoor/widgets/controls.h"
#include "velmoor/widgets/form.h"
#include "velmoor/widgets/memo.h"
#include "velmoor/tally/tally.h"
#include "velmoor/widgets/text_label.h"

#include <string_view>

namespace velmoor {

inline constexpr std::string_view VERS = "11 Sept 21";

class TvelmoorF1 : public TForm, public Tally {
    Q_OBJECT
public:
    TButton* buQuit = nullptr;
    TButton* buDoIt = nullptr;
    TLabel* laTxtResult = nullptr;
    TLabel* laTotal = nullptr;
    TMemo* meOutput = nullptr;
    TMemo* meSourceOfLines = nullptr;
    TSplitter* Splitter1 = nullptr;

    TvelmoorF1();

    void buQuitClick(QObject* Sender);
    void FormCreate(QObject* Sender);
    void Splitter1CanOffset(QObject* Sender, int& NewOffset, bool& Accept);

protected:
    Pane& sourcePane() override { return *meSourceOfLines; }
    Pane& outputPane() override { return *meOutput; }
    Label& totalLabel() override { return *laTotal; }
};

// Registers the window's control classes with the form loader.
void RegisterWindowControls();

} // namespace velmoor

extern velmoor::TvelmoorF1* velmoorF1;
