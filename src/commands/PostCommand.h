#pragma once
// Posting a command to the UI thread from anywhere: it runs from the main
// loop like a menu choice.
#include "commands/Command.h"
#include "platform/Posting.h"

namespace tav {

inline void PostCommand(Command command, intptr_t lParam = 0) { PostCommand(Id(command), lParam); }

}  // namespace tav
