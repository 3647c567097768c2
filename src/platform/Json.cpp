#include "platform/Json.h"

#include <charconv>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Utf8.h"

namespace tav {

namespace {

// Bad records cut out of one answer before the rest counts as broken: each
// costs a new reading of the whole text.
constexpr int kMaxSkippedRecords = 16;


// The four hex digits at text[at], or nothing.
std::optional<uint32_t> Hex4(std::string_view text, size_t at) {
    if (text.size() < at + 4) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char c = text[at + k];
        if (!IsAsciiHexDigit(c)) return std::nullopt;
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

bool IsWordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

// A number as JSON writes it, and one a double can hold (1e999 cannot).
bool IsReadableNumber(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
    if (t[i] == '0') ++i;
    else
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i < t.size() && t[i] == '.') {
        const size_t start = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i != t.size()) return false;
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    return ec == std::errc() && end == t.data() + t.size();
}

// The text with every value the parser would stop at made readable, so one
// bad value costs that value and not the rest of the answer: a lone
// surrogate escape or a broken escape becomes U+FFFD, a raw control
// character in a string its escape, invalid UTF-8 U+FFFD, and a number out
// of range or a bare word (NaN, Infinity, undefined) null.
std::string ReadableJson(std::string_view raw) {
    std::string repaired;
    if (!IsValidUtf8(raw)) repaired = RepairUtf8(raw);
    const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            out += '"';
            ++i;
            while (i < text.size()) {
                const char s = text[i];
                if (s == '"') {
                    out += '"';
                    ++i;
                    break;
                }
                if (s == '\\') {
                    if (i + 1 >= text.size()) {
                        ++i;  // cut off here: the reading ends as it would have
                        break;
                    }
                    const char e = text[i + 1];
                    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                        e == 't') {
                        out.append(text.substr(i, 2));
                        i += 2;
                    } else if (e == 'u') {
                        const std::optional<uint32_t> unit = Hex4(text, i + 2);
                        if (!unit) {
                            out += "\\ufffd";
                            i += 2;
                        } else if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                            const std::optional<uint32_t> low =
                                text.substr(i + 6, 2) == "\\u" ? Hex4(text, i + 8) : std::nullopt;
                            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                                out.append(text.substr(i, 12));
                                i += 12;
                            } else {
                                out += "\\ufffd";
                                i += 6;
                            }
                        } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                            out += "\\ufffd";
                            i += 6;
                        } else {
                            out.append(text.substr(i, 6));
                            i += 6;
                        }
                    } else {
                        ++i;  // an unknown escape: the character as it stands
                    }
                    continue;
                }
                if (static_cast<unsigned char>(s) < 0x20) {
                    out += "\\u00";
                    out += kHex[static_cast<unsigned char>(s) >> 4];
                    out += kHex[s & 15];
                } else {
                    out += s;
                }
                ++i;
            }
            continue;
        }
        if (IsWordChar(c)) {
            size_t end = i;
            while (end < text.size() && IsWordChar(text[end])) ++end;
            const std::string_view word = text.substr(i, end - i);
            if (word == "true" || word == "false" || word == "null" || IsReadableNumber(word)) out.append(word);
            else out += "null";
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The character at i when it belongs to a string (its quotes, its escapes,
// its text): i moves past an escaped character, and true is returned.
bool StepInString(std::string_view text, size_t& i, bool& inString) {
    const char c = text[i];
    if (inString) {
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
        return true;
    }
    if (c != '"') return false;
    inString = true;
    return true;
}

// Where one element of the innermost array around a parse error lies, so
// that it can be cut out. begin..end is removed.
struct BadRecord {
    size_t begin = 0;
    size_t end = 0;
};

// errorAt: a position inside the token the parser stopped at. Nothing when
// no array holds it, or the record runs to the end of the text (a cut-off
// answer, which the reading already handles).
std::optional<BadRecord> FindBadRecord(std::string_view text, size_t errorAt) {
    struct Open {
        char bracket;
        size_t elementStart;       // after the "[" or the last "," of this level
        size_t afterLastComplete;  // after the last value that closed at this level, else npos
    };
    std::vector<Open> stack;
    bool inString = false;
    size_t i = 0;
    // Up to the error: which containers are open there.
    for (; i < errorAt && i < text.size(); ++i) {
        if (StepInString(text, i, inString)) continue;
        const char c = text[i];
        if (c == '[' || c == '{') {
            stack.push_back({c, i + 1, std::string_view::npos});
        } else if ((c == ']' || c == '}') && !stack.empty()) {
            stack.pop_back();
            if (!stack.empty()) stack.back().afterLastComplete = i + 1;
        } else if (c == ',' && !stack.empty()) {
            stack.back().elementStart = i + 1;
            stack.back().afterLastComplete = std::string_view::npos;
        }
    }
    size_t level = stack.size();
    while (level > 0 && stack[level - 1].bracket != '[') --level;
    if (level == 0) return std::nullopt;
    const Open array = stack[level - 1];
    // On from the error to the "," or "]" that ends the element at that level.
    size_t depth = stack.size();
    for (; i < text.size(); ++i) {
        if (StepInString(text, i, inString)) continue;
        const char c = text[i];
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == level && c == ']') break;
            if (depth > level) --depth;
        } else if (c == ',' && depth == level) {
            break;
        }
    }
    if (i >= text.size()) return std::nullopt;
    BadRecord bad;
    if (array.afterLastComplete != std::string_view::npos) {
        // A complete value, then garbage: the garbage goes, the value stays.
        bad.begin = array.afterLastComplete;
        bad.end = i;
    } else if (text[i] == ',') {
        bad.begin = array.elementStart;
        bad.end = i + 1;  // with its comma
    } else {
        // The last element: with the comma before it, if any.
        bad.begin = array.elementStart;
        if (bad.begin > 0 && text[bad.begin - 1] == ',') --bad.begin;
        bad.end = i;
    }
    if (bad.end <= bad.begin) return std::nullopt;
    return bad;
}

