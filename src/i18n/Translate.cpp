/*
 * Keeps an English and a French string table keyed by English wording, and answers lookups in the
 * chosen language. LoadTranslationTables runs Fill once through a once flag, and Translate calls
 * it itself, so a lookup made before start-up still sees filled tables. Within this file
 * AddTranslation is the only writer, and it refuses rows that are empty, not valid UTF-8, or whose
 * printf conversions differ from the key's. The chosen language is one atomic flag;
 * DefaultLanguageFrom derives a default from locale variables.
 */
#include "i18n/Translate.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "i18n/PoFile.h"
#include "i18n/TranslationRows.h"
#include "platform/Utf8.h"

namespace tav {

namespace {

using Table = std::unordered_map<std::string, std::string>;

struct Tables {
    Table en;
    Table fr;
};

// A function-local static, so the tables exist on first use from any caller, whatever the order in
// which other files' statics are initialised.
Tables& TheTables() {
    static Tables tables;
    return tables;
}

// False means English; atomic so one thread may call SetLanguage while another translates.
std::atomic<bool> gFrench{false};
std::once_flag gLoaded;

// English texts of the identifiers; every other English row is its own key.
constexpr std::pair<const char*, const char*> kEnglishIdentifiers[] = {
    {"BTN_OK", "OK"},         {"BTN_CANCEL", "Cancel"}, {"BTN_CLOSE", "Close"},   {"BTN_SAVE", "Save"},
    {"BTN_DELETE", "Delete"}, {"BTN_ADD", "Add"},       {"BTN_EDIT", "Edit"},     {"BTN_REMOVE", "Remove"},
    {"BTN_YES", "Yes"},       {"BTN_NO", "No"},         {"BTN_BROWSE", "Browse..."},
    {"LANG_ENGLISH", "English"}, {"LANG_FRENCH", "French"},
    // The recording tab's note: the placeholders the name template also takes.
    {kRecordingTemplateNote, "(Available: {year}, {month}, {day}, {hour}, {minute}, {second})"},
};

void Fill() {
    for (size_t i = 0; i < kFrenchRowCount; ++i) {
        // Every French key is an English row too: without it an English user
        // would be given the French text by the fall-back.
        if (!IsTableIdentifier(kFrenchRows[i].key)) AddTranslation("en", kFrenchRows[i].key, kFrenchRows[i].key);
        // A French row that AddTranslation refuses is simply absent, and Translate then answers
        // with the key, which the line above stored in English.
        AddTranslation("fr", kFrenchRows[i].key, kFrenchRows[i].text);
    }
    // Identifier rows get their real English text here; the loop skipped them so the key itself
    // never becomes their English text.
    for (const auto& [key, text] : kEnglishIdentifiers) AddTranslation("en", key, text);
}

// The returned pointer points into the table and is only good while that row is not replaced.
const std::string* Find(const Table& table, std::string_view key) {
    const auto it = table.find(std::string(key));
    return it == table.end() ? nullptr : &it->second;
}

// The language part of a locale name: "fr" of "fr_CA.UTF-8@euro".
std::string PrimaryLanguage(std::string_view locale) {
    std::string out;
    for (char c : locale) {
        // Stops at the territory, codeset or modifier separator, a hyphenated tag, or the colon
        // between LANGUAGE entries: "fr:en" gives "fr".
        if (c == '_' || c == '.' || c == '@' || c == '-' || c == ':') break;
        // ASCII-only lowering, so "FR_fr" also gives "fr".
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

}  // namespace

// Concurrent first callers wait until Fill has finished.
void LoadTranslationTables() { std::call_once(gLoaded, Fill); }

bool AddTranslation(std::string_view language, std::string_view key, std::string_view text) {
    if (key.empty() || text.empty()) return false;
    Table* table = language == "en" ? &TheTables().en : language == "fr" ? &TheTables().fr : nullptr;
    if (!table) return false;
    // A text handed to printf must not ask for other arguments than its key does.
    if (!PrintfSafeTranslation(key, text) || !IsValidUtf8(text)) return false;
    (*table)[std::string(key)] = std::string(text);
    return true;
}

// Takes the lookup as a function so tests can supply variables. Example: LANG="fr_CA.UTF-8" with
// the others unset gives "fr"; LC_ALL="C.UTF-8" gives "en" even with LANGUAGE="fr"; LANG="fr_FR"
// with LANGUAGE="en:fr" gives "en", because a set LANGUAGE replaces the locale.
std::string DefaultLanguageFrom(const std::function<const char*(const char*)>& variable) {
    auto value = [&](const char* name) -> std::string {
        const char* v = variable(name);
        // An unset variable counts as empty, so the next one in the list is tried.
        return v ? v : "";
    };
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = value(name);
        if (!locale.empty()) break;
    }
    // rfind at position 0 is a prefix test: "C.UTF-8" counts as the C locale.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
    const std::string languages = value("LANGUAGE");
    const std::string chosen = languages.empty() ? locale : languages;
    return PrimaryLanguage(chosen) == "fr" ? "fr" : "en";
}

std::string DefaultLanguage() { return DefaultLanguageFrom([](const char* name) { return std::getenv(name); }); }

// Case-sensitive: "FR" or "fr_FR" selects English.
void SetLanguage(std::string_view code) { gFrench = code == "fr"; }

std::string CurrentLanguage() { return gFrench ? "fr" : "en"; }

std::string Translate(std::string_view english) {
    // Returns before loading, so an empty key never triggers Fill.
    if (english.empty()) return {};
    LoadTranslationTables();
    const Tables& t = TheTables();
    const Table& current = gFrench ? t.fr : t.en;
    const Table& other = gFrench ? t.en : t.fr;
    if (const std::string* s = Find(current, english)) return *s;
    // A key present only in the other table, such as a row added by AddTranslation for one
    // language, still gets a text rather than the raw key.
    if (const std::string* s = Find(other, english)) return *s;
    return std::string(english);
}

std::string TranslateToUtf8(std::string_view english) { return Translate(english); }

const char* PluralKey(long long n, const char* one, const char* many) {
    // Example: n = 0 picks many in English and one in French; any negative n picks many in both.
    const bool single = CurrentLanguage() == "fr" ? (n == 0 || n == 1) : n == 1;
    return single ? one : many;
}

// Drops only the first lone "&"; later ones stay, and an "&" that ends the label is kept as text.
// Trace: "Pa&ys :" becomes "Pays :", the colon is removed, and the blank before it is trimmed,
// giving "Pays". Leading blanks are untouched and only one colon is removed, so "a::" gives "a:".
std::string NameOfLabel(std::string_view label) {
    std::string name;
    bool marker = false;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size()) {
            if (label[i + 1] == '&') {
                name += '&';  // "&&" is an "&" of the text
                ++i;
                continue;
            }
            if (!marker) {
                marker = true;
                continue;
            }
        }
        name += label[i];
    }
    // Blanks, a colon, blanks: ASCII ones and the no-break spaces U+00A0 and U+202F.
    const auto endsWith = [&name](std::string_view tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Removes any run of trailing spaces, tabs and the UTF-8 bytes of the two no-break spaces, in
    // any mix.
    const auto trimBlanks = [&] {
        for (;;) {
            if (endsWith(" ") || endsWith("\t")) name.pop_back();
            else if (endsWith("\xc2\xa0")) name.resize(name.size() - 2);
            else if (endsWith("\xe2\x80\xaf")) name.resize(name.size() - 3);
            else return;
        }
    };
    trimBlanks();
    if (!name.empty() && name.back() == ':') name.pop_back();
    trimBlanks();
    return name;
}

// A linear scan over the short identifier list.
bool IsTableIdentifier(std::string_view key) {
    for (const auto& row : kEnglishIdentifiers)
        if (key == row.first) return true;
    return false;
}

}  // namespace tav
