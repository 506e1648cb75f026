#pragma once
// A source pane for runs that never show their source: it reads the file as the
// lines are fetched and keeps only a small window of them, so memory does not
// grow with the file. Lines must be asked for in order, as the fetch does; the
// line count is exact once the end is reached and otherwise at least one more
// than the last line handed out, which is all the fetch status needs.
#include "velmoor/tally/line_store.h"
#include "velmoor/tally/pane.h"

#include <functional>
#include <memory>
#include <string>

namespace velmoor {

class ForwardSourcePane : public Pane {
public:
    // Lines appended to the pane (the run's messages) go to onAppend.
    explicit ForwardSourcePane(std::function<void(std::string_view)> onAppend);
    ~ForwardSourcePane() override;

    void setWordWrapOff() override {}
    void loadFromFile(const std::string& fileName) override;
    std::int64_t lineCount() const override;
    std::string_view lineAt(std::int64_t index) const override;
    void clear() override;
    void appendLine(std::string_view text) override;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::function<void(std::string_view)> onAppend_;
};

} // namespace velmoor
