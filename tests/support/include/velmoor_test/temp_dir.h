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
    // The path of a file in it, in UTF-8; `name` is UTF-8 too.
    std::string file(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// A path from a UTF-8 name, on every system.
std::filesystem::path utf8Path(const std::string& utf8);

// Whole files, named in UTF-8.
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

} // namespace velmoor_test
