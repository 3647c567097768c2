#pragma once
// Reading JSON from servers: a real parser (nlohmann-json) with bounds and
// the tolerance of a reader that takes what it can from a cut-off answer.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tav {

// Members keep the order of the text, and a key given twice keeps both
// entries (a lookup finds the first, as a reader of the text would).
using Json = nlohmann::ordered_json;

struct JsonLimits {
    // Containers nested deeper than this end the reading there, as a break would.
    size_t maxDepth = 64;
};

// Parses text. When it breaks off (a cut answer, garbage, too deep), what was
// complete before the break is kept: the finished elements of every open
// array and the members read so far of open objects that are not inside an
// array; an object that is an array element counts only once it closed.
// Null when nothing was read.
// A byte-order mark and text after a complete value are ignored.
Json ParseJsonTolerant(std::string_view text, const JsonLimits& limits = {});

// The first member named key in value (depth first, in the order of the
// text, the value's own members before those of nested values), or nullptr.
const Json* FindJsonMember(const Json& value, std::string_view key);

}  // namespace tav
