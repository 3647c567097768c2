/*
 * Prepares feed text for an XML reader, and turns text with HTML references into plain UTF-8.
 * PrepareXmlText walks the text once: plain runs are copied, CDATA sections, comments, processing
 * instructions and doctypes are copied verbatim, a "<" that cannot begin a tag is escaped, and
 * each "&" is either kept, rewritten as a numeric character reference, or escaped.
 * DecodeHtmlEntities decodes the same references directly for text already pulled out of a
 * document. Both read references with ReadReference and look names up in one table built from
 * kLatin1 and kOthers. PlainText chains cutting, UTF-8 repair, decoding and CleanStationText.
 */
#include "platform/Markup.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/Ascii.h"
#include "platform/Utf8.h"
#include "platform/Scanners.h"

namespace tav {

namespace {

// HTML's Latin-1 entities, U+00A0 to U+00FF in order.
const char* const kLatin1[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The others that show up in feeds: XML's own, typography, a few letters.
const std::pair<const char*, uint32_t> kOthers[] = {
    {"amp", '&'},       {"lt", '<'},         {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"OElig", 0x152},   {"oelig", 0x153},    {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},     {"tilde", 0x2DC},   {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C},    {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
    {"ndash", 0x2013},  {"mdash", 0x2014},   {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},  {"rdquo", 0x201D},   {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"bull", 0x2022},   {"hellip", 0x2026},  {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},
    {"lsaquo", 0x2039}, {"rsaquo", 0x203A},  {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},
    {"rarr", 0x2192},   {"uarr", 0x2191},    {"darr", 0x2193},   {"hearts", 0x2665}, {"minus", 0x2212},
};

// Built once, on the first call. Its keys are views of the string literals in both arrays, which
// last for the whole program; a kLatin1 name at index i maps to 0xA0 + i, so "copy" at index 9
// gives 0xA9.
const std::unordered_map<std::string_view, uint32_t>& EntityTable() {
    static const std::unordered_map<std::string_view, uint32_t> table = [] {
        std::unordered_map<std::string_view, uint32_t> t;
        for (uint32_t i = 0; i < 96; ++i) t.emplace(kLatin1[i], 0xA0 + i);
        for (const auto& [name, code] : kOthers) t.emplace(name, code);
        return t;
    }();
    return table;
}

// Only these code points pass as numeric references; surrogates, U+FFFE, U+FFFF, zero and the C0
// controls other than tab, LF and CR fail.
bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// What follows an "&" at text[at]: a numeric reference, a name, or neither.
struct Reference {
    enum Kind { None, Numeric, Named } kind = None;
    size_t length = 0;     // from the "&" to the ";" inclusive
    // Zero also fails both IsXmlChar and the check in DecodeHtmlEntities, so an out-of-range
    // reference is treated like an unknown one.
    uint32_t code = 0;     // numeric: the value (0 when out of range)
    std::string_view name;  // named: without "&" and ";"
};

// at is the position of the "&". Anything that does not end in ";" right after its digits or name
// comes back with kind None and length 0; "&#x41;" gives Numeric, code 0x41, length 6.
Reference ReadReference(std::string_view text, size_t at) {
    Reference r;
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const size_t start = i;
        uint64_t value = 0;
        // At most eight digits, which a uint64_t holds without overflow even in hex; a ninth digit
        // stops the loop before the ";", so the reference is rejected.
        while (i < text.size() && i - start < 8 && (hex ? IsAsciiHexDigit(text[i]) : IsAsciiDigit(text[i]))) {
            const char c = text[i];
            const uint32_t digit = IsAsciiDigit(c) ? static_cast<uint32_t>(c - '0')
                                              : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
            value = value * (hex ? 16 : 10) + digit;
            ++i;
        }
        if (i == start || i >= text.size() || text[i] != ';') return r;
        r.kind = Reference::Numeric;
        r.length = i + 1 - at;
        r.code = value <= 0x10FFFF ? static_cast<uint32_t>(value) : 0;
        return r;
    }
    const size_t start = i;
    // A name must begin with a letter and may hold up to 32 letters or digits; "&1;" is no
    // reference.
    if (i >= text.size() || !IsAsciiLetter(text[i])) return r;
    while (i < text.size() && i - start < 32 && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]))) ++i;
    if (i >= text.size() || text[i] != ';') return r;
    r.kind = Reference::Named;
    r.length = i + 1 - at;
    r.name = text.substr(start, i - start);
    return r;
}

