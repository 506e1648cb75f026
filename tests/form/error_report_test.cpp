// The error report's rules, as a table: a script of dispatches, failing
// handlers and reports, the user's answers to the dialogs, and what the
// user sees and how the program ends. The same rules hold for every widget
// set; here a recording view stands in for the dialog.
#include "velmoor/form/error_report.h"

#include <gtest/gtest.h>

#include <deque>
#include <new>
#include <stdexcept>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace velmoor;
using namespace velmoor::form;

namespace {

// EndAtOnce of the recording view: unwinds the script instead of ending the process.
struct Ended {
    int exitCode;
};

std::vector<std::string> words(const std::string& script)
{
    std::istringstream in(script);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::exception_ptr errorNamed(const std::string& name)
{
    if (name == "silent") return std::make_exception_ptr(EAbort("silent"));
    if (name == "nomem") return std::make_exception_ptr(std::bad_alloc());
    if (name == "nomem-array") return std::make_exception_ptr(std::bad_array_new_length());
    if (name == "std") return std::make_exception_ptr(std::runtime_error("runtime's text"));
    if (name == "int") return std::make_exception_ptr(42);
    return std::make_exception_ptr(Exception(name));
}

// Records what the user would see. Each dialog takes the next answer: its
// first word is ok, abort or none (no dialog could be made); the words
// after it are steps of the script that happen while the dialog is open.
class RecordingView final : public ReportView {
public:
    bool canShow = true;
    std::deque<std::string> answers;
    std::vector<std::string> seen;
    ErrorReport* report = nullptr;

    void run(const std::vector<std::string>& steps)
    {
        for (const std::string& step : steps) {
            if (step == "[") report->EnterDispatch();
            else if (step == "]") report->LeaveDispatch();
            else if (step == "pending") report->ReportPending();
            else if (step == "mark") seen.push_back("mark");
            else if (step.rfind("fail:", 0) == 0) report->HandlerFailed(errorNamed(step.substr(5)));
            else if (step.rfind("report:", 0) == 0) report->Report(errorNamed(step.substr(7)));
            else if (step.rfind("create:", 0) == 0)
                seen.push_back("return:" + std::to_string(report->CreationFailed(errorNamed(step.substr(7)))));
            else FAIL() << "unknown step " << step;
        }
    }

    bool CanShowDialog() const override { return canShow; }
    void ReleaseMouseCapture() override { seen.push_back("capture"); }
    ReportAnswer ShowDialog(std::string_view text) override
    {
        seen.push_back("dialog:" + messageOf(text));
        if (answers.empty()) {
            ADD_FAILURE() << "a dialog nobody answers";
            return ReportAnswer::Ok;
        }
        std::vector<std::string> steps = words(answers.front());
        answers.pop_front();
        const std::string answer = steps.front();
        steps.erase(steps.begin());
        run(steps);
        if (answer == "abort") return ReportAnswer::Abort;
        if (answer == "none") return ReportAnswer::NoDialog;
        return ReportAnswer::Ok;
    }
    void WriteErrorOutput(std::string_view text) override { seen.push_back("plain:" + messageOf(text)); }
    void GiveBackMemory() override { seen.push_back("giveback"); }
    [[noreturn]] void EndAtOnce(int exitCode) override
    {
        seen.push_back("end:" + std::to_string(exitCode));
        throw Ended{exitCode};
    }

private:
    // The message part of the report's text, checked whole by the text's own tests.
    static std::string messageOf(std::string_view text) { return std::string(text.substr(0, text.find("\r\n"))); }
};

struct PolicyCase {
    const char* what;
    const char* script;
    std::vector<std::string> answers;
    const char* seen;                 // what the user sees, in order
    std::optional<int> exitCode = {}; // how the program ended at once; none: it goes on
    bool canShow = true;              // initialised and not terminated
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << c.what;
}

class Policy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(Policy, SeenAndEnd)
{
    const PolicyCase& c = GetParam();
    RecordingView view;
    ErrorReport report(view);
    view.report = &report;
    view.canShow = c.canShow;
    view.answers.assign(c.answers.begin(), c.answers.end());
    std::optional<int> ended;
    try {
        view.run(words(c.script));
    } catch (const Ended& e) {
        ended = e.exitCode;
    }
    std::string seen;
    for (const std::string& s : view.seen) seen += (seen.empty() ? "" : " ") + s;
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(ended, c.exitCode);
    EXPECT_TRUE(view.answers.empty()) << "dialogs expected but not shown: " << view.answers.size();
    if (!ended) {
        EXPECT_FALSE(report.Reporting());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Policy,
    ::testing::Values(
        // Showing one report.
        PolicyCase{"an error outside the loop is reported at once", "report:A mark", {"ok"}, "capture dialog:A. mark"},
        PolicyCase{"after OK the next error is reported again",
                   "report:A report:B",
                   {"ok", "ok"},
                   "capture dialog:A. capture dialog:B."},
        PolicyCase{"Abort ends at once with 0", "report:A report:B", {"abort"}, "capture dialog:A. end:0", 0},
        PolicyCase{"the silent error shows nothing", "report:silent report:A", {"ok"}, "capture capture dialog:A."},
        PolicyCase{
            "not initialised or terminated: the plain error output", "report:A", {}, "capture plain:A.", {}, false},
        PolicyCase{
            "no dialog could be made: the plain error output", "report:A", {"none"}, "capture dialog:A. plain:A."},
        // The message of each kind of error.
        PolicyCase{"a runtime's error: its own text", "report:std", {"ok"}, "capture dialog:runtime's text."},
        PolicyCase{"what is no std::exception", "report:int", {"ok"}, "capture dialog:Unknown error."},
        // Out of memory: one wording whichever runtime raised it, and the
        // freed memory handed back before the dialog and after it.
        PolicyCase{
            "out of memory", "report:nomem mark", {"ok"}, "capture giveback dialog:Out of memory. giveback mark"},
        PolicyCase{"an array too long to allocate",
                   "report:nomem-array",
                   {"ok"},
                   "capture giveback dialog:Out of memory. giveback"},
        PolicyCase{"out of memory in a handler, after its dispatch",
                   "[ fail:nomem mark ] mark",
                   {"ok"},
                   "mark capture giveback dialog:Out of memory. giveback mark"},
        PolicyCase{"out of memory without a dialog: the plain error output",
                   "report:nomem",
                   {},
                   "capture giveback plain:Out of memory. giveback",
                   {},
                   false},
        PolicyCase{"out of memory, Abort: ends at once",
                   "report:nomem",
                   {"abort"},
                   "capture giveback dialog:Out of memory. end:0",
                   0},
        // A handler's error and the dispatch it arose in.
        PolicyCase{"outside any dispatch: reported at once", "fail:A mark", {"ok"}, "capture dialog:A. mark"},
        PolicyCase{"inside a dispatch: reported when it is over",
                   "[ fail:A mark ] mark",
                   {"ok"},
                   "mark capture dialog:A. mark"},
        PolicyCase{"in a nested dispatch: when that one is over",
                   "[ [ fail:A mark ] mark ]",
                   {"ok"},
                   "mark capture dialog:A. mark"},
        PolicyCase{"a dispatch nested after the error does not report it",
                   "[ fail:A [ mark ] mark ]",
                   {"ok"},
                   "mark mark capture dialog:A."},
        PolicyCase{"asking for the waiting error inside its dispatch",
                   "[ fail:A pending mark ] ",
                   {"ok"},
                   "mark capture dialog:A."},
        PolicyCase{"only the first error of a dispatch is reported",
                   "[ fail:A fail:B ] mark",
                   {"ok"},
                   "capture dialog:A. mark"},
        PolicyCase{"each dispatch's error gets its report",
                   "[ fail:A ] [ fail:B ]",
                   {"ok", "ok"},
                   "capture dialog:A. capture dialog:B."},
        PolicyCase{"the silent error of a handler shows nothing", "[ fail:silent ] mark", {}, "capture mark"},
        // A second error while a report is open.
        PolicyCase{"a handler fails while the report is open", "report:A", {"ok fail:B"}, "capture dialog:A. end:0", 0},
        PolicyCase{"a handler fails in a dispatch while the report is open: at once",
                   "[ fail:A ]",
                   {"ok [ fail:B mark ]"},
                   "capture dialog:A. end:0",
                   0},
        PolicyCase{"a second report while one is open", "report:A", {"ok report:B"}, "capture dialog:A. end:0", 0},
        PolicyCase{"even a silent error while the report is open",
                   "report:A",
                   {"ok report:silent"},
                   "capture dialog:A. end:0",
                   0},
        // The main window could not be created.
        PolicyCase{"creation error, OK: 217", "create:A", {"ok"}, "capture dialog:A. return:217"},
        PolicyCase{"creation error, Abort: 0", "create:A", {"abort"}, "capture dialog:A. end:0", 0},
        PolicyCase{"silent creation error: 217 without a report", "create:silent", {}, "capture return:217"},
        PolicyCase{"creation error without a dialog: plain output, 217",
                   "create:A",
                   {},
                   "capture plain:A. return:217",
                   {},
                   false}));

TEST(Policy, AbortSuppressesEveryLaterReport)
{
    RecordingView view;
    ErrorReport report(view);
    view.report = &report;
    view.answers = {"abort"};
    EXPECT_THROW(report.Show("A"), Ended);
    EXPECT_TRUE(report.Suppressed());
    report.Show("B");
    view.canShow = false;
    report.Show("C");
    EXPECT_EQ(view.seen, (std::vector<std::string>{"dialog:A.", "end:0"}));
}

TEST(Policy, TextInTheSystemsCodePage)
{
    static std::string decoded;
    decoded.clear();
    RecordingView view;
    ErrorReport report(view, [](std::string_view bytes) {
        decoded.assign(bytes);
        return std::string("decoded");
    });
    view.report = &report;
    view.answers = {"ok", "ok"};
    report.Show("Caf\xC3\xA9");
    report.Show("Caf\xE9");
    EXPECT_EQ(decoded, "Caf\xE9");
    EXPECT_EQ(view.seen, (std::vector<std::string>{"dialog:Caf\xC3\xA9.", "dialog:decoded."}));
}

} // namespace
