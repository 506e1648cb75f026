// The file system layer beneath the source of lines, on whichever system the
// tests run: which names count as files, the size hint, reading in chunks,
// and UTF-8 names.
#include "test_support.h"
#include "velmoor/tally/system_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmoor::test {
namespace {

namespace fs = std::filesystem;

// A UTF-8 name with letters beyond ASCII and beyond the BMP.
const std::string kNonAsciiName = "Z\xC3\xBCrich-\xE6\x9D\xB1\xE4\xBA\xAC-\xF0\x9F\x98\x80.txt";

fs::path pathOf(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string readAll(sys::ReadOnlyFile& file, std::size_t chunk)
{
    std::string all;
    std::string buffer(chunk, '\0');
    for (;;) {
        const std::ptrdiff_t got = file.read(buffer.data(), buffer.size());
        EXPECT_GE(got, 0);
        if (got <= 0) return all;
        all.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

class SystemFile : public ScratchDir {};

TEST_F(SystemFile, WhatCountsAsAFile)
{
    writeFile("plain.txt", "a,12\n");
    writeFile("empty.txt", "");
    fs::create_directory(dir / "folder");
    struct Case {
        std::string name;
        bool isFile;
    };
    const Case cases[] = {
        {"plain.txt", true},
        {"empty.txt", true},
        {"folder", false},
        {"folder/", false},
        {"missing.txt", false},
        {"nowhere/plain.txt", false}, // a folder on the way is missing
        {"plain.txt/inner", false},   // a file where a folder should be
        {"", false},
        {(dir / "plain.txt").string(), true},
        {"folder/../plain.txt", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::isFile(c.name), c.isFile) << '"' << c.name << '"';
        sys::ReadOnlyFile file;
        if (c.isFile) {
            EXPECT_TRUE(file.open(c.name)) << c.name;
        }
    }
}

TEST_F(SystemFile, SizeHintIsTheSizeOfARegularFileOnly)
{
    writeFile("five.txt", "12345");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(sys::regularFileSize("five.txt"), 5u);
    EXPECT_EQ(sys::regularFileSize("folder"), 0u);
    EXPECT_EQ(sys::regularFileSize("missing.txt"), 0u);
    EXPECT_EQ(sys::regularFileSize(""), 0u);
}

TEST_F(SystemFile, ReadsEveryByteInChunksOfAnySize)
{
    std::string content;
    for (int i = 0; i < 100000; ++i) content += static_cast<char>(i * 7 + i / 256);
    writeFile("bytes.bin", content);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        sys::ReadOnlyFile file;
        ASSERT_TRUE(file.open("bytes.bin"));
        EXPECT_EQ(readAll(file, chunk), content) << "chunk " << chunk;
        EXPECT_EQ(file.read(content.data(), 16), 0) << "the end stays the end";
    }
}

TEST_F(SystemFile, OpenFailsWithoutAFile)
{
    fs::create_directory(dir / "folder");
    for (const std::string name : {"missing.txt", "nowhere/x.txt", ""}) {
        sys::ReadOnlyFile file;
        EXPECT_FALSE(file.open(name)) << name;
        EXPECT_FALSE(file.isOpen());
    }
}

TEST_F(SystemFile, ReopeningReadsTheNewFile)
{
    writeFile("one.txt", "first");
    writeFile("two.txt", "second");
    sys::ReadOnlyFile file;
    ASSERT_TRUE(file.open("one.txt"));
    ASSERT_TRUE(file.open("two.txt"));
    EXPECT_EQ(readAll(file, 64), "second");
    EXPECT_FALSE(file.open("missing.txt"));
    EXPECT_FALSE(file.isOpen());
}

TEST_F(SystemFile, NonAsciiNamesAreUtf8)
{
    {
        std::ofstream out(dir / pathOf(kNonAsciiName), std::ios::binary);
        out << "Gen\xC3\xA8ve,42\n";
    }
    EXPECT_TRUE(sys::isFile(kNonAsciiName));
    EXPECT_EQ(sys::regularFileSize(kNonAsciiName), 11u);
    sys::ReadOnlyFile file;
    ASSERT_TRUE(file.open(kNonAsciiName));
    EXPECT_EQ(readAll(file, 64), "Gen\xC3\xA8ve,42\n");
    fs::create_directory(dir / pathOf("d\xC3\xA9j\xC3\xA0"));
    EXPECT_FALSE(sys::isFile("d\xC3\xA9j\xC3\xA0"));
}

} // namespace
} // namespace velmoor::test
