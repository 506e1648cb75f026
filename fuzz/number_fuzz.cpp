// Number extraction against the slow reference: the category, the conversion
// of a raw text and the extraction from a whole line.
#include "fuzz_support.h"
#include "velmoor/reference/model.h"

#include "velmoor/tally/fast_paths.h"
#include "velmoor/tally/line_parse.h"
#include "velmoor/tally/record_shape.h"

using namespace velmoor;
using namespace velmoor::fuzz;

namespace {

void checkLine(std::string_view line, std::string_view input)
{
    const std::int32_t want = ref::numberOf(line);
    FUZZ_CHECK(bCatLine(line) == ref::categoryOf(line), "bCatLine differs from the reference", input);
    FUZZ_CHECK(iParseLine(line) == want, "iParseLine differs from the reference", input);
    FUZZ_CHECK(iParseLineGeneral(line) == want, "the general extraction differs from the reference", input);
    setFastPathsEnabled(false);
    FUZZ_CHECK(iParseLine(line) == want, "iParseLine without the fast paths differs from the reference", input);
    setFastPathsEnabled(true);
    // The record shape on the line laid out as in the runs' buffers.
    if (!line.empty()) {
        std::string buffer(32, ',');
        buffer.append(line);
        buffer.append(32, '9');
        std::int32_t value = 0;
        const char* begin = buffer.data() + 32;
        if (detail::commonRecordNumber(begin, begin + line.size(), value))
            FUZZ_CHECK(value == want, "the record shape differs from the reference", input);
    }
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
