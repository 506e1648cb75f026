#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velmoor::test {

void ScratchDir::SetUp()
{
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "velmoor-tally-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::filesystem::current_path(dir);
}

void ScratchDir::TearDown()
{
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void ScratchDir::writeFile(const std::string& name, std::string_view data) const
{
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << name;
}

std::string hex(std::string_view data)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace velmoor::test
