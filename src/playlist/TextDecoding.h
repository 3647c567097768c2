#pragma once
// Text of playlist files made elsewhere: UTF-8 when it is valid, otherwise the
// Windows-1252 code page such lists were written in; UTF-16 with a byte-order
// mark for PLS files written by the Windows profile functions.
#include <optional>
#include <string>
#include <string_view>

namespace tav {

// Unpaired surrogates become U+FFFD; a trailing odd byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// C0 controls, DEL or C1 controls (U+0080 to U+009F) anywhere in valid UTF-8.
bool HasControlCharacters(std::string_view utf8);

// One entry's text as UTF-8: as it stands when it is valid UTF-8, else read
// as Windows-1252. Nothing when it holds control characters: such a line is
// no file name a list would hold, and it would reach the screen reader.
std::optional<std::string> DecodeEntryText(std::string_view bytes);

// file:///path or file://localhost/path as a local path, percent-decoded;
// nothing for another host, or a name that is not UTF-8 or holds controls.
std::optional<std::string> FileUriPath(std::string_view uri);

}  // namespace tav
