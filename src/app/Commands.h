#pragma once
// The shell's command dispatch: the operation bound to each name of the
// command table runs when its command arrives, from a menu, a key, the tray,
// a global hotkey, MPRIS or another thread. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "commands/Command.h"
#include "commands/CommandTable.h"
#include "storage/Settings.h"

namespace tav {

struct Core;

// What a command does; id is the command itself (an offset in a range says
// which device, preset or field), detail what the sender passed.
using CommandHandler = std::function<void(Command id, intptr_t detail)>;

class CommandDispatcher {
public:
    // The player's operations are bound at once; the window binds its own.
    explicit CommandDispatcher(Core& core);

    // False when no row of the table has that operation name. An empty
    // handler makes the operation one that is not written yet.
    bool bind(const std::string& operation, CommandHandler handler);
    const CommandHandler* handler(const std::string& operation) const;

    // Runs the operation of id with its detail, when its guard allows;
    // unknown ids do nothing. Every dispatch is noted in the test log.
    void dispatch(Command id, intptr_t detail = 0);

private:
    bool guardAllows(CommandGuard guard) const;

    Core& core_;
    std::map<std::string, CommandHandler> handlers_;
};

// Global hotkeys: the four media keys run Play/Pause, Stop, Previous and
// Next; any other id runs the command of the user's first assignment. The
// command is posted, so it runs from the main loop.
void HandleHotkey(const HotkeyList& hotkeys, int hotkeyId);

}  // namespace tav
