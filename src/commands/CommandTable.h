#pragma once
// What each command (or range of commands) does, by its operation's name,
// and when it may run. The shell binds an operation to each name; menus,
// keys, the tray, hotkeys, MPRIS and posted commands all end there.
#include <span>

#include "commands/Command.h"

namespace tav {

// Some commands act only while a video is the current media.
enum class CommandGuard { Unguarded, VideoKind, VideoLoaded };

struct CommandInfo {
    Command first = Command::Nothing;
    Command last = Command::Nothing;  // inclusive; equal to first for a single command
    const char* operation;         // what it does, by its operation's name
    CommandGuard guard = CommandGuard::Unguarded;
};

std::span<const CommandInfo> CommandTable();
// The row that holds c; null when no row does.
const CommandInfo* FindCommand(Command c);

}  // namespace tav
