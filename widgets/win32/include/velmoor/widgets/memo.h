#pragma once
// A multi-line text pane on the system's edit control. The control's text is
// what the user sees and edits; for the tally the pane is that text cut into
// lines by the line model, kept in a line store that is cut afresh whenever
// the user has changed the text. The tally's own changes go to the store and
// reach the control as one whole text: at once outside a batch, once at the
// end of a batch, so a run of a million lines costs one hand-over.
#include "velmoor/tally/line_store_pane.h"
#include "velmoor/tally/pane.h"
#include "velmoor/widgets/control.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmoor {

class TMemo : public TControl, public Pane {
public:
    // On: long lines wrap at the pane's width and only the vertical scroll
    // bar is there; off: lines never wrap and the pane scrolls sideways.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);

    // The next text this pane is given follows the lines of `pane` (a report
    // of one line per source line): its store is sized after that pane's
    // when the first line arrives, so it never grows in steps.
    void sizeNewTextLike(const TMemo* pane) { sizeLike_ = pane; }

    // Pane
    void setWordWrapOff() override;
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;

    // Hands pending changes to the control now.
    void SyncControl();

    // While a batch is open the panes only change their stores; when the last
    // batch closes, normally or by an error passing through, each pane hands
    // its text to its control once.
    class Batch {
    public:
        Batch(std::initializer_list<TMemo*> panes);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        std::vector<TMemo*> panes_;
    };

protected:
    void CreateHandle(HWND parent, int id, const form::ControlDescription& description) override;

private:
    DWORD style() const;
    HWND makeControl(HWND parent, int id, const form::Rect& bounds);
    void changed();
    void resyncFromControl() const;

    mutable LineStorePane lines_;
    const TMemo* sizeLike_ = nullptr;
    bool controlStale_ = false; // the store has changes the control lacks
    bool wordWrap_ = true;
    int batchDepth_ = 0;
};

} // namespace velmoor
