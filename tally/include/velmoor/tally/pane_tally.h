#pragma once
// A tally run on panes and a label that live elsewhere: the runner, the tests
// and the benchmarks pick the panes that suit them.
#include "velmoor/tally/tally.h"

namespace velmoor {

class PaneTally final : public Tally {
public:
    PaneTally(Pane& source, Pane& output, Label& total) : source_(source), output_(output), total_(total) {}

protected:
    Pane& sourcePane() override { return source_; }
    Pane& outputPane() override { return output_; }
    Label& totalLabel() override { return total_; }

private:
    Pane& source_;
    Pane& output_;
    Label& total_;
};

} // namespace velmoor
