#pragma once
// UTF-8 checks shared by everything that takes text from outside.
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// Well-formed UTF-8: no overlong forms, surrogates or values beyond Unicode.
bool IsValidUtf8(std::string_view s);

// s with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view s);

// U+FFFE or U+FFFF encoded at s[at]: code points that are no characters,
// which XML forbids (a document holding one is refused whole).
bool IsNonCharacterAt(std::string_view s, size_t at);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void AppendUtf8(std::string& out, uint32_t codePoint);

// Characters (code points) in UTF-8 text: the bytes that begin one.
size_t Utf8Length(std::string_view s);

}  // namespace tav
