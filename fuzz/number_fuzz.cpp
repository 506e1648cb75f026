// Number extraction against the slow reference: the category, the conversion
// of a raw text and the extraction from a whole line.
#include "fuzz_support.h"
#include "velmoor/reference/model.h"

#include "velmoor/tally/line_parse.h"

using namespace velmoor;
using namespace velmoor::fuzz;

namespace {

void checkLine(std::string_view line, std::string_view input)
{
    FUZZ_CHECK(bCatLine(line) == ref::categoryOf(line), "bCatLine differs from the reference", input);
    FUZZ_CHECK(iParseLine(line) == ref::numberOf(line), "iParseLine differs from the reference", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    FUZZ_CHECK(convertNumberText(input) == ref::convertNumber(input), "convertNumberText differs from the reference",
               input);
    // The input as a whole line, and as the number field of a record line.
    checkLine(input, input);
    checkLine("Name," + std::string(input), input);
    return 0;
}
