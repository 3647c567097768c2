// The translation tables as the program uses them: the fall-backs between
// the two languages, the system language, and texts with printf specifiers.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "i18n/Translate.h"

namespace tav {
namespace {

// SetUp reloads the tables before each test, and TearDown puts the language back to "en" so one
// test's choice does not reach the next.
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override { LoadTranslationTables(); }
    void TearDown() override { SetLanguage("en"); }
};

// The lookup goes to the current language's table, then to the other table, then returns the key
// itself.
TEST_F(TranslateTest, FallsBackFromTheCurrentTableToTheOtherAndThenToTheKey) {
    // A row only the English table has, one only the French table has.
    ASSERT_TRUE(AddTranslation("en", "test: english only", "English row"));
    ASSERT_TRUE(AddTranslation("fr", "test: french only", "Ligne française"));
    struct Case {
        const char* language;
        const char* key;
        std::string expected;
    };
    // Symbolic keys such as BTN_CANCEL have rows in both tables. An empty key gives an empty text.
    const Case cases[] = {
        {"fr", "Paused", "En pause"},
        {"en", "Paused", "Paused"},
        {"fr", "&File", "&Fichier"},
        {"fr", "BTN_CANCEL", "Annuler"},
        {"en", "BTN_CANCEL", "Cancel"},
        {"en", "LANG_FRENCH", "French"},
        {"fr", "LANG_FRENCH", "Français"},
        {"fr", "Effects activated", "Effects activated"},  // no French row on purpose
        {"fr", "test: english only", "English row"},         // the other table
        {"en", "test: french only", "Ligne française"},
        {"fr", "song.mp3", "song.mp3"},                     // in no table: the key itself
        {"en", "", ""},
    };
    // Both lookups are held to the same expectation, so for these keys they must agree.
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(Translate(c.key), c.expected) << c.language << " " << c.key;
        EXPECT_EQ(TranslateToUtf8(c.key), c.expected) << c.language << " " << c.key;
    }
}

// Only the exact string "fr" selects French; case, a region suffix or an empty code all give
// English.
TEST_F(TranslateTest, OnlyExactlyFrChoosesFrench) {
    const std::map<std::string, std::string> cases = {
        {"fr", "fr"}, {"en", "en"}, {"de", "en"}, {"FR", "en"}, {"fr_FR", "en"}, {"", "en"}};
    for (const auto& [code, expected] : cases) {
        SetLanguage(code);
        EXPECT_EQ(CurrentLanguage(), expected) << code;
    }
}

TEST_F(TranslateTest, EveryEnglishRowOfAFrenchKeyIsEnglish) {
    // Without its English row, a French key would reach an English user in French.
    SetLanguage("en");
    // For English, each of these text keys must translate to itself.
    for (const char* key : {"&Playback", "Recording", "Language change will fully apply after restart.",
                            "Volume %d%%", "Lan&guage:"})
        EXPECT_EQ(Translate(key), key);
}

// Both texts are pinned exactly, placeholders included.
TEST_F(TranslateTest, TheRecordingNoteNamesThePlaceholdersInBothLanguages) {
    SetLanguage("en");
    EXPECT_EQ(Translate(kRecordingTemplateNote), "(Available: {year}, {month}, {day}, {hour}, {minute}, {second})");
    SetLanguage("fr");
    EXPECT_EQ(Translate(kRecordingTemplateNote),
              "(Disponibles : {année}, {mois}, {jour}, {heure}, {minute}, {seconde})");
}

// AddTranslation refuses a row whose printf specifiers differ from the key's. Dropping all of them
// is allowed, since printf then reads no argument.
TEST_F(TranslateTest, ATextWithOtherPrintfSpecifiersIsRefused) {
    struct Case {
        const char* key;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"test: %d items", "test : %d éléments", true},
        {"test: %d of %s", "test : %d sur %s", true},
        {"test: none %d", "test : aucun", true},  // no conversion: printf reads no argument
        {"test: count %d", "test : %s", false},   // a string where an int is passed
        {"test: two %d %d", "test : %d", false},
        {"test: order %d %s", "test : %s %d", false},
        {"test: precision %.0f", "test : %.2f", false},
        {"test: literal 100%%", "test : %n", false},
        {"test: stray", "test : 50%", false},  // a lone "%" at the end
        {"test: bad utf8", "test : \xff", false},
    };
    SetLanguage("fr");
    for (const Case& c : cases) {
        EXPECT_EQ(AddTranslation("fr", c.key, c.text), c.taken) << c.key;
        // A refused row leaves no text, so the lookup falls back to the key, as these "test:" keys
        // have no other row.
        EXPECT_EQ(Translate(c.key), c.taken ? c.text : c.key) << c.key;
    }
    // A refused row never replaces an accepted one either.
    ASSERT_TRUE(AddTranslation("fr", "test: volume %d%%", "test : volume %d%%"));
    EXPECT_FALSE(AddTranslation("fr", "test: volume %d%%", "test : volume %s%%"));
    char out[64];
    // Formatting 80 with the kept row prints "80%", because "%%" gives one percent sign. That
    // shows the refused "%s" row did not replace the accepted one.
    std::snprintf(out, sizeof out, Translate("test: volume %d%%").c_str(), 80);
    EXPECT_STREQ(out, "test : volume 80%");
}

