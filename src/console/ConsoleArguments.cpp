#include "console/ConsoleArguments.h"

#include <cstring>

#include "app/Arguments.h"
#include "platform/Paths.h"

namespace tav {

ConsoleOptions ParseConsoleArguments(int argc, const char* const* argv) {
    ConsoleOptions o;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a[0] == '-') {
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
        if (PathExists(a)) o.files.push_back(AbsolutePath(a));
    }
    return o;
}

std::string ConsoleUsage() {
    return "Usage: tavrolune-console [OPTION]... [FILE]...\n"
           "Plays FILEs (audio files, playlist files, folders) in a terminal, for screen readers:\n"
           "each result is one line of text. Press ? for the keys, : for the command line.\n"
           "\n"
           "  --batch       read commands, one per line, from standard input (also when it is\n"
           "                no terminal) and end when they are done and nothing plays\n"
           "  --speak       speak the results through speech-dispatcher as well\n"
           "  --no-speak    do not speak them, whatever the settings say\n"
           "  --separate    play here even when the Tavrolune window is running\n"
           "  --color       show errors in red\n"
           "  --version     print the version and end\n"
           "  --help        print this and end\n";
}

}  // namespace tav
