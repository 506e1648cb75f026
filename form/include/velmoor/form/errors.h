#pragma once
// The errors of building a window from its layout description. Both come
// from a broken build only: the description is part of the program file.
#include "velmoor/tally/exceptions.h"

namespace velmoor {

// A window class whose layout description is missing while one is required.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// A layout description that is there but cannot be read or applied: not
// well-formed, or naming a control, handler, class or anchor that does not exist.
class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

} // namespace velmoor
