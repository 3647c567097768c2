#pragma once
// UTF-8 checks shared by everything that takes text from outside.
#include <string>
#include <string_view>

namespace tav {

// Well-formed UTF-8: no overlong forms, surrogates or values beyond Unicode.
bool IsValidUtf8(std::string_view s);

// s with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view s);

}  // namespace tav
