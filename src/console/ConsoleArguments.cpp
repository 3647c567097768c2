/*
 * Turns the program's arguments into ConsoleOptions and builds the usage text. Arguments starting
 * with "-" are options until a "--" is seen; after it, every argument is taken as a file. Only
 * names that exist are kept, made absolute. The usage text pairs each option name with its
 * translated description by index.
 */
#include "console/ConsoleArguments.h"

#include <cstring>
#include <iterator>

#include "app/Arguments.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"

namespace tav {

ConsoleOptions ParseConsoleArguments(int argc, const char* const* argv) {
    ConsoleOptions o;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        // A null entry in argv is skipped.
        if (!argv[i]) continue;
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        // A lone "-" is not an option: it falls through to the file test.
        if (options && a.size() > 1 && a[0] == '-') {
            // Only the first unrecognised option is kept in unknownOption; later ones are ignored,
            // and parsing goes on.
            if (a == "--batch") o.batch = true;
            else if (a == "--speak") o.speak = true;
            else if (a == "--no-speak") o.noSpeak = true;
            else if (a == "--separate") o.separate = true;
            else if (a == "--color" || a == "--colour") o.color = true;
            else if (a == "--help" || a == "-h") o.help = true;
            else if (a == "--version") o.version = true;
            else if (o.unknownOption.empty()) o.unknownOption = a;
            continue;
        }
        // An argument that names nothing existing is dropped without a message.
        if (PathExists(a)) o.files.push_back(AbsolutePath(a));
    }
    return o;
}

namespace {

constexpr const char* kOptionNames[] = {"--batch", "--speak", "--no-speak", "--separate", "--color", "--version",
                                        "--help"};
constexpr const char* kOptionTexts[] = {
    ("read commands, one per line, from standard input (also when it is no terminal) and end when they are "
     "done and nothing plays"),
    "speak the results through speech-dispatcher as well",
    "do not speak them, whatever the settings say",
    "play here even when the Tavrolune window is running",
    "show errors in red",
    "print the version and end",
    "print this and end",
};
// ConsoleUsage reads both tables by the same index, so they must keep the same length and order.
static_assert(std::size(kOptionNames) == std::size(kOptionTexts));

}  // namespace

std::string ConsoleUsage() {
    std::string text = Translate("Usage: tavrolune-console [OPTION]... [FILE]...") + "\n" +
                       Translate("Plays files (audio files, playlist files, folders) in a terminal, for screen "
                                 "readers: each result is one line of text. Press ? for the keys, : for the "
                                 "command line.") +
                       "\n\n";
    for (size_t i = 0; i < std::size(kOptionNames); ++i)
        text += std::string(kOptionNames[i]) + ": " + Translate(kOptionTexts[i]) + "\n";
    return text;
}

}  // namespace tav
