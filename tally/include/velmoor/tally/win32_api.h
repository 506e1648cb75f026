#pragma once
// The Windows API headers, included the one way every Windows source of the
// program includes them: without the rarely used parts, and without the
// min and max macros that would break the standard library's names.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
