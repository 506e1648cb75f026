#pragma once
// The file system calls of the source of lines, behind one small interface.
// Exactly one implementation is built: posix_file.cpp or win32_file.cpp. No
// other file of the tally calls the operating system for files.
//
// Names are UTF-8 byte strings, used exactly as passed; a bare name is
// resolved against the current directory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmoor::sys {

// True when the name denotes an entry that is not a directory, after links are
// followed. A name that resolves to nothing (no entry, a missing folder on the
// way, a dangling link) is no file. An entry that exists but cannot be looked
// at (a link loop, no permission to search a folder, a file the system keeps
// busy) counts as a file, so that opening it reports why it cannot be read.
bool isFile(const std::string& name);

// The size in bytes when the name is a regular file, else 0. Only a hint for
// reserving memory: the file may change before it is read.
std::size_t regularFileSize(const std::string& name);

// A file opened for reading, shared with other readers but not with writers
// where the system has share modes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Opens the named file; false when it cannot be opened for reading.
    // Opening never waits for a writer (a FIFO without one reads as empty).
    bool open(const std::string& name);

    // Reads up to `size` bytes into `into`: the number read, 0 at the end of
    // the data, -1 when the read failed.
    std::ptrdiff_t read(char* into, std::size_t size);

    // True when the file is a regular file on a disk, whose bytes can be read
    // again at an offset; false for pipes, FIFOs and devices.
    bool isRegular() const;

    // Reads up to `size` bytes from `offset` on, as read() does, without
    // moving the point where read() goes on. Regular files only.
    std::ptrdiff_t readAt(char* into, std::size_t size, std::uint64_t offset);

    bool isOpen() const { return handle_ != kClosed; }

private:
    static constexpr std::intptr_t kClosed = -1;
    void close() noexcept;
    std::intptr_t handle_ = kClosed; // a descriptor or a HANDLE, by system
};

} // namespace velmoor::sys
