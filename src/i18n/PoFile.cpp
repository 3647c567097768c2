/*
 * Parses gettext catalogue text line by line. Parser splits the file on newlines, drops a trailing
 * CR and leading blanks, and hands each line to take, which builds up one Pending entry. finish
 * then closes that entry: it reports the first fault that was recorded, or checks the completed
 * pair and appends it. Every quoted piece is decoded by QuotedString, so escapes and NUL bytes are
 * handled in one place. The printf and marker checks used by finish are also public, and AltLetter
 * and FindAltLetterClashes work afterwards on the parsed entries and their window names.
 */
#include "i18n/PoFile.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/Utf8.h"

namespace tav {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Only spaces and tabs count as blanks; run has already removed the line's CR.
std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }
// Returns -1 for a character that is not a hex digit, which ends the \x digits in QuotedString.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One C-style quoted string that fills the rest of the line. nullopt (and
// why) when it is not closed, holds a bad escape, a NUL byte, or is followed
// by anything but blanks.
std::optional<std::string> QuotedString(std::string_view s, std::string& why) {
    s = TrimLeft(s);
    if (s.empty() || s[0] != '"') {
        why = "a quoted string is expected";
        return std::nullopt;
    }
    std::string out;
    // i starts just after the opening quote. It ends one past the closing quote, where the check
    // for trailing text begins.
    size_t i = 1;
    for (;;) {
        if (i >= s.size()) {
            why = "the string is not closed";
            return std::nullopt;
        }
        const char c = s[i++];
        if (c == '"') break;
        // A literal NUL byte is refused, just as an escaped zero is below.
        if (c == '\0') {
            why = "a NUL byte would cut the text";
            return std::nullopt;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) {
            why = "the string ends in a backslash";
            return std::nullopt;
        }
        const char e = s[i++];
        unsigned value = 0;
        switch (e) {
            case 'n': out += '\n'; continue;
            case 't': out += '\t'; continue;
            case 'r': out += '\r'; continue;
            case 'a': out += '\a'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'v': out += '\v'; continue;
            case '\\': case '"': case '\'': case '?': out += e; continue;
            // At most two hex digits are read. \x41 is one byte, and in \x414 the final 4 stays
            // plain text.
            case 'x': {
                int digits = 0;
                while (i < s.size() && HexValue(s[i]) >= 0 && digits < 2) value = value * 16 + HexValue(s[i++]), ++digits;
                if (digits == 0) {
                    why = "\\x without hex digits";
                    return std::nullopt;
                }
                break;
            }
            // Up to three octal digits are read, counting e itself. \101 gives 65; \777 gives 511
            // and is refused; \0 gives 0 and falls through to the NUL check.
            default:
                if (!IsOctal(e)) {
                    why = std::string("unknown escape \\") + e;
                    return std::nullopt;
                }
                value = static_cast<unsigned>(e - '0');
                for (int d = 1; d < 3 && i < s.size() && IsOctal(s[i]); ++d) value = value * 8 + (s[i++] - '0');
                if (value > 0xFF) {
                    why = "octal escape beyond a byte";
                    return std::nullopt;
                }
        }
        // Only the \x and octal escapes reach this point, since every other case continues the
        // loop. \x00 and \0 land here.
        if (value == 0) {
            why = "a NUL byte would cut the text";
            return std::nullopt;
        }
        out += static_cast<char>(value);
    }
    // Anything but blanks after the closing quote is refused, so a line such as "a" "b" is an
    // error rather than two strings joined.
    if (!TrimLeft(s.substr(i)).empty()) {
        why = "text after the closing quote";
        return std::nullopt;
    }
    return out;
}

// An entry while its lines are read.
struct Pending {
    // Field says which string a following continuation line extends. Continuations of Context,
    // Plural and PluralText are decoded for faults, but their text is dropped.
    enum class Field { None, Context, Id, Plural, Text, PluralText };
    bool fuzzy = false;
    bool context = false;
    bool plural = false;
    bool hasId = false;
    bool hasText = false;
    int line = 0;   // of the msgid (or msgctxt)
    int first = 0;  // of the entry's first line, for entries without a msgid
    std::string id, text;
    std::vector<std::string> windows;
    Field field = Field::None;
    std::string broken;  // the first fault, empty while sound
    int brokenLine = 0;

