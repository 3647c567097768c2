// The French catalogue (src/i18n/fr.po) against the program: every English
// text the code hands to Translate, every label of the Options dialog, and
// the table compiled into the program.
#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/PoFile.h"
#include "i18n/Translate.h"
#include "options/OptionsTable.h"
#include "controls/Seeking.h"
#include "resources/MainMenu.h"

namespace tav {
namespace {

PoCatalogue FrenchCatalogue() {
    // The file is read whole in binary mode, so its line endings reach ParsePo unchanged. If the
    // file is missing, the parse gets empty text.
    std::ifstream in(TAV_FRENCH_PO, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return ParsePo(text.str());
}

std::map<std::string, std::string> FrenchTexts() {
    std::map<std::string, std::string> out;
    // If a key appears twice, the later entry wins here. ReadsWithoutAProblem reports such
    // duplicates separately.
    for (const PoEntry& e : FrenchCatalogue().entries) out[e.key] = e.text;
    return out;
}

// The keys the source hands to Translate, collected by collect_keys.py.
std::vector<std::string> SourceKeys() {
    // The script separates keys with NUL bytes, so keys containing newlines arrive intact. Text
    // after the last NUL is not added. If popen fails the list comes back empty, and the assertion
    // of more than 200 keys then fails.
    const std::string command = std::string("/usr/bin/python3 ") + TAV_COLLECT_KEYS + " " + TAV_SOURCE_DIR + " --nul";
    std::vector<std::string> keys;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return keys;
    std::string current;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\0') {
            keys.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    // A non-zero exit status is reported, but the keys read so far are still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return keys;
}

// Every text of the Options dialog that goes through Translate.
std::vector<std::string> OptionsKeys() {
    // These are fixed texts of the dialog, then the tab names and movement unit names, then each
    // row's non-empty label, title and filter description. Choice items marked Verbatim are left
    // out.
    std::vector<std::string> keys = {"Options", "BTN_OK", "BTN_CANCEL",
                                     "Language change will fully apply after restart."};
    for (int t = 0; t < kOptionTabCount; ++t) keys.push_back(OptionTabName(static_cast<OptionTab>(t)));
    // The movement units, spoken through Translate when chosen.
    for (int unit = 0; unit < kMovementUnitRows; ++unit) keys.push_back(MovementUnitName(unit));
    for (const OptionRow& r : OptionRows()) {
        if (*r.label) keys.push_back(r.label);
        if (*r.title) keys.push_back(r.title);
        // Only the text before the first '|' of a filter is collected; the part after it is not
        // passed to Translate.
        if (*r.filter) keys.push_back(std::string(r.filter).substr(0, std::string(r.filter).find('|')));
        for (const ChoiceItem& item : r.items)
            if (item.show != ChoiceItem::Show::Verbatim) keys.push_back(item.text);
    }
    return keys;
}

TEST(FrenchCatalogue, ReadsWithoutAProblem) {
    const PoCatalogue po = FrenchCatalogue();
    ASSERT_GT(po.entries.size(), 100u);
    for (const PoProblem& p : po.problems) ADD_FAILURE() << "fr.po:" << p.line << ": " << p.message;
    std::set<std::string> seen;
    // A key seen twice fails at the line of its second entry.
    for (const PoEntry& e : po.entries) EXPECT_TRUE(seen.insert(e.key).second) << "fr.po:" << e.line << ": duplicate";
}

TEST(FrenchCatalogue, HasEveryKeyOfTheSourceWithItsPrintfSpecifiers) {
    const std::map<std::string, std::string> french = FrenchTexts();
    const std::vector<std::string> keys = SourceKeys();
    ASSERT_GT(keys.size(), 200u) << "the key collector found too little; is it broken?";
    for (const std::string& key : keys) {
        const auto it = french.find(key);
        if (it == french.end()) {
            ADD_FAILURE() << "no French entry for \"" << key << "\"";
            continue;
        }
        // The French text must carry the same printf conversions as the English key, so a
        // translated format string reads the same arguments.
        EXPECT_EQ(PrintfSpecifiers(it->second), PrintfSpecifiers(key)) << key;
    }
}

TEST(FrenchCatalogue, HasEveryTextOfTheOptionsDialogAndTheMovementUnits) {
    const std::map<std::string, std::string> french = FrenchTexts();
    for (const std::string& key : OptionsKeys()) {
        const auto it = french.find(key);
        if (it == french.end()) {
            ADD_FAILURE() << "no French entry for \"" << key << "\"";
            continue;
        }
        // The recording note names the template's placeholders instead of its conversions.
        if (key != kRecordingTemplateNote) {
            EXPECT_EQ(PrintfSpecifiers(it->second), PrintfSpecifiers(key)) << key;
        }
    }
}

// Alt+letter must reach one control of a tab, in either language.
TEST(FrenchCatalogue, MnemonicsOfEachOptionsTabAreUniqueInBothLanguages) {
    // For each language, the letter after the first '&' is taken in lower case and must be unique
    // within its tab. Rows with an empty label, with no '&', or with '&' as the last character are
    // skipped. English is restored afterwards for later tests.
    for (const char* language : {"en", "fr"}) {
        SetLanguage(language);
        std::map<int, std::map<char, std::string>> letters;
        for (const OptionRow& r : OptionRows()) {
            const std::string text = Translate(r.label);
            const size_t amp = text.find('&');
            if (!*r.label || amp == std::string::npos || amp + 1 >= text.size()) continue;
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[amp + 1])));
            auto& tab = letters[static_cast<int>(r.tab)];
            EXPECT_TRUE(tab.emplace(letter, text).second)
                << language << ": \"" << text << "\" and \"" << tab[letter] << "\" share Alt+" << letter;
        }
    }
    SetLanguage("en");
}