// Builds the document as the parser reports it, like nlohmann's own DOM
// builder, but keeps what it has when the parse stops and refuses depth.
class Builder : public nlohmann::json_sax<Json> {
public:
    explicit Builder(const JsonLimits& limits) : limits_(limits) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t&) override { return add(v); }
    bool string(string_t& v) override { return add(std::move(v)); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        // Straight into the member list: no search for an earlier equal key,
        // which would make a hostile object of many keys quadratic.
        auto* members = stack_.back()->get_ptr<Json::object_t*>();
        members->emplace_back(std::move(k), nullptr);
        slot_ = &members->back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        errorPosition_ = position;
        return false;
    }

    // Where the parser reported an error (nothing: it ended without one, or
    // a limit of ours stopped it).
    std::optional<size_t> errorPosition() const { return errorPosition_; }

    // After a break: an object is only complete when it closed, so the
    // outermost open object that is an element of an open array goes (with
    // everything in it). Open arrays keep their finished elements, and open
    // objects above them their members.
    Json finish(bool complete) {
        if (!complete) {
            for (size_t i = 1; i < stack_.size(); ++i) {
                if (stack_[i]->is_object() && stack_[i - 1]->is_array()) {
                    stack_[i - 1]->erase(stack_[i - 1]->size() - 1);
                    break;
                }
            }
        }
        return std::move(root_);
    }

private:
    Json* place(Json&& v) {
        if (stack_.empty()) {
            if (rootSet_) return nullptr;  // a second value after the first: ignored
            rootSet_ = true;
            root_ = std::move(v);
            return &root_;
        }
        Json* top = stack_.back();
        if (top->is_array()) {
            top->get_ptr<Json::array_t*>()->push_back(std::move(v));
            return &top->back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool add(Json&& v) { return place(std::move(v)) != nullptr || true; }
    bool open(Json::value_t type) {
        if (stack_.size() >= limits_.maxDepth) return false;
        Json* p = place(Json(type));
        if (!p) return false;
        stack_.push_back(p);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    JsonLimits limits_;
    std::optional<size_t> errorPosition_;
    Json root_;
    bool rootSet_ = false;
    std::vector<Json*> stack_;
    Json* slot_ = nullptr;
};

}  // namespace

Json ParseJsonTolerant(std::string_view raw, const JsonLimits& limits) {
    std::string text = ReadableJson(raw);
    for (int skipped = 0;; ++skipped) {
        Builder builder(limits);
        // Not strict: whatever follows a complete value does not undo it.
        const bool complete = Json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, /*strict=*/false);
        if (complete || skipped >= kMaxSkippedRecords || !builder.errorPosition()) return builder.finish(complete);
        // A broken record inside a list: without it, the records after it count.
        const size_t at = *builder.errorPosition();
        const std::optional<BadRecord> bad = FindBadRecord(text, at > 0 ? at - 1 : 0);
        if (!bad) return builder.finish(complete);
        text.erase(bad->begin, bad->end - bad->begin);
    }
}

const Json* FindJsonMember(const Json& value, std::string_view key) {
    // Breadth within one value first (its own members), then into each
    // member's value in turn; an explicit stack, never recursion.
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->is_object()) {
            for (const auto& [k, member] : *v->get_ptr<const Json::object_t*>())
                if (k == key) return &member;
        }
        if (v->is_object() || v->is_array()) {
            // Pushed in reverse so the first nested value is looked at next.
            std::vector<const Json*> inner;
            for (const auto& element : *v) inner.push_back(&element);
            for (size_t i = inner.size(); i-- > 0;) pending.push_back(inner[i]);
        }
    }
    return nullptr;
}

}  // namespace tav
