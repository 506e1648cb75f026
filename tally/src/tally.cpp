#include "velmoor/tally/tally.h"

#include "velmoor/tally/line_parse.h"
#include "velmoor/tally/source_file.h"

#include <charconv>

namespace velmoor {

std::string formatTotal(std::int64_t value)
{
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return {buf, result.ptr};
}

void Tally::buDoItClick(void* /*Sender*/)
{
    runOn(kSourceName);
}

void Tally::runOn(const std::string& sSource)
{
    sourcePane().clear();
    outputPane().clear();
    InitializeAccumulator();
    lastOpenResult_ = -1;

    const std::uint8_t bErrOpenSrcOfLines = bOpenSrcOfLines(sSource);
    lastOpenResult_ = bErrOpenSrcOfLines;

    bool boNotDone = false;
    std::string sLineFrmSource;
    std::int32_t iErrFAL = 0;
    switch (bErrOpenSrcOfLines) {
    case 0:
        boNotDone = true;
        FetchALine(sLineFrmSource, iErrFAL);
        outputPane().appendLine(text::kNoError);
        break;
    case 1:
        sourcePane().appendLine(text::kNoSource);
        break;
    case 2:
        sourcePane().appendLine(text::kNothing);
        break;
    default:
        break;
    }
    if (bErrOpenSrcOfLines != 0) outputPane().appendLine(text::kSeeSource);

    InitializeAccumulator();
    while (boNotDone) {
        ProcessLine(sLineFrmSource);
        if (iErrFAL == 1) boNotDone = false;
        else FetchALine(sLineFrmSource, iErrFAL);
    }

    totalLabel().setCaption(formatTotal(iAccum));
    CloseSource();
}

void Tally::InitializeAccumulator()
{
    iAccum = 0;
}

std::uint8_t Tally::bOpenSrcOfLines(std::string sSourceL)
{
    Pane& source = sourcePane();
    source.setWordWrapOff();
    std::uint8_t bErrL = 0;
    if (!fileExists(sSourceL)) bErrL = 1;
    if (bErrL == 0) {
        source.loadFromFile(sSourceL);
        if (source.lineCount() == 0) bErrL = 2;
    }
    outputPane().appendLine(text::kOpenCompleted);
    iNextLineToFetch = 0;
    return bErrL;
}

void Tally::FetchALine(std::string& sLineFrmSourceL, std::int32_t& iErrFAL_L)
{
    Pane& source = sourcePane();
    sLineFrmSourceL.assign(source.lineAt(iNextLineToFetch));
    ++iNextLineToFetch;
    iErrFAL_L = 0;
    if (source.lineCount() == iNextLineToFetch) iErrFAL_L = 1;
}

void Tally::ProcessLine(std::string_view sLineL)
{
    const std::uint8_t bCategory = bCatLine(sLineL);
    if (bCategory == kOrdinaryLine) {
        const std::int32_t iFrmLine = iParseLine(sLineL);
        if (iFrmLine != kNoNumber) {
            iAccum += iFrmLine;
            // The report line is the source line itself: no copy needed.
            outputPane().appendLine(sLineL);
            return;
        }
        sTmp_.assign(text::kNoNumberHead);
        sTmp_.append(sLineL);
        sTmp_.append(text::kNoNumberTail);
    } else {
        sTmp_.assign(text::kIgnored);
        sTmp_.append(sLineL);
        if (bCategory == kBlankLine) sTmp_.append(text::kBlankHere);
    }
    outputPane().appendLine(sTmp_);
}

void Tally::CloseSource() {}

} // namespace velmoor
