#pragma once
// The transport's state in a word, and the transport commands of a front end
// whose user does not see the status bar (MPRIS, the console program): they
// say the new state.
#include "commands/Command.h"

namespace tav {

class CommandDispatcher;
class Player;

// "Playing", "Paused" or "Stopped" (English; MPRIS's names, translated when said).
const char* TransportState(const Player& player);

// Runs command (Play, Pause, Play/Pause, Stop) and says the new state,
// translated, when it changed.
void RunTransportAndSay(CommandDispatcher& commands, const Player& player, Command command);

// Whether command is one of those four.
bool IsTransportCommand(Command command);

}  // namespace tav
