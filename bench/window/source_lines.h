#pragma once
// The record lines the window benchmarks run on: names of states, numbers
// with a thousands separator, a comment line in every 50 and a blank line in
// every 97, each line ending in CR LF.
#include <string>

namespace velmoor::bench {

void writeSourceLines(const std::string& path, long lines);

} // namespace velmoor::bench
