#pragma once
// The tally run: empties both panes, loads the source, walks its lines, writes
// one report line per source line and the total. A window class derives from
// Tally and hands it its panes and total label.
#include "velmoor/tally/pane.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmoor {

inline constexpr const char* kSourceName = "StatesWithArea.txt";

class Tally {
public:
    virtual ~Tally() = default;

    // One press of "Do It" on the fixed source name.
    void buDoItClick(void* Sender = nullptr);
    // The same run on another source name (the command-line runner's FILE).
    void runOn(const std::string& sSource);

    void InitializeAccumulator();
    std::uint8_t bOpenSrcOfLines(std::string sSourceL);
    void FetchALine(std::string& sLineFrmSourceL, std::int32_t& iErrFAL_L);
    void ProcessLine(std::string_view sLineL);
    void CloseSource();

    std::int64_t accumulator() const { return iAccum; }
    std::int64_t nextLineToFetch() const { return iNextLineToFetch; }
    // The open result of the last run that reached its end of open, or -1.
    int lastOpenResult() const { return lastOpenResult_; }

protected:
    virtual Pane& sourcePane() = 0;
    virtual Pane& outputPane() = 0;
    virtual Label& totalLabel() = 0;

private:
    // Exact for any file of 32-bit numbers, so it never wraps.
    std::int64_t iAccum = 0;
    // Wide enough for sources of more than 2^31 lines.
    std::int64_t iNextLineToFetch = 0;
    int lastOpenResult_ = -1;
    std::string sTmp_; // report line buffer, reused from line to line
};

// The texts the run writes.
namespace text {
inline constexpr std::string_view kOpenCompleted = "bOpenSrcOfLines function completed";
inline constexpr std::string_view kNoError = "No error encountered loading source into meSource from file";
inline constexpr std::string_view kSeeSource =
    "See meSource for message about error encountered loading source into meSource from file";
inline constexpr std::string_view kNoSource =
    "Request to open source of lines failed: There was no source of the name specified.";
inline constexpr std::string_view kNothing =
    "Request to open source of lines failed: There was NOTHING, not even a blank line, in the source specified.";
inline constexpr std::string_view kIgnored = "====Ignored > > ";
inline constexpr std::string_view kBlankHere = "(The source had a blank line here.)";
inline constexpr std::string_view kNoNumberHead = "LineFrmSource \"";
inline constexpr std::string_view kNoNumberTail = "\"was nearly okay, but number could not be extracted";
inline constexpr std::string_view kNotYetKnown = "(Not yet known)";
} // namespace text

// The total in decimal: "-" for negatives, no leading zeros, "0" for zero.
std::string formatTotal(std::int64_t value);

} // namespace velmoor
