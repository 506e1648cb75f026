// The file system calls of the source of lines on Windows. Names are UTF-8 in
// the program and UTF-16 at the system; the file is opened with other readers
// allowed and writers denied, so a file that another program is writing (or
// holds without sharing) cannot be opened, and one that is open here cannot be
// changed while it is read.
#include "velmoor/tally/system_file.h"

#include "velmoor/tally/win32_api.h"
#include "velmoor/tally/win32_text.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace velmoor::sys {
namespace {

// The UTF-16 form of a UTF-8 name; none for a name that no file can have:
// bytes that are not UTF-8, or a zero byte.
std::optional<std::wstring> wideName(const std::string& name)
{
    if (name.find('\0') != std::string::npos) return std::nullopt;
    if (name.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    return win32::WidenExactly(name);
}

// The errors by which the system says there is nothing of that name: no
// entry, no folder on the way, a part of the path that is a file, a name no
// entry can have, a drive, share or server that is not there.
bool meansNothingThere(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return true;
    default:
        return false;
    }
}

// Opens the entry itself (a file or a folder, links followed) only to look at
// it; such an open needs no sharing from whoever else has the file open.
HANDLE openToInspect(const std::wstring& name)
{
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

bool isFile(const std::string& name)
{
    const auto wide = wideName(name);
    if (!wide) return false;
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return !meansNothingThere(::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // A link: what counts is the entry it leads to, as on POSIX systems.
    const HANDLE target = openToInspect(*wide);
    if (target == INVALID_HANDLE_VALUE) return !meansNothingThere(::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(target, &info) != 0;
    ::CloseHandle(target);
    return !known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::size_t regularFileSize(const std::string& name)
{
    const auto wide = wideName(name);
    if (!wide || wide->empty()) return 0;
    // Most names are plain files: their size comes with their attributes,
    // without opening them. Links are followed by opening what they lead to.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        const unsigned long long bytes =
            (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        return bytes <= SIZE_MAX ? static_cast<std::size_t>(bytes) : 0;
    }
    const HANDLE file = openToInspect(*wide);
    if (file == INVALID_HANDLE_VALUE) return 0;
    std::size_t size = 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const unsigned long long bytes =
            (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (bytes <= SIZE_MAX) size = static_cast<std::size_t>(bytes);
    }
    ::CloseHandle(file);
    return size;
}

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

void ReadOnlyFile::close() noexcept
{
    if (handle_ != kClosed) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kClosed;
}

bool ReadOnlyFile::open(const std::string& name)
{
    close();
    const auto wide = wideName(name);
    if (!wide) return false;
    const HANDLE file = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool ReadOnlyFile::isRegular() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::ptrdiff_t ReadOnlyFile::readAt(char* into, std::size_t size, std::uint64_t offset)
{
    // A read at an offset moves a synchronous handle's file pointer too: it
    // is put back afterwards, so that read() goes on where it was.
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    LARGE_INTEGER here{};
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return -1;
    constexpr std::size_t kMost = std::size_t{1} << 30;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    std::ptrdiff_t result = -1;
    if (::ReadFile(file, into, static_cast<DWORD>(size < kMost ? size : kMost), &got, &at))
        result = static_cast<std::ptrdiff_t>(got);
    else if (::GetLastError() == ERROR_HANDLE_EOF) result = 0;
    if (!::SetFilePointerEx(file, here, nullptr, FILE_BEGIN)) return -1;
    return result;
}

std::ptrdiff_t ReadOnlyFile::read(char* into, std::size_t size)
{
    // One ReadFile moves at most 4 GiB - 1; the callers read far less.
    constexpr std::size_t kMost = std::size_t{1} << 30;
    DWORD got = 0;
    if (::ReadFile(reinterpret_cast<HANDLE>(handle_), into, static_cast<DWORD>(size < kMost ? size : kMost), &got,
                   nullptr))
        return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone has simply come to its end.
    const DWORD error = ::GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return -1;
}

} // namespace velmoor::sys
