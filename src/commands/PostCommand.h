#pragma once
// Posting a command to the UI thread from anywhere: it runs from the main
// loop like a menu choice.
#include <cstdint>

#include "commands/Command.h"
#include "platform/Posting.h"

namespace tav {

namespace msg {
struct Command {
    tav::Command command = tav::Command::Nothing;
    intptr_t detail = 0;  // as the sender says (the dispatcher's lParam)
};
}  // namespace msg

inline void PostCommand(Command command, intptr_t detail = 0) { Post(msg::Command{command, detail}); }

}  // namespace tav
