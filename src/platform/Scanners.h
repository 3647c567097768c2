#pragma once
// Field readers for the station directories' answers, over the parsed JSON
// and XML. They answer as the program's small text readers always did
// (first occurrence of a key, also inside nested values; empty or 0 when
// absent) but with the parser's understanding of the text: escapes are
// decoded, a key inside a string value is no key, a longer attribute name
// does not match a shorter one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace tav {

// The string member key of value (its own member, else the first in a
// nested value); empty when absent or not a string.
std::string JsonStringField(const Json& value, std::string_view key);
// A number member as a 32-bit integer (fractions cut, clamped to the range);
// a string that starts with an integer gives that integer; otherwise 0.
int32_t JsonIntField(const Json& value, std::string_view key);
// A string member as it is, a number or true/false as its text; null, an
// object, an array or no member: empty.
std::string JsonValueField(const Json& value, std::string_view key);
// Hands visit every object of value: value itself when it is one, else the
// objects among its elements (arrays inside arrays looked into). Objects
// nested inside a visited object are not visited separately.
void ForEachJsonObject(const Json& value, const std::function<void(const Json&)>& visit);

// s without the leading characters of leading and the trailing ones of trailing.
std::string_view TrimText(std::string_view s, std::string_view leading, std::string_view trailing);
inline std::string_view TrimText(std::string_view s, std::string_view blanks = " \t\r\n") {
    return TrimText(s, blanks, blanks);
}

// An address taken from a directory or a playlist that may be played or
// fetched: http or https, no blanks, control characters or non-characters
// (which no address holds and XML forbids), at most 4096 bytes.
bool UsableStationUrl(std::string_view url);

// Text from a directory made fit for a list line and for speech: control
// characters become spaces, runs of blanks one space, the non-characters
// U+FFFE and U+FFFF go, ends trimmed, and at most maxBytes bytes (cut on a
// character boundary).
std::string CleanStationText(std::string_view text, size_t maxBytes = 300);

}  // namespace tav
