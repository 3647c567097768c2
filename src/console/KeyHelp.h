#pragma once
// What "?" prints: the keys of the console program, one per line, in the
// order of the window's key table, each with what it does here (translated).
#include <functional>
#include <string>
#include <vector>

#include "commands/Command.h"

namespace tav {

// What command does in the console, translated; empty when the console has
// no words for it.
std::string ConsoleCommandText(Command command);

// "Space: Play or pause": the console's own keys first, then every key of
// the table whose command available() accepts (the first binding of a
// combination counts, as in the window).
std::vector<std::string> KeyHelpLines(const std::function<bool(Command)>& available);

}  // namespace tav
