// The test process's own memory counters and address-space limit.
#include "velmoor_test/process_memory.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace velmoor_test {

std::int64_t statusKiB(std::string_view name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::stoll(line.substr(name.size() + 1));
    return -1;
}

AddressSpaceLimit::AddressSpaceLimit(std::uint64_t bytes)
{
    getrlimit(RLIMIT_AS, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = old_.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, old_.rlim_max);
    set_ = setrlimit(RLIMIT_AS, &lowered) == 0;
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    if (set_) setrlimit(RLIMIT_AS, &old_);
}

} // namespace velmoor_test
