// The fuzz targets' shared helpers: failure report, scratch files, hex dumps.
#include "fuzz_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace velmoor::fuzz {

// Reports failed checks and gives an input a file on disk. fail() prints the input through hex(),
// cut at its default limit, and aborts. A ScratchFile creates its own folder and file on
// construction and removes both on destruction.
void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\ninput (%zu bytes): %s\n", what, input.size(), hex(input).c_str());
    std::abort();
}

std::string hex(std::string_view bytes, std::size_t limit)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Without the unsigned cast a byte from 0x80 up could be negative and index outside
        // digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

ScratchFile::ScratchFile(std::string_view bytes)
{
    namespace fs = std::filesystem;
    // Memory-backed storage when there is some: the targets write a file per input.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; dir_.empty(); ++attempt) {
        const fs::path candidate = base / ("velmoor-fuzz-" + std::to_string(random()));
        std::error_code ec;
        // False when the folder already exists, so dir_ only names one created here. Another
        // random name is tried, up to 101 in all.
        if (fs::create_directory(candidate, ec)) {
            dir_ = candidate.string();
        } else if (attempt == 100) {
            std::fprintf(stderr, "cannot create a scratch folder in %s\n", base.string().c_str());
            std::abort();
        }
    }
    file_ = (fs::path(dir_) / "source.txt").string();
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test so that an error in the final flush shows in the stream state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write the scratch file %s\n", file_.c_str());
        std::abort();
    }
}

ScratchFile::~ScratchFile()
{
    std::error_code ec;
    // The file goes first, since remove does not delete a folder with something in it. Errors land
    // in ec and are ignored.
    std::filesystem::remove(file_, ec);
    std::filesystem::remove(dir_, ec);
}

} // namespace velmoor::fuzz
