// Scratch folders and whole-file reads and writes for the tests.
#include "velmoor_test/temp_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace velmoor_test {

TempDir::TempDir()
{
    // A random name, created only if it is not there yet, so that tests
    // running beside each other never share a folder.
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "velmoor-test-";
        for (int i = 0; i < 12; ++i) name += digits[random() % 36];
        std::error_code ec;
        if (fs::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder in " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const
{
    const std::u8string utf8 = (path_ / utf8Path(name)).u8string();
    return std::string(utf8.begin(), utf8.end());
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    writeFile(file(name), bytes);
}

fs::path utf8Path(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(utf8Path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace velmoor_test
