#pragma once
// A pane that is nothing but a line store: the run's panes without a window.
#include "velmoor/tally/line_store.h"
#include "velmoor/tally/pane.h"

namespace velmoor {

class LineStorePane : public Pane {
public:
    void setWordWrapOff() override {}
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override { return store_.size(); }
    std::string_view lineAt(std::int64_t index) const override { return store_.line(index); }
    void clear() override { store_.clear(); }
    void appendLine(std::string_view text) override { store_.append(text); }

    const LineStore& store() const { return store_; }
    LineStore& store() { return store_; }

private:
    LineStore store_;
};

class TextLabel : public Label {
public:
    explicit TextLabel(std::string initial = {}) : caption_(std::move(initial)) {}
    void setCaption(std::string_view text) override { caption_.assign(text); }
    std::string caption() const override { return caption_; }

private:
    std::string caption_;
};

} // namespace velmoor
