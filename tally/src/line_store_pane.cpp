#include "velmoor/tally/line_store_pane.h"

#include "velmoor/tally/source_file.h"

namespace velmoor {

void LineStorePane::loadFromFile(const std::string& fileName)
{
    // Build into a fresh store so that a failed open or read leaves the pane as it was.
    LineStore fresh;
    fresh.reserve(fileSizeHint(fileName), 0);
    LineDecoder decoder(fresh);
    readFileInto(fileName, decoder);
    store_.swap(fresh);
}

} // namespace velmoor
