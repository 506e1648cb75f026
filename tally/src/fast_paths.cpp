// The switch between the tally's fast paths and its general paths.
#include "velmoor/tally/fast_paths.h"

#include <atomic>

namespace velmoor {
namespace {
std::atomic<bool> gFastPaths{true};
} // namespace

void setFastPathsEnabled(bool enabled)
{
    gFastPaths.store(enabled, std::memory_order_relaxed);
}

bool fastPathsEnabled()
{
    return gFastPaths.load(std::memory_order_relaxed);
}

} // namespace velmoor
