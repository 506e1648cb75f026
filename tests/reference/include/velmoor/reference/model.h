#pragma once
// The reference model: a deliberately plain second implementation of the
// tally, for the tests only. Every step is done on whole strings, one after the
// other, in the order the rules give them, with no streaming and no shortcuts,
// so that it can be checked by reading. It shares no code with the library and
// converts numbers in arbitrary precision, checking the limits once at the end,
// so that a fault in the library's own arithmetic cannot hide in it.
//
// Two outcomes follow this program's own choices: a cleaned number text of one
// byte is converted like any other (so "Name,7" counts 7), and the total is the
// exact sum of the counted numbers (it never wraps around).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmoor::ref {

// ---- The line model: the lines that the bytes of a file make.
std::vector<std::string> linesOf(std::string_view fileBytes);
// Step 2 alone: CR LF, a lone CR and a lone LF each become CR LF.
std::string normaliseLineBreaks(std::string_view bytes);

// ---- One line.
// 2 for no bytes, 1 when the first byte is "*", else 0.
std::uint8_t categoryOf(std::string_view line);
// The cleaned number text: the number field, trimmed of bytes 0..32 at both
// ends, then without any comma.
std::string cleanedNumberText(std::string_view line);
// The number-text conversion; empty when it fails.
std::optional<std::int32_t> convertNumber(std::string_view cleaned);
// The number of an ordinary line, or -999.
std::int32_t numberOf(std::string_view line);

// The report line and the amount added to the total for one source line.
struct LineReport {
    std::string report;
    std::int64_t added = 0;
};
LineReport reportOf(std::string_view line);

// ---- One run.
struct RunResult {
    int openResult = -1;
    std::vector<std::string> source; // the source pane afterwards
    std::vector<std::string> output; // the output pane afterwards
    std::string total;               // the caption of the total label
};
// One run on a file with these bytes, or on a name without a file (nullopt).
RunResult runOnBytes(const std::optional<std::string>& fileBytes);

// What the command-line runner prints to standard output for a run that
// completed (a pipe, not a terminal): the output lines, then the total line.
std::string plainRunnerOutput(const RunResult& run);

// ---- Helpers for checks.
// The UTF-8 form of a code point (up to U+10FFFF).
void appendUtf8(std::string& out, std::uint32_t cp);
// Strict UTF-8: shortest forms only, no surrogates, at most U+10FFFF.
bool isWellFormedUtf8(std::string_view s);

} // namespace velmoor::ref