    // Only the first fault is kept, so later lines of a broken entry do not replace its message or
    // line.
    void fault(int at, std::string why) {
        if (!broken.empty()) return;
        broken = std::move(why);
        brokenLine = at;
    }
    // An entry with only comments (the fuzzy flag or window names) has not started. finish drops
    // such an entry without reporting a problem, as happens at the end of the file.
    bool started() const { return hasId || hasText || context || !broken.empty(); }
};

// Reads the charset value up to a blank or ';' and lowercases it. charset=UTF-8 passes,
// charset=ISO-8859-1 fails, and a header without charset= passes.
bool HeaderNamesOtherCharset(const std::string& header) {
    const size_t at = header.find("charset=");
    if (at == std::string::npos) return false;
    std::string charset;
    for (size_t i = at + 8; i < header.size() && !std::isspace(static_cast<unsigned char>(header[i])) && header[i] != ';'; ++i)
        charset += static_cast<char>(std::tolower(static_cast<unsigned char>(header[i])));
    return charset != "utf-8" && charset != "utf8";
}

class Parser {
public:
    // Because the loop runs while pos <= size, a last line without a newline still reaches take,
    // and so does the empty piece after a trailing newline. When no newline is found, pos jumps
    // past the end, which stops the loop. Line numbers start at 1, and finish after the loop
    // closes the last entry.
    PoCatalogue run(std::string_view file) {
        int lineNo = 0;
        size_t pos = 0;
        while (pos <= file.size()) {
            const size_t end = file.find('\n', pos);
            std::string_view line = file.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = end == std::string_view::npos ? file.size() + 1 : end + 1;
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            take(TrimLeft(line), lineNo);
        }
        finish();
        return std::move(out_);
    }

private:
    void problem(PoProblem::Kind kind, int line, std::string message) {
        out_.problems.push_back({kind, line, std::move(message)});
    }

    // field is set even when the string is bad, so continuation lines still attach to this
    // keyword. into is null for context and plural forms, whose text is never kept.
    void value(std::string_view rest, int lineNo, Pending::Field field, std::string* into) {
        std::string why;
        std::optional<std::string> s = QuotedString(rest, why);
        p_.field = field;
        if (!s) return p_.fault(lineNo, why);
        if (into) *into = std::move(*s);
    }

    void take(std::string_view line, int lineNo) {
        using F = Pending::Field;
        if (line.empty()) return;
        if (line[0] == '#') {
            // A comment after a msgstr, or after a fault, closes that entry first. The comment's
            // flags and window names then go to the next entry.
            if (p_.hasText || !p_.broken.empty()) finish();
            if (StartsWith(line, "#,") && line.find("fuzzy") != std::string_view::npos) p_.fuzzy = true;
            if (StartsWith(line, "#.")) {
                const std::string_view comment = TrimLeft(line.substr(2));
                // For example, "#. window: Options " records Options with its trailing blanks
                // removed. One entry may name several windows on separate lines.
                if (StartsWith(comment, "window:")) {
                    std::string_view name = TrimLeft(comment.substr(7));
                    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
                    if (!name.empty()) p_.windows.emplace_back(name);
                }
            }
            return;
        }
        // first records the entry's first non-comment line. finish uses it as the problem line
        // when the entry has no msgid.
        if (p_.first == 0) p_.first = lineNo;
        if (line[0] == '"') {
            std::string piece;
            std::string why;
            std::optional<std::string> s = QuotedString(line, why);
            if (!s) return p_.fault(lineNo, why);
            switch (p_.field) {
                case F::Id: p_.id += *s; break;
                case F::Text: p_.text += *s; break;
                case F::Context: case F::Plural: case F::PluralText: break;
                case F::None: p_.fault(lineNo, "a string outside an entry"); break;
            }
            return;
        }
        // msgctxt always opens an entry, so anything already started is closed first.
        if (StartsWith(line, "msgctxt")) {
            if (p_.started()) finish();
            p_.context = true;
            p_.line = lineNo;
            return value(line.substr(7), lineNo, F::Context, nullptr);
        }
        // This test must come before the plain msgid test, because "msgid" is a prefix of
        // "msgid_plural"; the same holds for "msgstr[" and "msgstr".
        if (StartsWith(line, "msgid_plural")) {
            p_.plural = true;
            return value(line.substr(12), lineNo, F::Plural, nullptr);
        }
        if (StartsWith(line, "msgid")) {
            // A msgctxt before it belongs to the same entry; anything else ends the last one.
            if (p_.hasId || p_.hasText || (!p_.broken.empty() && !p_.context)) finish();
            // Keeps the msgctxt line when a msgctxt came first.
            if (p_.line == 0) p_.line = lineNo;
            p_.hasId = true;
            return value(line.substr(5), lineNo, F::Id, &p_.id);
        }
        if (StartsWith(line, "msgstr[")) {
            p_.plural = true;
            p_.hasText = true;
            // The index inside the brackets is not read. The entry is only marked plural, and
            // finish rejects it.
            const size_t close = line.find(']');
            if (close == std::string_view::npos) return p_.fault(lineNo, "msgstr[ without ]");
            return value(line.substr(close + 1), lineNo, F::PluralText, nullptr);
        }
        if (StartsWith(line, "msgstr")) {
            // Both faults may apply, but only the first is kept. hasText is set anyway, so a later
            // comment or msgid closes this entry.
            if (!p_.hasId) p_.fault(lineNo, "msgstr without msgid");
            if (p_.hasText) p_.fault(lineNo, "a second msgstr");
            p_.hasText = true;
            return value(line.substr(6), lineNo, F::Text, &p_.text);
        }
        p_.fault(lineNo, "unexpected line");
    }

