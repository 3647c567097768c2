/*
 * Splits addresses into the five RFC 3986 parts, resolves references against a base by merging
 * paths and removing dot segments, and joins the parts again. ResolveUrl runs Split on both of its
 * inputs, while WithLowerScheme needs only SchemeLength. IsUrlReferenceText is a separate
 * character check.
 */
#include "platform/Url.h"

#include <optional>

#include "platform/Ascii.h"

namespace tav {

namespace {

// ASCII only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of a leading scheme (without its ":"), 0 when there is none.
size_t SchemeLength(std::string_view s) {
    if (s.empty() || !IsAsciiLetter(s[0])) return 0;
    size_t i = 1;
    while (i < s.size() && (IsAsciiLetter(s[i]) || IsAsciiDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    // The scheme counts only when a ':' ends it: "mailto:x" gives 6, while "a/b:c" and "x.mp3"
    // give 0.
    return i < s.size() && s[i] == ':' ? i : 0;
}

// The five parts of RFC 3986, appendix B; the optional ones may be absent,
// which is not the same as empty ("http://h/p?" has an empty query).
struct Parts {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

Parts Split(std::string_view s) {
    Parts p;
    // The fragment is split off first and then the query, so a '?' after '#' stays in the
    // fragment.
    if (const size_t hash = s.find('#'); hash != std::string_view::npos) {
        p.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    if (const size_t question = s.find('?'); question != std::string_view::npos) {
        p.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    if (const size_t n = SchemeLength(s); n > 0) {
        p.scheme = std::string(s.substr(0, n));
        for (char& c : *p.scheme) c = Lower(c);
        s = s.substr(n + 1);
    }
    if (s.substr(0, 2) == "//") {
        s = s.substr(2);
        const size_t slash = s.find('/');
        p.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // "/./" keeps its leading "/" for the rest: "/./b" continues as "/b".
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            const size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The first segment with its leading "/" (if any), up to the next "/".
            const size_t next = in.find('/', 1);
            const size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

std::string Merge(const Parts& base, const std::string& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    const size_t slash = base.path.rfind('/');
    // Keeps the base path up to its last '/': "/feeds/list.xml" and "ep.mp3" give "/feeds/ep.mp3".
    // A base path with no '/' gives the reference path as it is.
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string Join(const Parts& t) {
    std::string out;
    // Absent parts add nothing, while present but empty ones keep their delimiter, so a bare "?"
    // survives the round trip.
    if (t.scheme) out += *t.scheme + ":";
    if (t.authority) out += "//" + *t.authority;
    out += t.path;
    if (t.query) out += "?" + *t.query;
    if (t.fragment) out += "#" + *t.fragment;
    return out;
}

}  // namespace

std::string WithLowerScheme(std::string_view url) {
    std::string out(url);
    const size_t n = SchemeLength(url);
    if (n == 0 || url.substr(n, 3) != "://") return out;
    for (size_t i = 0; i < n; ++i) out[i] = Lower(out[i]);
    return out;
}

std::string ResolveUrl(std::string_view baseText, std::string_view reference) {
    const Parts r = Split(reference);
    Parts t;
    // An absolute reference keeps all its parts, with its scheme already lowered by Split; only
    // its path is cleaned of dot segments.
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
        return Join(t);
    }
    const Parts base = Split(baseText);
    if (!base.scheme) return {};
    if (r.authority) {
        t.authority = r.authority;
        t.path = RemoveDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = base.path;
            t.query = r.query ? r.query : base.query;
        } else {
            t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(base, r.path));
            t.query = r.query;
        }
        t.authority = base.authority;
    }
    t.scheme = base.scheme;
    t.fragment = r.fragment;
    return Join(t);
}

bool IsUrlReferenceText(std::string_view text) {
    if (text.empty()) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Rejects space, control bytes and DEL; bytes from 0x80 up pass.
        if (c <= ' ' || c == 0x7F) return false;
        switch (c) {
            case '<': case '>': case '"': case '{': case '}': case '|': case '\\': case '^': case '`': return false;
            default: break;
        }
    }
    return true;
}

}  // namespace tav
