// Writes the window benchmarks' source file (see source_lines.h).
#include "source_lines.h"

#include <fstream>

namespace velmoor::bench {

void writeSourceLines(const std::string& path, long lines)
{
    static const char* const names[] = {"Alabama", "Alaska", "Arizona", "New Hampshire", "North Carolina", "Wyoming"};
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (long i = 0; i < lines; ++i) {
        line.clear();
        if (i % 50 == 0) line = "* comment line " + std::to_string(i);
        else if (i % 97 != 0)
            line = std::string(names[i % 6]) + "," + std::to_string(i % 900) + "," + std::to_string(100 + i % 900);
        out << line << "\r\n";
    }
}

} // namespace velmoor::bench
