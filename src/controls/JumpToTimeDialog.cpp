/*
 * Shows a one-line text prompt prefilled with the current position and hands the typed text to
 * JumpToTime. A cancelled prompt yields no text, so nothing happens.
 */
#include "controls/JumpToTimeDialog.h"

#include <algorithm>

#include "ui/TextPrompt.h"
#include "playback/Player.h"
#include "platform/FormatTime.h"
#include "controls/Seeking.h"

namespace tav {

namespace {

enum { kIdDialog = 660, kIdTimeEdit = 661 };
constexpr unsigned long kMaxTimeText = 64;

}  // namespace

void ShowJumpToTimeDialog(wxWindow* parent, Player& player) {
    TextPrompt prompt;
    prompt.dialogId = kIdDialog;
    prompt.caption = "Jump to Time";
    prompt.label = "Enter &time (mm:ss or hh:mm:ss):";
    prompt.editId = kIdTimeEdit;
    prompt.width = 220;
    prompt.maxLength = kMaxTimeText;
    // A negative position is shown as 0.
    prompt.initial = FormatTime(std::max(0.0, player.position()));
    if (auto text = AskForText(parent, prompt)) JumpToTime(player, *text);
}

}  // namespace tav
