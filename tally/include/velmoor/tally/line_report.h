#pragma once
// The report line of one source line and the number it adds, made by the rules
// of ProcessLine, for the runs that keep their lines in buffers of their own
// (the streamed run and the held run) rather than in panes.
#include "velmoor/tally/record_shape.h"
#include "velmoor/tally/line_parse.h"
#include "velmoor/tally/tally.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmoor::detail {

struct LineReport {
    std::string_view text;   // the report line: the source line itself when counted
    std::int32_t number = 0; // what the line adds to the total
    bool counted = false;
};

// With `fast`, the 16 bytes before the line's end and the 16 from its start
// must be readable (the runs' buffers have room around their lines). Reports
// other than the line itself are built in `scratch`.
inline LineReport reportFor(std::string_view line, std::string& scratch, bool fast)
{
    switch (bCatLine(line)) {
    case kBlankLine:
        scratch.assign(text::kIgnored).append(text::kBlankHere);
        return {scratch, 0, false};
    case kCommentLine:
        scratch.assign(text::kIgnored).append(line);
        return {scratch, 0, false};
    default:
        break;
    }
    std::int32_t number;
    if (!fast || !commonRecordNumber(line.data(), line.data() + line.size(), number)) number = iParseLineGeneral(line);
    if (number != kNoNumber) return {line, number, true};
    scratch.assign(text::kNoNumberHead).append(line).append(text::kNoNumberTail);
    return {scratch, 0, false};
}

} // namespace velmoor::detail
