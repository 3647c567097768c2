#pragma once
// The translators' catalogue: a gettext .po file read into key/text pairs.
// The file comes from people and their tools, so every entry is checked on
// its own: a broken one is reported and left out, never half taken. Used at
// build time (the table compiled into the program) and by the tests.
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct PoEntry {
    std::string key;   // msgid: the English text, exactly as the program writes it
    std::string text;  // msgstr
    int line = 0;      // where its msgid stands
    // The windows (a dialog, one page of its tabs, a menu) that show the
    // text, from its "#. window: NAME" comment lines: within one window no
    // two texts may share an Alt letter.
    std::vector<std::string> windows;
};

struct PoProblem {
    enum class Kind {
        Error,    // the entry is left out
        Warning,  // the entry is kept (a lost "&" marker or shortcut)
    };
    Kind kind = Kind::Error;
    int line = 0;
    std::string message;
};

struct PoCatalogue {
    std::vector<PoEntry> entries;  // file order; the last of duplicated keys counts
    std::vector<PoProblem> problems;
};

// Parses a .po file. Left out, with a problem each: entries with bad quoting
// or escapes, text that is not UTF-8, printf specifiers other than the key's,
// a plural or context form (the program has none). Left out silently: the
// header, untranslated (empty) and fuzzy entries.
PoCatalogue ParsePo(std::string_view file);

// The Alt letter of a text: what follows its "&" ("&&" is a plain "&"),
// ASCII and Latin-1 letters in lower case, as Alt+letter finds it; "" when
// the text has none.
std::string AltLetter(std::string_view text);

// Two texts of one window that share an Alt letter: Alt+letter would only
// move between them.
struct AltLetterClash {
    std::string window;
    std::string letter;
    bool french = false;       // between the French texts, else the English keys
    const PoEntry* first = nullptr;
    const PoEntry* second = nullptr;
};
// Every clash in every window the catalogue's entries name, in the English
// keys and in the French texts. The pointers refer into po.
std::vector<AltLetterClash> FindAltLetterClashes(const PoCatalogue& po);

// The printf conversions of a text in order ("%d", "%.0f", "%s"; "%%" is no
// conversion). Anything else after a "%" counts as one conversion as written,
// so a stray "%Y" in a translation differs from a key without it.
std::vector<std::string> PrintfSpecifiers(std::string_view text);
bool SameSpecifiers(std::string_view a, std::string_view b);

// True when text may stand where key is handed to printf: the same
// conversions in the same order, or none at all (then the arguments are
// simply not used; such a text describes a pattern in other words, as the
// recording name note does).
bool PrintfSafeTranslation(std::string_view key, std::string_view text);

// Why a translation does not fit its key ("" when it does): conversions
// printf would misread (an error), or a lost "&" marker or "\t" shortcut
// (warnings).
std::string SpecifierMismatch(std::string_view key, std::string_view text);
std::string MarkerMismatch(std::string_view key, std::string_view text);

}  // namespace tav
