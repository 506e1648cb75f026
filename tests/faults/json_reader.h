#pragma once
// A small reader for the runner's --json output: objects, arrays, strings
// (with \uXXXX escapes and surrogate pairs, turned back into UTF-8), integers
// and null. Throws std::runtime_error on anything it does not expect.
#include <map>
#include <string>
#include <vector>

namespace faults {

struct JsonValue {
    enum class Kind { Null, Number, String, Array, Object } kind = Kind::Null;
    long long number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;

    bool isNull() const { return kind == Kind::Null; }
    const JsonValue& at(const std::string& key) const;
    std::vector<std::string> strings() const; // an array of strings
};

JsonValue parseJson(const std::string& text);

} // namespace faults
