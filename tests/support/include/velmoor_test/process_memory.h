#pragma once
// The memory of the test's own process, for tests that bound it (POSIX only):
// the counters of /proc/self/status, and a lowered limit of the address space.
#if !defined(_WIN32)
#include <sys/resource.h>

#include <cstdint>
#include <string_view>

namespace velmoor_test {

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS", "VmSize"); -1 when absent.
std::int64_t statusKiB(std::string_view name);

// The soft limit of the address space lowered for the life of the object
// (never above the hard limit); set() tells whether the system took it.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t bytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

} // namespace velmoor_test
#endif
