/*
 * Validates, repairs, encodes and counts UTF-8. IsValidUtf8 and RepairUtf8 both walk the text with
 * SequenceAt, which decodes one sequence and checks it.
 */
#include "platform/Utf8.h"

#include <cstdint>

namespace tav {

namespace {

// Length of the well-formed sequence at s[i], 0 when there is none: no
// overlong forms, surrogates or values beyond Unicode.
size_t SequenceAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed.
    if (len > s.size() - i) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point each length may carry, indexed by len, so entries 0 and 1 are
    // unused.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0 with len 2, below 0x80, so the overlong form is refused. ED A0
    // 80 decodes to 0xD800, a surrogate, and is refused too.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = SequenceAt(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t len = SequenceAt(s, i);
        // Only the first byte is replaced and the scan resumes at the next one, so a truncated E2
        // 82 at the end yields two U+FFFD.
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

bool IsNonCharacterAt(std::string_view s, size_t at) {
    // Matches EF BF BE or EF BF BF, because or-ing 1 folds BE onto BF. All three bytes must lie
    // before the end.
    return at + 2 < s.size() && static_cast<unsigned char>(s[at]) == 0xEF &&
           static_cast<unsigned char>(s[at + 1]) == 0xBF && (static_cast<unsigned char>(s[at + 2]) | 1) == 0xBF;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace tav