// Rows for a language other than en or fr are refused, and so are empty keys or texts. An unknown
// current language reads as English.
TEST_F(TranslateTest, UnknownLanguagesAndEmptyArgumentsAreIgnored) {
    EXPECT_FALSE(AddTranslation("de", "Paused", "Pausiert"));
    EXPECT_FALSE(AddTranslation("fr", "", "x"));
    EXPECT_FALSE(AddTranslation("fr", "Paused", ""));
    SetLanguage("de");
    EXPECT_EQ(Translate("Paused"), "Paused");
    SetLanguage("fr");
    EXPECT_EQ(Translate("Paused"), "En pause");
}

// DefaultLanguageFrom reads variables through the given getter, and nullptr means unset. Only a
// locale starting "fr" gives French. A C or POSIX locale, or no locale at all, gives English even
// when LANGUAGE names French.
TEST_F(TranslateTest, DefaultLanguageReadsTheLocaleAsGettextDoes) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        const char* expected;
    };
    const Case cases[] = {
        {{{"LANG", "fr_FR.UTF-8"}}, "fr"},
        {{{"LANG", "fr_CA"}}, "fr"},
        {{{"LANG", "fr"}}, "fr"},
        {{{"LANG", "fr_BE.UTF-8@euro"}}, "fr"},
        {{{"LANG", "en_US.UTF-8"}}, "en"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{}, "en"},  // nothing set
        {{{"LANG", "de_DE.UTF-8"}}, "en"},
        {{{"LANG", "french"}}, "en"},
        // The order: LC_ALL, then LC_MESSAGES, then LANG.
        {{{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "fr"},
        {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, "en"},
        {{{"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "fr"},
        {{{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}}, "fr"},  // empty counts as unset
        // LANGUAGE's first entry wins, but not over a C locale.
        {{{"LANGUAGE", "fr:en"}, {"LANG", "en_US.UTF-8"}}, "fr"},
        {{{"LANGUAGE", "en_US:fr"}, {"LANG", "fr_FR.UTF-8"}}, "en"},
        {{{"LANGUAGE", "fr"}, {"LANG", "C"}}, "en"},
        {{{"LANGUAGE", "fr"}}, "en"},
    };
    for (const Case& c : cases) {
        // The returned pointer refers into c.env, which outlives the call.
        const std::string got = DefaultLanguageFrom([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        std::string shown;
        // Lists the case's variables in the map's sorted order for the failure message.
        for (const auto& [k, v] : c.env) shown += k + "=" + v + " ";
        EXPECT_EQ(got, c.expected) << shown;
    }
}

// "1 minute", "2 minutes"; French counts 0 in the singular too.
TEST_F(TranslateTest, PluralKeyFollowsTheLanguage) {
    // In English only 1 takes the singular key. In French 0 and 1 do, and -1 takes the plural.
    struct Case {
        const char* language;
        long long n;
        const char* key;
    };
    const Case cases[] = {{"en", 0, "%d minutes"}, {"en", 1, "%d minute"}, {"en", 2, "%d minutes"},
                          {"en", 11, "%d minutes"}, {"fr", 0, "%d minute"}, {"fr", 1, "%d minute"},
                          {"fr", 2, "%d minutes"}, {"fr", -1, "%d minutes"}};
    for (const Case& c : cases) {
        SetLanguage(c.language);
        // STREQ compares the returned key's characters, not its address.
        EXPECT_STREQ(PluralKey(c.n, "%d minute", "%d minutes"), c.key) << c.language << " " << c.n;
    }
    SetLanguage("fr");
    // The chosen singular key is then translated like any other, through its French row.
    EXPECT_EQ(Translate(PluralKey(0, "%d second", "%d seconds")), "%d seconde");
    SetLanguage("en");
}

// A single '&' is removed and "&&" becomes "&". One trailing colon is removed with the blanks
// before it, including the non-ASCII separators of the escaped cases. A colon inside the text
// stays, only the last of two colons goes, and a lone "&" is kept.
TEST(NameOfLabel, DropsTheMarkerAndTheColonWithItsBlanks) {
    struct Case {
        const char* label;
        const char* name;
    };
    const Case cases[] = {
        {"Cou&ntry:", "Country"},
        {"Pa&ys :", "Pays"},
        {"\xc3\x89&pisodes\xc2\xa0:", "\xc3\x89pisodes"},
        {"&Nom\xe2\x80\xaf: ", "Nom"},
        {"Save && &quit:", "Save & quit"},
        {"R&&D", "R&D"},
        {"&Enabled", "Enabled"},
        {"Recent songs (Ctrl+C to copy):", "Recent songs (Ctrl+C to copy)"},
        {"Ratio 1:2", "Ratio 1:2"},
        {"Two colons::", "Two colons:"},
        {" : ", ""},
        {"&", "&"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NameOfLabel(c.label), c.name) << c.label;
}

// Four threads each translate 2000 times while the main thread flips the language 2000 times.
// Every result must be one of the two whole texts.
TEST_F(TranslateTest, TranslatesFromManyThreadsWhileTheLanguageChanges) {
    std::vector<std::thread> threads;
    // Counts results that were neither text; it is atomic because all four threads increment it.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const std::string s = Translate("Paused");
                if (s != "Paused" && s != "En pause") ++wrong;
            }
        });
    // Odd i sets French, so the loop ends on French; TearDown resets it.
    for (int i = 0; i < 2000; ++i) SetLanguage(i % 2 ? "fr" : "en");
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tav
