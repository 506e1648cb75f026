#pragma once
// Files for tests: a fresh folder per test and whole-file reads and writes.
#include <filesystem>
#include <string>

namespace velmoor_test {

// A fresh directory under the system's temporary folder, removed with
// everything in it (even when a test took its permissions away).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

} // namespace velmoor_test
