#pragma once
// What the Qt widget set adds to the application object (declared once for
// both sets in velmoor/widgets/application.h): the platforms it asks Qt for,
// the exit code when none opens, and the report's text as Qt's string.
#include "velmoor/widgets/application.h"

#include <QString>

#include <string_view>

namespace velmoor {

// The windowing platforms asked for when the user names none, in order.
inline constexpr const char* kPlatforms = "xcb;wayland";
// The exit code when none of those platforms can be opened: the program has
// said so on standard error in one line.
inline constexpr int kNoDisplayExitCode = 3;

// The text of the report for one error message: the message with a final
// "." added when it lacks one, an empty line, then the two instructions.
QString ReportText(std::string_view message);

} // namespace velmoor
