// Build step: turns the translators' .po file into the table compiled into
// the program. Broken entries are reported and left out (their English text
// is shown instead); the build itself never fails on them, the catalogue
// test does. Two texts of one window (the entries' "#. window:" comments)
// that share an Alt letter stop the build: in either language Alt+letter
// would only move between them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/PoFile.h"

namespace {

// Every byte outside printable ASCII as an octal escape: the output does not
// depend on the compiler's source character set.
std::string CLiteral(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {  // '?' would make trigraphs
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: po2table FILE.po OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const tav::PoCatalogue po = tav::ParsePo(text.str());
    for (const tav::PoProblem& p : po.problems)
        std::cerr << argv[1] << ":" << p.line << ": "
                  << (p.kind == tav::PoProblem::Kind::Error ? "error (entry left out): " : "warning: ") << p.message
                  << "\n";

    const std::vector<tav::AltLetterClash> clashes = tav::FindAltLetterClashes(po);
    for (const tav::AltLetterClash& c : clashes)
        std::cerr << argv[1] << ":" << c.second->line << ": error: in the window \"" << c.window << "\" the "
                  << (c.french ? "French texts \"" + c.first->text : "English texts \"" + c.first->key) << "\" (line "
                  << c.first->line << ") and \"" << (c.french ? c.second->text : c.second->key)
                  << "\" share Alt+" << c.letter << "\n";
    if (!clashes.empty()) return 1;

    std::ostringstream out;
    out << "// Generated from " << argv[1] << " by po2table. Do not edit.\n"
        << "#include \"i18n/TranslationRows.h\"\n\nnamespace tav {\nconst TranslationRow kFrenchRows[] = {\n";
    for (const tav::PoEntry& e : po.entries) out << "    {" << CLiteral(e.key) << ", " << CLiteral(e.text) << "},\n";
    out << "    {nullptr, nullptr}};\nconst size_t kFrenchRowCount = " << po.entries.size() << ";\n}  // namespace tav\n";

    // Written through a temporary file, so an interrupted build leaves no half table.
    const std::string target = argv[2];
    const std::string temporary = target + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) {
            std::cerr << temporary << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::cerr << target << ": cannot write\n";
        return 1;
    }
    return 0;
}
