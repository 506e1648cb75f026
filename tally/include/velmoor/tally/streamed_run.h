#pragma once
// The tally run of the command-line runner's default output, streamed: one
// pass reads the file in large blocks into a buffer that the line decoder
// works in place, and each line, as soon as it is complete, is classified, its
// number extracted, and its report line copied into the report straight from
// that buffer. Nothing is held but the block being read and the line being
// completed, so memory stays flat whatever the size of the file.
//
// It gives exactly the run of Tally::runOn on a source pane that reads as it
// fetches (ForwardSourcePane) and an output pane that prints: the same output
// lines in the same order, the same source messages, the same total, and the
// same errors at the same points: a line's report counts as written only once
// the next line is complete or the text has ended, as the fetch that hands the
// line out looks one line ahead for its status.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmoor {

// Takes the report in large blocks: the output pane's lines, each followed by LF.
class ReportWriter {
public:
    virtual void writeReport(const char* data, std::size_t size) = 0;

protected:
    ~ReportWriter() = default;
};

struct StreamedRunResult {
    int openResult = 0;     // 0, 1 or 2, as bOpenSrcOfLines returns it
    std::int64_t total = 0; // iAccum at the end of the run
};

// One run on the named file. The lines the run appends to the source pane
// (the messages of open results 1 and 2) go to onSourceMessage. Throws
// EFOpenError when the file exists but cannot be opened and EReadError when a
// read fails; the report written up to that point has then been handed over.
StreamedRunResult streamedRun(const std::string& fileName, ReportWriter& report,
                              const std::function<void(std::string_view)>& onSourceMessage);

} // namespace velmoor
