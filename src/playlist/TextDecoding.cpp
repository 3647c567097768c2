/*
 * Turns bytes from playlist files written elsewhere into UTF-8 text and local paths, refusing
 * anything that carries control characters. FileUriPath and DecodeEntryText both finish with
 * HasControlCharacters, so one rule decides what an entry may hold. Utf16ToUtf8 runs iconv over
 * the input in fixed-size chunks.
 */
#include "playlist/TextDecoding.h"

#include <errno.h>
#include <iconv.h>


#include "platform/Utf8.h"
#include "playback/Tags.h"

namespace tav {

namespace {

// The value of one hex digit in either case, or -1, which the percent decoder takes as "not an
// escape".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> FileUriPath(std::string_view uri) {
    if (uri.size() < 7) return std::nullopt;
    for (size_t i = 0; i < 7; ++i)
        if ((uri[i] | (i < 4 ? 0x20 : 0)) != "file://"[i]) return std::nullopt;
    std::string_view rest = uri.substr(7);
    // Only the host "localhost" is dropped, keeping its slash; any other host leaves no leading
    // '/' and is refused below.
    if (rest.starts_with("localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // A '%' not followed by two hex digits stays a literal character. Example: "/My%20Music"
        // decodes to "/My Music".
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // Checked after decoding, so an escaped control such as %0A is caught too.
    if (!IsValidUtf8(path) || HasControlCharacters(path)) return std::nullopt;
    return path;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char buffer[16 * 1024];
    auto* in = const_cast<char*>(bytes.data());
    // An odd trailing byte is left out of the count, so iconv only ever sees whole 16-bit units.
    size_t inLeft = bytes.size() & ~size_t{1};
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<size_t>(to - buffer));
        // E2BIG only means the buffer filled; its output was appended above, so the loop simply
        // runs again for the rest.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A lone surrogate (or a high one at the end): one replacement
        // character, and on with the next unit.
        out += "\xEF\xBF\xBD";
        in += 2;
        inLeft -= 2;
    }
    iconv_close(cd);
    return out;
}

bool HasControlCharacters(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080 ... U+009F are C2 80 ... C2 9F.
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto n = static_cast<unsigned char>(s[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return true;
        }
    }
    return false;
}

std::optional<std::string> DecodeEntryText(std::string_view bytes) {
    std::string text = ToUtf8Lenient(bytes);
    if (HasControlCharacters(text)) return std::nullopt;
    return text;
}

}  // namespace tav
