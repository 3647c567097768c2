#pragma once
// The console program's command line: its options, and the files to play
// (those that exist, made absolute, as the window takes them).
#include <string>
#include <vector>

namespace tav {

struct ConsoleOptions {
    bool batch = false;     // --batch (also when standard input is no terminal)
    bool speak = false;     // --speak: results through speech-dispatcher too
    bool noSpeak = false;   // --no-speak: not even when the setting asks for it
    bool separate = false;  // --separate: never hand the files to a running window
    bool color = false;     // --color: errors in red
    bool help = false;      // --help
    bool version = false;   // --version
    std::vector<std::string> files;
    std::string unknownOption;  // the first option not known; the program then ends with its usage
};

// Options come before the files; "--" ends them, and after it every
// argument is a file, even one that starts with "-".
ConsoleOptions ParseConsoleArguments(int argc, const char* const* argv);

// What --help prints, in the interface's language (the option names stay).
std::string ConsoleUsage();

}  // namespace tav
