// The translators' .po file as the build reads it: what is taken, what is
// left out and reported, and printf specifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/PoFile.h"

namespace tav {
namespace {

// Flattens the entries in order into "[key=text]" pieces, so one string comparison checks both
// what was kept and its order; an empty catalogue gives "".
std::string Keys(const PoCatalogue& po) {
    std::string out;
    for (const PoEntry& e : po.entries) out += "[" + e.key + "=" + e.text + "]";
    return out;
}

// One well-formed file covers several cases. The header (empty msgid), the untranslated row and
// the fuzzy row are all dropped. The "c-format" row is kept. CRLF line endings are read like LF.
// Octal \101 and hex \x42 escapes give A and B.
TEST(PoFile, ReadsEntriesWithContinuationsEscapesAndComments) {
    const PoCatalogue po = ParsePo(
        "# header comment\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\n"
        "#: src/app/MainWindow.cpp:12\n"
        "msgid \"&Open...\\tCtrl+O\"\n"
        "msgstr \"&Ouvrir...\\tCtrl+O\"\n"
        "\n"
        "msgid \"\"\n"
        "\"Two \"\n"
        "\"lines\\n\"\n"
        "msgstr \"Deux \"\n"
        "\"lignes\\n\"\n"
        "msgid \"Quote \\\"x\\\" \\\\ \\101\\x42\"\r\n"
        "msgstr \"Guillemet « x » \\\\ AB\"\r\n"
        "msgid \"Untranslated\"\n"
        "msgstr \"\"\n"
        "#, fuzzy\n"
        "msgid \"Fuzzy\"\n"
        "msgstr \"Flou\"\n"
        "#, c-format\n"
        "msgid \"Volume %d%%\"\n"
        "msgstr \"Volume %d%%\"\n");
    // The message after << is only built when the expectation fails, that is when problems is not
    // empty, so front() is only read on a non-empty list.
    EXPECT_TRUE(po.problems.empty()) << po.problems.front().message;
    EXPECT_EQ(Keys(po),
              "[&Open...\tCtrl+O=&Ouvrir...\tCtrl+O][Two lines\n=Deux lignes\n]"
              "[Quote \"x\" \\ AB=Guillemet « x » \\ AB][Volume %d%%=Volume %d%%]");
    // Asserted before indexing entries[0], so a short catalogue stops the test instead of reading
    // past the end.
    ASSERT_EQ(po.entries.size(), 4u);
    // Counting the file's lines, 1 is the header comment and 6 is the "#:" reference, so 7 is the
    // msgid line: an entry's line is its msgid, not the comments above it.
    EXPECT_EQ(po.entries[0].line, 7);
}

// Each case puts a broken entry before the same good one. The good one must still come through, so
// the parser has to pick up again after a fault.
TEST(PoFile, ABrokenEntryIsLeftOutAndReportedWithItsLine) {
    // The expected lines show where a fault is reported. Faults inside a string are reported on
    // the line that holds them (the NUL cases give 2). Whole-entry checks (encoding, specifiers,
    // shortcut warnings) give the entry's first line.
    struct Case {
        const char* name;
        std::string file;
        std::string kept;
        int problemLine;
        PoProblem::Kind kind;
    };
    // The good entry every case ends with.
    const std::string good = "msgid \"Good\"\nmsgstr \"Bon\"\n";
    const Case cases[] = {
        {"unclosed string", "msgid \"Open\nmsgstr \"Ouvert\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"unknown escape", "msgid \"A\\qB\"\nmsgstr \"x\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"NUL escape", "msgid \"A\"\nmsgstr \"x\\0y\"\n" + good, "[Good=Bon]", 2, PoProblem::Kind::Error},
        {"raw NUL byte", std::string("msgid \"A\"\nmsgstr \"x\0y\"\n", 23) + good, "[Good=Bon]", 2,
         PoProblem::Kind::Error},
        {"text after the quote", "msgid \"A\" junk\nmsgstr \"x\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"msgid without msgstr", "msgid \"A\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"msgstr without msgid", "msgstr \"x\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"garbage line", "hello\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"not UTF-8", "msgid \"A\"\nmsgstr \"\xe9t\xe9\"\n" + good, "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"other specifiers", "msgid \"%d items\"\nmsgstr \"%s éléments\"\n" + good, "[Good=Bon]", 1,
         PoProblem::Kind::Error},
        {"specifiers swapped", "msgid \"%d of %s\"\nmsgstr \"%s de %d\"\n" + good, "[Good=Bon]", 1,
         PoProblem::Kind::Error},
        {"plural", "msgid \"One\"\nmsgid_plural \"Many\"\nmsgstr[0] \"Un\"\nmsgstr[1] \"Plusieurs\"\n" + good,
         "[Good=Bon]", 1, PoProblem::Kind::Error},
        {"plural without msgid", "\nmsgid_plural \"Many\"\nmsgstr[0] \"Un\"\n" + good, "[Good=Bon]", 2,
         PoProblem::Kind::Error},
        {"context", "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Ouvrir\"\n" + good, "[Good=Bon]", 1,
         PoProblem::Kind::Error},
        {"charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n" + good, "[Good=Bon]",
         1, PoProblem::Kind::Error},
        {"lost mnemonic", "msgid \"&Open\"\nmsgstr \"Ouvrir\"\n" + good, "[&Open=Ouvrir][Good=Bon]", 1,
         PoProblem::Kind::Warning},
        {"lost shortcut", "msgid \"&Open\\tCtrl+O\"\nmsgstr \"&Ouvrir\"\n" + good, "[&Open\tCtrl+O=&Ouvrir][Good=Bon]",
         1, PoProblem::Kind::Warning},
        {"changed shortcut", "msgid \"&Open\\tCtrl+O\"\nmsgstr \"&Ouvrir\\tCtrl+U\"\n" + good,
         "[&Open\tCtrl+O=&Ouvrir\tCtrl+U][Good=Bon]", 1, PoProblem::Kind::Warning},
    };
    // The ASSERT on the problem count ends the whole test at the first case that breaks it, since
    // later checks index problems[0].
    for (const Case& c : cases) {
        const PoCatalogue po = ParsePo(c.file);
        EXPECT_EQ(Keys(po), c.kept) << c.name;
        ASSERT_EQ(po.problems.size(), 1u) << c.name;
        EXPECT_EQ(po.problems[0].line, c.problemLine) << c.name;
        EXPECT_EQ(po.problems[0].kind, c.kind) << c.name;
    }
}

// Only "#. window:" comments name a window, with blanks around the name trimmed; other "#." notes
// and "#:" references are ignored. The windows attach to the next entry alone: the second entry
// follows a blank line and gets none.
TEST(PoFile, WindowCommentsNameWhereATextIsShown) {
    const PoCatalogue po = ParsePo(
        "#. window: Podcasts > Search\n"
        "#.  window:   Internet Radio > Search  \n"
        "#. A note for translators, not a window.\n"
        "#: src/podcasts/PodcastsDialog.cpp:12\n"
        "msgid \"&Search\"\n"
        "msgstr \"&Rechercher\"\n"
        "\n"
        "msgid \"&Results:\"\n"
        "msgstr \"Résu&ltats :\"\n"
        "#. window: YouTube\n"
        "msgid \"&Load More\"\n"
        "msgstr \"Charger &plus\"\n");
    ASSERT_EQ(po.entries.size(), 3u);
    EXPECT_EQ(po.entries[0].windows, (std::vector<std::string>{"Podcasts > Search", "Internet Radio > Search"}));
    EXPECT_TRUE(po.entries[1].windows.empty());
    EXPECT_EQ(po.entries[2].windows, std::vector<std::string>{"YouTube"});
}

// The letter is the one after a single '&', in lower case. "&&" is a literal ampersand and a
// trailing '&' names no letter. Non-ASCII letters come back as their whole UTF-8 sequence, and a
// digit counts as a letter.
TEST(PoFile, AltLetters) {
    struct Case {
        const char* text;
        const char* letter;
    };
    const Case cases[] = {
        {"&Open...\tCtrl+O", "o"},  {"Download &All", "a"},   {"Save && &quit", "q"}, {"R && D", ""},
        {"No letter", ""},           {"Ends in &", ""},         {"&Épisodes :", "\xc3\xa9"},
        {"&épisodes", "\xc3\xa9"},   {"&\xc3\x97 times", "\xc3\x97"}, {"1&0 seconds", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(AltLetter(c.text), c.letter) << c.text;
}

// What the build refuses: two texts of one window with one letter, in the
// English keys or in the French texts.
TEST(PoFile, ClashingAltLettersAreFoundPerWindowAndLanguage) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> clashes;  // "window: letter (fr|en) line line"
    };
    const auto entry = [](const char* windows, const char* key, const char* text) {
        std::string out;
        for (std::string_view w(windows); !w.empty();) {
            const size_t bar = w.find('|');
            out += "#. window: " + std::string(w.substr(0, bar)) + "\n";
            // With no '|' left, substr(0, npos) already took the rest, so w is emptied to end the
            // loop.
            w = bar == std::string_view::npos ? std::string_view() : w.substr(bar + 1);
        }
        return out + "msgid \"" + key + "\"\nmsgstr \"" + text + "\"\n\n";
    };
    // A clash reports the two entries' msgid lines and the letter in lower case. Clashes are per
    // window, so "A|B" clashes only in B. When both languages clash, the English one comes first.
    // An empty window list or texts without '&' never clash.
    const Case cases[] = {
        {"unique", entry("Podcasts", "&Download", "&Télécharger") + entry("Podcasts", "&Close", "&Fermer"), {}},
        {"French clash",
         entry("Podcasts", "&Download", "&Télécharger") + entry("Podcasts", "Download &All", "&Tout télécharger"),
         {"Podcasts: t (fr) 2 6"}},
        {"English clash", entry("Add Podcast", "Feed &URL:", "&URL du flux :") +
                              entry("Add Podcast", "&Username:", "&Nom d'utilisateur :"),
         {"Add Podcast: u (en) 2 6"}},
        {"letters differ only in case", entry("W", "&Open", "&Ouvrir") + entry("W", "&other", "&ouvert"),
         {"W: o (en) 2 6", "W: o (fr) 2 6"}},
        {"accented capital and small letter", entry("W", "&Edit", "&Éditer") + entry("W", "&Go", "&écouter"),
         {"W: \xc3\xa9 (fr) 2 6"}},
        {"one letter in two windows", entry("Radio", "&Close", "&Fermer") + entry("Podcasts", "&Find", "&Fouiller"),
         {}},
        {"a text shown in two windows", entry("A|B", "&Close", "&Fermer") + entry("B", "&Find", "&Fouiller"),
         {"B: f (fr) 3 7"}},
        {"no window named", entry("", "&Close", "&Fermer") + entry("", "&Call", "&Fin"), {}},
        {"no letter", entry("W", "Close", "Fermer") + entry("W", "Call", "Fin"), {}},
    };
    for (const Case& c : cases) {
        const PoCatalogue po = ParsePo(c.file);
        std::vector<std::string> got;
        // Each clash is rendered in the form of the comment on the clashes field, so a whole case
        // compares as one vector.
        for (const AltLetterClash& clash : FindAltLetterClashes(po))
            got.push_back(clash.window + ": " + clash.letter + (clash.french ? " (fr) " : " (en) ") +
                          std::to_string(clash.first->line) + " " + std::to_string(clash.second->line));
        EXPECT_EQ(got, c.clashes) << c.name;
    }
}

// Every prefix of a valid file, from empty to whole, must parse without giving an entry with an
// empty key or with a translation that fails the printf check.
TEST(PoFile, SurvivesTruncationAtEveryByte) {
    const std::string file =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "#, c-format\nmsgid \"Found %d stations\"\nmsgstr \"%d stations trouvées\"\n"
        "msgid \"Tab\\tEnd\\\\\"\nmsgstr \"Tab\\tFin\\\\\"\n";
    // The bound is <= so both the empty prefix and the whole file are tried.
    for (size_t n = 0; n <= file.size(); ++n) {
        const PoCatalogue po = ParsePo(file.substr(0, n));
        for (const PoEntry& e : po.entries) {
            EXPECT_FALSE(e.key.empty());
            EXPECT_TRUE(PrintfSafeTranslation(e.key, e.text)) << e.key;
        }
    }
    // The whole file gives two entries because the header with its empty msgid is not one.
    EXPECT_EQ(ParsePo(file).entries.size(), 2u);
}

// "%%" is no specifier and is skipped. A lone trailing "%" comes back as "%". Letters such as %Y
// and %m are listed as specifiers too.
TEST(PoFile, PrintfSpecifiers) {
    struct Case {
        const char* text;
        std::vector<std::string> specs;
    };
    const Case cases[] = {
        {"Volume %d%%", {"%d"}},
        {"%.0f kbps, %d Hz, %s", {"%.0f", "%d", "%s"}},
        {"%-5lld|%+.*f|%#x", {"%-5lld", "%+.*f", "%#x"}},
        {"%1$s %2$d", {"%1$s", "%2$d"}},
        {"100%%", {}},
        {"%Y-%m-%d", {"%Y", "%m", "%d"}},
        {"ends in %", {"%"}},
        {"no specifiers", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintfSpecifiers(c.text), c.specs) << c.text;
    // A translation may drop every specifier ("fichiers"), but it may not add one or bring in a
    // different one.
    EXPECT_TRUE(PrintfSafeTranslation("%d of %d", "%d sur %d"));
    EXPECT_TRUE(PrintfSafeTranslation("%d files", "fichiers"));
    EXPECT_FALSE(PrintfSafeTranslation("%d files", "%d fichiers %s"));
    EXPECT_FALSE(PrintfSafeTranslation("files", "%s fichiers"));
}

}  // namespace
}  // namespace tav
