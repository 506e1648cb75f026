#pragma once
// JSON string literals in plain ASCII: non-ASCII characters as \uXXXX escapes
// (surrogate pairs above U+FFFF), controls escaped; bytes that are not UTF-8
// become U+FFFD.
#include "output.h"

#include <string_view>

namespace velmoor::cli {

void writeJsonString(Output& out, std::string_view utf8);

} // namespace velmoor::cli
