// The translators' .po file as the build reads it: what is taken, what is
// left out and reported, and printf specifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/PoFile.h"

namespace tav {
namespace {

std::string Keys(const PoCatalogue& po) {
    std::string out;
    for (const PoEntry& e : po.entries) out += "[" + e.key + "=" + e.text + "]";
    return out;
}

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
    EXPECT_TRUE(po.problems.empty()) << po.problems.front().message;
    EXPECT_EQ(Keys(po),
              "[&Open...\tCtrl+O=&Ouvrir...\tCtrl+O][Two lines\n=Deux lignes\n]"
              "[Quote \"x\" \\ AB=Guillemet « x » \\ AB][Volume %d%%=Volume %d%%]");
    ASSERT_EQ(po.entries.size(), 4u);
    EXPECT_EQ(po.entries[0].line, 7);
}

TEST(PoFile, ABrokenEntryIsLeftOutAndReportedWithItsLine) {
    struct Case {
        const char* name;
        std::string file;
        std::string kept;
        int problemLine;
        PoProblem::Kind kind;
    };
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
    for (const Case& c : cases) {
        const PoCatalogue po = ParsePo(c.file);
        EXPECT_EQ(Keys(po), c.kept) << c.name;
        ASSERT_EQ(po.problems.size(), 1u) << c.name;
        EXPECT_EQ(po.problems[0].line, c.problemLine) << c.name;
        EXPECT_EQ(po.problems[0].kind, c.kind) << c.name;
    }
}

TEST(PoFile, SurvivesTruncationAtEveryByte) {
    const std::string file =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "#, c-format\nmsgid \"Found %d stations\"\nmsgstr \"%d stations trouvées\"\n"
        "msgid \"Tab\\tEnd\\\\\"\nmsgstr \"Tab\\tFin\\\\\"\n";
    for (size_t n = 0; n <= file.size(); ++n) {
        const PoCatalogue po = ParsePo(file.substr(0, n));
        for (const PoEntry& e : po.entries) {
            EXPECT_FALSE(e.key.empty());
            EXPECT_TRUE(PrintfSafeTranslation(e.key, e.text)) << e.key;
        }
    }
    EXPECT_EQ(ParsePo(file).entries.size(), 2u);
}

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
    EXPECT_TRUE(PrintfSafeTranslation("%d of %d", "%d sur %d"));
    EXPECT_TRUE(PrintfSafeTranslation("%d files", "fichiers"));
    EXPECT_FALSE(PrintfSafeTranslation("%d files", "%d fichiers %s"));
    EXPECT_FALSE(PrintfSafeTranslation("files", "%s fichiers"));
}

}  // namespace
}  // namespace tav
