/*
 * Reads typed fields from parsed JSON answers of station directories and cleans the addresses and
 * texts taken from them. Each field reader looks its key up through FindJsonMember and converts
 * what it finds, clamping numbers into 32 bits. ForEachJsonObject walks arrays to hand their
 * objects to a caller. The text helpers work byte by byte on UTF-8.
 */
#include "platform/Scanners.h"

#include "platform/Http.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tav {

namespace {

int32_t Clamp(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

std::string JsonStringField(const Json& value, std::string_view key) {
    const Json* member = FindJsonMember(value, key);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

int32_t JsonIntField(const Json& value, std::string_view key) {
    const Json* member = FindJsonMember(value, key);
    if (!member) return 0;
    if (member->is_number_integer()) {
        if (member->is_number_unsigned()) {
            const auto u = member->get<uint64_t>();
            return u > INT32_MAX ? INT32_MAX : static_cast<int32_t>(u);
        }
        return Clamp(member->get<int64_t>());
    }
    // NaN gives 0. The bounds are tested before the cast because converting an out-of-range double
    // to an integer is undefined, and they also catch infinities. Fractions are cut toward zero:
    // -3.9 gives -3.
    if (member->is_number_float()) {
        const double d = member->get<double>();
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(d);
    }
    if (member->is_string()) {
        const std::string& s = member->get_ref<const std::string&>();
        // errno is cleared first because strtoll sets it only on failure. "42kbps" gives 42 and
        // "abc" gives 0, while a value past long long's range sets ERANGE and gives the limit of
        // its sign.
        errno = 0;
        const long long v = std::strtoll(s.c_str(), nullptr, 10);
        return errno == ERANGE ? (v < 0 ? INT32_MIN : INT32_MAX) : Clamp(v);
    }
    return 0;
}

std::string JsonValueField(const Json& value, std::string_view key) {
    const Json* member = FindJsonMember(value, key);
    if (!member) return {};
    if (member->is_string()) return member->get<std::string>();
    // dump gives the JSON text, so true becomes "true" and 128 becomes "128".
    if (member->is_number() || member->is_boolean()) return member->dump();
    return {};
}

void ForEachJsonObject(const Json& value, const std::function<void(const Json&)>& visit) {
    // Walks with an explicit stack instead of recursion. Elements are pushed last-first so they
    // pop in document order: [{a},[{b}],1] visits a, then b, and scalars are ignored.
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->is_object()) {
            visit(*v);
        } else if (v->is_array()) {
            for (size_t i = v->size(); i-- > 0;) pending.push_back(&(*v)[i]);
        }
    }
}

std::string_view TrimText(std::string_view s, std::string_view leading, std::string_view trailing) {
    const size_t first = s.find_first_not_of(leading);
    if (first == std::string_view::npos) return {};
    s.remove_prefix(first);
    // After the prefix is gone, s can still consist only of trailing characters, which gives an
    // empty view.
    const size_t last = s.find_last_not_of(trailing);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool UsableStationUrl(std::string_view url) {
    if (!IsHttpUrl(url) || url.size() > 4096) return false;
    for (size_t i = 0; i < url.size(); ++i)
        if (static_cast<unsigned char>(url[i]) <= ' ' || url[i] == 0x7F || IsNonCharacterAt(url, i)) return false;
    return true;
}

std::string CleanStationText(std::string_view text, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes + 4));
    bool pendingSpace = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C0 controls, DEL, and the C1 controls (U+0080..U+009F as C2 80..9F).
        bool blank = c < 0x20 || c == 0x7F || c == ' ';
        size_t len = 1;
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                blank = true;
                len = 2;
            }
        }
        if (blank) {
            // A space is owed only once something has been kept, so leading blanks vanish.
            // Trailing blanks vanish too, because the owed space is written only before a later
            // kept character: "  a \t b  " gives "a b".
            pendingSpace = !out.empty();
            i += len - 1;
            continue;
        }
        // U+FFFE and U+FFFF are no characters: XML forbids them, so a name
        // holding one would make an exported list unreadable.
        if (IsNonCharacterAt(text, i)) {
            // Skips the three-byte sequence; the loop's own ++i covers the third byte.
            i += 2;
            continue;
        }
        // Length of this character's sequence (the text is valid UTF-8).
        len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A sequence cut short at the end of the text takes only the bytes that are left.
        if (len > text.size() - i) len = text.size() - i;
        // Stops at the first character that does not fit, so the cut falls on a boundary. With
        // maxBytes 3, "ab é" keeps "ab", since 2 + 1 + 2 = 5 > 3.
        if (out.size() + (pendingSpace ? 1 : 0) + len > maxBytes) break;
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out.append(text.substr(i, len));
        i += len - 1;
    }
    return out;
}

}  // namespace tav