    void finish() {
        // The pending entry is moved out and p_ is reset first, so every early return below leaves
        // the parser ready for the next entry. Only the first failing check is reported, in this
        // order: recorded fault, missing msgid, missing msgstr, context, plural.
        Pending p = std::move(p_);
        p_ = Pending{};
        if (!p.started()) return;
        using K = PoProblem::Kind;
        if (!p.broken.empty()) return problem(K::Error, p.brokenLine, p.broken);
        const int at = p.line ? p.line : p.first;
        if (!p.hasId) return problem(K::Error, at, "msgstr without msgid");
        if (!p.hasText) return problem(K::Error, at, "msgid without msgstr");
        if (p.context) return problem(K::Error, at, "msgctxt is not used by this program");
        if (p.plural) return problem(K::Error, at, "plural forms are not used by this program");
        // An empty msgid marks the header. It is never added; only its charset is checked.
        if (p.id.empty()) {
            if (HeaderNamesOtherCharset(p.text)) problem(K::Error, p.line, "the file must be UTF-8");
            return;
        }
        // Fuzzy and untranslated entries are dropped without a problem, before the UTF-8 and
        // specifier checks run.
        if (p.fuzzy || p.text.empty()) return;
        if (!IsValidUtf8(p.id) || !IsValidUtf8(p.text)) return problem(K::Error, p.line, "text that is not UTF-8");
        if (std::string why = SpecifierMismatch(p.id, p.text); !why.empty()) return problem(K::Error, p.line, why);
        // A marker mismatch is only a warning, so the entry is still added on the next line.
        if (std::string why = MarkerMismatch(p.id, p.text); !why.empty()) problem(K::Warning, p.line, why);
        out_.entries.push_back({std::move(p.id), std::move(p.text), p.line, std::move(p.windows)});
    }

    Pending p_;
    PoCatalogue out_;
};

// "&&" is skipped as an escaped ampersand, so "A && B" has no marker while "&Open" has one. A lone
// & at the very end also counts as a marker.
bool HasMnemonic(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') continue;
        if (i + 1 < s.size() && s[i + 1] == '&') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

PoCatalogue ParsePo(std::string_view file) { return Parser().run(file); }

std::string AltLetter(std::string_view text) {
    // The loop stops one character before the end, so unlike HasMnemonic, a trailing & yields "".
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[i + 1]);
        if (lead < 0x80) return std::string(1, static_cast<char>(std::tolower(lead)));
        // One UTF-8 character; Latin-1 capitals (U+00C0 ... U+00DE but the
        // multiplication sign) are their small letters.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The length comes from the lead byte alone. substr shortens it when the text ends early,
        // and a cut character is returned as it stands.
        std::string letter(text.substr(i + 1, length));
        // For example, É is C3 89 and becomes C3 A9 (é), while C3 97 (×) is left alone.
        if (letter.size() == 2 && lead == 0xC3) {
            const auto trail = static_cast<unsigned char>(letter[1]);
            if (trail >= 0x80 && trail <= 0x9E && trail != 0x97) letter[1] = static_cast<char>(trail + 0x20);
        }
        return letter;
    }
    return {};
}

