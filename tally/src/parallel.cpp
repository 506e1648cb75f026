// The runs' division of work between threads: the settings and the count.
#include "velmoor/tally/parallel.h"

#include "velmoor/tally/ordered_pipeline.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace velmoor {
namespace {
std::mutex gMutex;
ParallelTuning gTuning;
} // namespace

ParallelTuning parallelTuning()
{
    std::lock_guard<std::mutex> lk(gMutex);
    return gTuning;
}

void setParallelTuning(const ParallelTuning& tuning)
{
    std::lock_guard<std::mutex> lk(gMutex);
    gTuning = tuning;
}

unsigned parallelThreads()
{
    const unsigned set = parallelTuning().threads;
    return set > 0 ? set : detail::workerThreads();
}

namespace detail {

unsigned workerThreads()
{
    static const unsigned count = [] {
        if (const char* s = std::getenv("VELMOOR_TALLY_THREADS"); s && *s) {
            const long n = std::strtol(s, nullptr, 10);
            if (n >= 1 && n <= 64) return static_cast<unsigned>(n);
        }
        unsigned hw = std::thread::hardware_concurrency();
#if defined(__linux__)
        // The processors this process may run on (taskset, a container's cpuset), when fewer.
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            const int allowed = CPU_COUNT(&set);
            if (allowed > 0 && (hw == 0 || static_cast<unsigned>(allowed) < hw)) hw = static_cast<unsigned>(allowed);
        }
#endif
        return hw == 0 ? 1u : (hw > 4 ? 4u : hw);
    }();
    return count;
}

} // namespace detail
} // namespace velmoor
