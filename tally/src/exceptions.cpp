#include "velmoor/tally/exceptions.h"

namespace velmoor {

EFOpenError::EFOpenError(const std::string& fileName) : EStreamError("Unable to open file \"" + fileName + "\"") {}

EReadError::EReadError(const std::string& fileName) : EStreamError("Unable to read file \"" + fileName + "\"") {}

} // namespace velmoor