// Window names are collected in first-seen order, then each window is scanned twice: English keys
// first, then French texts. The first entry with a letter holds it, and each later entry with that
// letter is reported against that holder. Three texts that share o give two clashes, and texts
// without an Alt letter are skipped.
std::vector<AltLetterClash> FindAltLetterClashes(const PoCatalogue& po) {
    std::vector<AltLetterClash> out;
    std::vector<std::string> windows;
    for (const PoEntry& e : po.entries)
        for (const std::string& w : e.windows)
            if (std::find(windows.begin(), windows.end(), w) == windows.end()) windows.push_back(w);
    for (const std::string& window : windows) {
        for (const bool french : {false, true}) {
            std::vector<std::pair<std::string, const PoEntry*>> seen;
            for (const PoEntry& e : po.entries) {
                if (std::find(e.windows.begin(), e.windows.end(), window) == e.windows.end()) continue;
                const std::string letter = AltLetter(french ? e.text : e.key);
                if (letter.empty()) continue;
                const auto holder =
                    std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == letter; });
                if (holder != seen.end()) out.push_back({window, letter, french, holder->second, &e});
                else seen.emplace_back(letter, &e);
            }
        }
    }
    return out;
}

// Steps over an argument number, flags, width, precision and length in printf's order, then takes
// one more character as the conversion. In %1$-5.2lf, j passes 1$, -, 5, .2, l and f, so the whole
// run is one specifier.
std::vector<std::string> PrintfSpecifiers(std::string_view s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (i + 1 < s.size() && s[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        auto digits = [&] { while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j; };
        const size_t numberStart = j;
        digits();
        // Digits without a following $ were the width, so j goes back and reads them again below:
        // %10d has no argument number and a width of 10.
        if (j < s.size() && s[j] == '$' && j > numberStart) ++j;  // positional "%1$d"
        else j = numberStart;
        while (j < s.size() && std::string_view("-+ #0'I").find(s[j]) != std::string_view::npos) ++j;
        if (j < s.size() && s[j] == '*') ++j;
        else digits();
        if (j < s.size() && s[j] == '.') {
            ++j;
            if (j < s.size() && s[j] == '*') ++j;
            else digits();
        }
        while (j < s.size() && std::string_view("hlLqjzZt").find(s[j]) != std::string_view::npos) ++j;
        // The conversion letter, or whatever stands there (a stray "%Y", or
        // nothing at the end): still one conversion, as written.
        if (j < s.size()) ++j;
        out.emplace_back(s.substr(i, j - i));
        // i is set to the last character taken, so the loop's ++i resumes after the specifier. At
        // the end of a text, "50%" yields the specifier "%".
        i = j - 1;
    }
    return out;
}

bool SameSpecifiers(std::string_view a, std::string_view b) { return PrintfSpecifiers(a) == PrintfSpecifiers(b); }

bool PrintfSafeTranslation(std::string_view key, std::string_view text) {
    const std::vector<std::string> inText = PrintfSpecifiers(text);
    return inText.empty() || inText == PrintfSpecifiers(key);
}

// The message lists both sides' conversions, for example: key has %d; text has %s.
std::string SpecifierMismatch(std::string_view key, std::string_view text) {
    if (PrintfSafeTranslation(key, text)) return {};
    std::string why = "printf specifiers differ from the key's: key has";
    for (const std::string& s : PrintfSpecifiers(key)) why += " " + s;
    why += "; text has";
    for (const std::string& s : PrintfSpecifiers(text)) why += " " + s;
    return why;
}

// The marker check returns on its own, before the tab check. The tab check compares everything
// from the first tab to the end, so a key of "&Open\tCtrl+O" needs a text that ends in "\tCtrl+O".
std::string MarkerMismatch(std::string_view key, std::string_view text) {
    if (HasMnemonic(key) && !HasMnemonic(text)) return "the key's \"&\" marker is missing";
    const size_t keyTab = key.find('\t');
    if (keyTab != std::string_view::npos) {
        const size_t textTab = text.find('\t');
        if (textTab == std::string_view::npos || text.substr(textTab) != key.substr(keyTab))
            return "the key's \\t shortcut differs";
    }
    return {};
}

}  // namespace tav