// Another encoding than UTF-8 named in the XML declaration.
bool DeclaresOtherEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml") return false;
    // Only the declaration is searched, and never more than 256 bytes; when "?>" is missing, find
    // gives npos and the minimum is 256.
    const std::string_view decl = text.substr(0, std::min(text.find("?>"), size_t{256}));
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return false;
    const size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return false;
    const size_t end = decl.find(decl[quote], quote + 1);
    if (end == std::string_view::npos) return false;
    std::string name(decl.substr(quote + 1, end - quote - 1));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Compared in lowercase, so encoding="ISO-8859-1" counts as another encoding, and a
    // declaration with no encoding keeps the text treated as UTF-8.
    return name != "utf-8" && name != "utf8";
}

// Tab, LF and CR are left out because XML allows them.
bool IsControl(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Copies text[from, to) with control characters as spaces (and, in UTF-8
// text, without the non-characters).
void CopyVerbatim(std::string& out, std::string_view text, size_t from, size_t to, bool utf8) {
    for (size_t i = from; i < to;) {
        // i + 2 < to keeps the three skipped bytes inside the range being copied.
        if (utf8 && i + 2 < to && IsNonCharacterAt(text, i)) {
            i += 3;
            continue;
        }
        out += IsControl(static_cast<unsigned char>(text[i])) ? ' ' : text[i];
        ++i;
    }
}

// The end (exclusive) of the document type declaration starting at at: the
// ">" outside its internal subset.
size_t DoctypeEnd(std::string_view text, size_t at) {
    // "[" and "]" track the internal subset, so a ">" ending an ENTITY inside "[...]" does not end
    // the doctype; with no closing ">", the rest of the text is taken.
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        else if (text[i] == ']' && depth > 0) --depth;
        else if (text[i] == '>' && depth == 0) return i + 1;
    }
    return text.size();
}

// A missing terminator runs to the end of the text, so an unclosed comment or CDATA section takes
// everything after it.
size_t EndAfter(std::string_view text, size_t from, std::string_view terminator) {
    const size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? text.size() : at + terminator.size();
}

}  // namespace

