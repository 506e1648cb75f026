#pragma once
// A seeded generator of awkward input files: record lines with every number
// form, comments and blanks, every line-break mix, broken and overlong UTF-8,
// NULs, and cut sequences at the end. The same seed always gives the same files.
#include <cstdint>
#include <random>
#include <string>

namespace velmoor::ref {

class RandomFiles {
public:
    explicit RandomFiles(std::uint64_t seed) : rng_(seed) {}
    std::string file();
    std::string numberField();
    std::string line();

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < static_cast<std::size_t>(percent); }
    std::string lineBreak();
    std::string junk();
    std::string name();
    std::string digitsFor(unsigned base);

    std::mt19937_64 rng_;
};

} // namespace velmoor::ref
