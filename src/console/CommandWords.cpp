/*
 * Splits a typed command line into a lower-cased verb and its trimmed rest, then reads that rest
 * as locations, line numbers or a decimal. Locations come from a small word splitter that honours
 * single and double quotes, with a leading tilde taken from HOME. The exists callback decides
 * whether the text is one name or several words. The number readers reject the whole text on any
 * stray character rather than stopping at it.
 */
#include "console/CommandWords.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/Paths.h"

namespace tav {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string WithHome(std::string location) {
    // Only "~" alone or "~/..." is expanded: "~user" stays as typed, and nothing changes when HOME
    // is unset or empty. With HOME=/home/a, "~/x.mp3" becomes "/home/a/x.mp3".
    if (location == "~" || location.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        if (home && *home) location = std::string(home) + location.substr(1);
    }
    return location;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && Blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        while (i < text.size() && !Blank(text[i])) {
            const char c = text[i];
            // A quote may start in the middle of a word, and the word goes on after it: ab"c d"e
            // gives the single word "abc de". A quote that is never closed runs to the end of the
            // text.
            if (c == '"' || c == '\'') {
                quoted = true;
                ++i;
                while (i < text.size() && text[i] != c) {
                    // In double quotes a backslash keeps the next character as it is.
                    if (c == '"' && text[i] == '\\' && i + 1 < text.size()) ++i;
                    word += text[i++];
                }
                if (i < text.size()) ++i;  // the closing quote
            } else {
                word += c;
                ++i;
            }
        }
        // Because quoted is set, an empty pair of quotes still gives an empty word.
        if (!word.empty() || quoted) out.push_back(std::move(word));
    }
    return out;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && Blank(text[b])) ++b;
    while (e > b && Blank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::pair<std::string, std::string> SplitCommand(std::string_view line) {
    std::string text = TrimBlanks(line);
    if (!text.empty() && text[0] == ':') text = TrimBlanks(std::string_view(text).substr(1));
    size_t end = 0;
    while (end < text.size() && !Blank(text[end])) ++end;
    std::string verb = text.substr(0, end);
    for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return {verb, TrimBlanks(std::string_view(text).substr(end))};
}

std::vector<std::string> SplitLocations(std::string_view text,
                                        const std::function<bool(const std::string&)>& exists) {
    const std::string whole = TrimBlanks(text);
    if (whole.empty()) return {};
    // Text that starts with a quote is always split, even when the whole of it names a file; empty
    // quoted words are dropped here.
    if (whole[0] == '"' || whole[0] == '\'') {
        std::vector<std::string> out;
        for (std::string& w : Words(whole))
            if (!w.empty()) out.push_back(WithHome(std::move(w)));
        return out;
    }
    const std::string one = WithHome(whole);
    if (IsUrl(one) || exists(one)) return {one};
    std::vector<std::string> words;
    for (std::string& w : Words(whole)) words.push_back(WithHome(std::move(w)));
    // A single word has already failed the whole-text test, so only two or more words can come
    // back split. One word that neither exists nor is a web address returns the whole text
    // instead.
    bool all = words.size() > 1;
    for (const std::string& w : words) all = all && (IsUrl(w) || exists(w));
    if (all) return words;
    return {one};
}

std::optional<std::vector<int>> ParseLineNumbers(std::string_view text) {
    std::vector<int> out;
    size_t i = 0;
    while (i < text.size()) {
        // Blanks and commas both separate, and repeats are skipped: "2,, 5" gives {2, 5}.
        if (Blank(text[i]) || text[i] == ',') {
            ++i;
            continue;
        }
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
        // from_chars takes a minus but not a plus, and it fails when the value overflows an int.
        // Either case rejects the whole text.
        if (ec != std::errc() || end == text.data() + i) return std::nullopt;
        out.push_back(value);
        i = static_cast<size_t>(end - text.data());
        // A number followed directly by another character, as in "3x", rejects the whole text.
        if (i < text.size() && !Blank(text[i]) && text[i] != ',') return std::nullopt;
    }
    // A text holding only separators gives nothing rather than an empty list.
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<double> ParseDecimal(std::string_view text) {
    const std::string t = TrimBlanks(text);
    if (t.empty()) return std::nullopt;
    const char* b = t.data();
    // from_chars does not accept a plus sign, so one is skipped here.
    if (*b == '+') ++b;
    double value = 0;
    const auto [end, ec] = std::from_chars(b, t.data() + t.size(), value);
    // The whole trimmed text must be the number, and infinity and NaN are refused: "1.5s" and
    // "inf" give nothing. from_chars ignores the locale, so the point is always the decimal
    // separator.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace tav