// The windows each text is shown in ("#. window:" comments) are what the
// build checks Alt letters against: every text with a letter names them, and
// the menus and the Options tabs, which are tables in the program, agree.
std::vector<std::string> WindowsOf(const PoCatalogue& po, const std::string& key) {
    // Returns the windows of the first entry with this key, or none if the key is absent.
    for (const PoEntry& e : po.entries)
        if (e.key == key) return e.windows;
    return {};
}

bool Names(const std::vector<std::string>& windows, const std::string& window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::string WithoutMarker(std::string text) {
    // Only the first '&' is removed, so "&File" gives "Menu > File".
    if (const size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
    return text;
}

TEST(FrenchCatalogue, EveryTextWithAnAltLetterNamesItsWindows) {
    const PoCatalogue po = FrenchCatalogue();
    for (const PoEntry& e : po.entries)
        if (!AltLetter(e.key).empty()) EXPECT_FALSE(e.windows.empty()) << "fr.po:" << e.line << ": " << e.key;
}

TEST(FrenchCatalogue, MenuTextsNameTheirMenu) {
    const PoCatalogue po = FrenchCatalogue();
    // Each top-level menu text must name "Menu bar". Each child with an Alt letter must name "Menu
    // > " followed by its parent's text without the marker.
    for (const MenuEntry& top : MainMenu()) {
        EXPECT_TRUE(Names(WindowsOf(po, top.text), "Menu bar")) << top.text;
        const std::string menu = "Menu > " + WithoutMarker(top.text);
        for (const MenuEntry& item : top.children)
            if (!AltLetter(item.text).empty())
                EXPECT_TRUE(Names(WindowsOf(po, item.text), menu)) << item.text << " should name " << menu;
    }
}

TEST(FrenchCatalogue, OptionsTextsNameTheirTab) {
    const PoCatalogue po = FrenchCatalogue();
    for (const OptionRow& r : OptionRows()) {
        if (AltLetter(r.label).empty()) continue;
        const std::string tab = std::string("Options > ") + OptionTabName(r.tab);
        EXPECT_TRUE(Names(WindowsOf(po, r.label), tab)) << r.label << " should name " << tab;
    }
}

TEST(FrenchCatalogue, NoTwoTextsOfAWindowShareAnAltLetter) {
    const PoCatalogue po = FrenchCatalogue();
    // Each clash is printed as French texts or as English keys, according to the language it was
    // found in.
    for (const AltLetterClash& c : FindAltLetterClashes(po))
        ADD_FAILURE() << c.window << ": Alt+" << c.letter << " is " << (c.french ? c.first->text : c.first->key)
                      << " and " << (c.french ? c.second->text : c.second->key);
}

TEST(FrenchCatalogue, TheProgramsTableIsTheCatalogue) {
    LoadTranslationTables();
    // Under "fr", every entry must translate to its French text. Under "en", a plain key comes
    // back unchanged; only table identifiers such as BTN_OK are exempt from that check.
    for (const PoEntry& e : FrenchCatalogue().entries) {
        SetLanguage("fr");
        EXPECT_EQ(Translate(e.key), e.text) << e.key;
        SetLanguage("en");
        if (!IsTableIdentifier(e.key)) {
            EXPECT_EQ(Translate(e.key), e.key);
        }
    }
    SetLanguage("en");
}

}  // namespace
}  // namespace tav
