// Shared helpers of the tally's unit tests.
#include "test_support.h"

#include "velmoor_test/temp_dir.h"

#include <fstream>

namespace velmoor::test {

ScratchDir::ScratchDir() = default;
ScratchDir::~ScratchDir() = default;

void ScratchDir::SetUp()
{
    previous_ = std::filesystem::current_path();
    scratch_ = std::make_unique<velmoor_test::TempDir>();
    dir = scratch_->path();
    std::filesystem::current_path(dir);
}

void ScratchDir::TearDown()
{
    std::filesystem::current_path(previous_);
    scratch_.reset();
}

void ScratchDir::writeFile(const std::string& name, std::string_view data) const
{
    std::ofstream out(dir / velmoor_test::utf8Path(name), std::ios::binary | std::ios::trunc);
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
