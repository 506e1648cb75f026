#pragma once
// Errors that come from beneath the tally: the file cannot be opened or read.
// The tally itself reports every other outcome through small integer codes.
#include <exception>
#include <string>

namespace velmoor {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// "Unable to open file "<name>"": the name exists but cannot be opened for reading.
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName);
};

// "Unable to read file "<name>"": the open succeeded but a read failed.
class EReadError : public EStreamError {
public:
    explicit EReadError(const std::string& fileName);
};

} // namespace velmoor