// Names are case-sensitive: "Auml" and "auml" are different entries, and an unknown name gives 0.
uint32_t HtmlEntityCode(std::string_view name) {
    const auto& table = EntityTable();
    const auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

std::string PrepareXmlText(std::string_view raw) {
    // UTF-16 (and wider) text is left to the XML reader, which knows it by
    // its byte-order mark or its first bytes.
    if (raw.size() >= 2 && (raw.substr(0, 2) == "\xFE\xFF" || raw.substr(0, 2) == "\xFF\xFE" || raw[0] == '\0' ||
                            raw[1] == '\0'))
        return std::string(raw);
    std::string repaired;
    const bool utf8 = !DeclaresOtherEncoding(raw);
    // Repair happens only for text taken as UTF-8; text declared in another encoding reaches the
    // reader with its bytes as they are.
    if (utf8 && !IsValidUtf8(raw)) repaired = RepairUtf8(raw);
    const std::string_view text = repaired.empty() ? raw : std::string_view(repaired);
    // Any "<!ENTITY" anywhere in the text counts, not just one inside the doctype.
    const bool declaresEntities = text.find("<!ENTITY") != std::string_view::npos;

    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t i = 0;
    while (i < text.size()) {
        // The plain run up to the next character that needs a look.
        size_t run = i;
        while (run < text.size()) {
            const auto c = static_cast<unsigned char>(text[run]);
            // A run stops at each byte that needs a decision, so the branches below always see
            // exactly one such character at i.
            if (c == '<' || c == '&' || IsControl(c) || (utf8 && IsNonCharacterAt(text, run))) break;
            ++run;
        }
        out.append(text.substr(i, run - i));
        i = run;
        if (i >= text.size()) break;
        const char c = text[i];
        if (utf8 && IsNonCharacterAt(text, i)) {
            i += 3;  // dropped: the reader would give up on the whole document
        } else if (c == '<') {
            const std::string_view rest = text.substr(i);
            size_t end = 0;
            if (rest.substr(0, 9) == "<![CDATA[") end = EndAfter(text, i + 9, "]]>");
            else if (rest.substr(0, 4) == "<!--") end = EndAfter(text, i + 4, "-->");
            else if (rest.substr(0, 2) == "<?") end = EndAfter(text, i + 2, "?>");
            else if (rest.substr(0, 2) == "<!") end = DoctypeEnd(text, i);
            // end stays 0 for anything other than these four forms, which means a tag or a stray
            // "<".
            if (end != 0) {
                CopyVerbatim(out, text, i, end, utf8);
                i = end;
                continue;
            }
            // A letter, "_", ":", "/" or a non-ASCII byte can begin a tag or end tag and is left
            // for the reader; at the end of the text next is '\0', so a final "<" is escaped.
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (IsAsciiLetter(next) || next == '_' || next == ':' || next == '/' ||
                static_cast<unsigned char>(next) >= 0x80)
                out += '<';
            else
                out += "&#60;";  // "a < b", "<3"
            ++i;
        } else if (c == '&') {
            // A Numeric kind with code 0, such as "&#0;", fails IsXmlChar and falls to the escape
            // below.
            const Reference r = ReadReference(text, i);
            if (r.kind == Reference::Numeric && IsXmlChar(r.code)) {
                out.append(text.substr(i, r.length));
            } else if (r.kind == Reference::Named && HtmlEntityCode(r.name) != 0) {
                // As a character reference, also XML's own five: once a
                // document has an error, libxml2 drops the text of every
                // entity reference after it, but never a character reference.
                // A no-break space reads as the space it stands for.
                const uint32_t code = r.name == "nbsp" ? 0x20 : HtmlEntityCode(r.name);
                // For example "&eacute;" becomes "&#233;" and "&amp;" becomes "&#38;".
                out += "&#" + std::to_string(code) + ";";
            } else if (r.kind == Reference::Named && declaresEntities) {
                // A name the table lacks is kept only when the document declares entities, since
                // only then can the reader know it.
                out.append(text.substr(i, r.length));  // the document's own: a reference, never expanded
            } else {
                // Only the "&" is consumed, so "AT&T" becomes "AT&#38;T" and the scan carries on
                // from "T".
                out += "&#38;";  // kept as the text it is
                ++i;
                continue;
            }
            i += r.length;
        } else {
            // A control character becomes a space, keeping the text's length.
            out += ' ';
            ++i;
        }
    }
    return out;
}

// One pass from left to right, and decoded text is never read again: "&amp;lt;" gives "&lt;", not
// "<".
std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        const Reference r = ReadReference(text, amp);
        uint32_t code = 0;
        if (r.kind == Reference::Numeric) code = r.code;
        else if (r.kind == Reference::Named) code = r.name == "nbsp" ? 0x20 : HtmlEntityCode(r.name);
        // A reference that gives 0 or a surrogate is left as written: the "&" is copied and the
        // scan resumes just after it.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
            out += '&';
            i = amp + 1;
            continue;
        }
        // code is at most 0x10FFFF here, since ReadReference turns larger values into 0.
        AppendUtf8(out, code);
        i = amp + r.length;
    }
    return out;
}

// Valid text is copied unchanged; only invalid text goes through RepairUtf8.
std::string ValidUtf8(std::string_view text) { return IsValidUtf8(text) ? std::string(text) : RepairUtf8(text); }

// For example maxBytes 100 reads at most 800 bytes of input, and maxBytes is passed on to
// CleanStationText.
std::string PlainText(std::string_view text, size_t maxBytes) {
    // Entities may hide more text than they take: a generous cut first.
    return CleanStationText(DecodeHtmlEntities(ValidUtf8(CutUtf8(text, maxBytes * 8))), maxBytes);
}

// The result is a view into text, so text must outlive it.
std::string_view CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace tav
