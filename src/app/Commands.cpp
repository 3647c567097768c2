/*
 * Maps each operation name of the command table to a handler and runs that handler when a command
 * arrives. The constructor first gives every table operation an empty handler, so bind accepts
 * only names the table knows. It then binds the player's operations, and the window binds the rest
 * later through bind. dispatch finds the command's row, runs the bound handler if there is one and
 * the row's guard passes. HandleHotkey turns global hotkey presses into posted commands.
 */
#include "app/Commands.h"

#include <string>

#include "commands/PostCommand.h"
#include "controls/Seeking.h"
#include "controls/TrackInfo.h"
#include "controls/Transport.h"
#include "controls/Volume.h"
#include "controls/EffectControls.h"
#include "controls/Presets.h"
#include "hotkeys/Hotkeys.h"
#include "platform/Posting.h"
#include "platform/TestLog.h"
#include "playback/Recording.h"
#include "playlist/Bookmarks.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/OpenEntries.h"
#include "updater/Updater.h"
#include "video/VideoEngine.h"
#include "youtube/Cache.h"
#include "youtube/Ytdlp.h"

namespace tav {

using C = Command;

CommandDispatcher::CommandDispatcher(Core& core) : core_(core) {
    // An empty std::function marks an operation that is not written yet. dispatch logs such an
    // operation as pending instead of running it.
    for (const CommandInfo& row : CommandTable()) handlers_.emplace(row.operation, CommandHandler{});
    Core& c = core_;
    Player& p = core_.player;
    // The lambdas capture the core or player by reference, so the dispatcher must not outlive
    // core_. Several names share one function that reads id to tell which field, device, preset or
    // direction was meant. OffsetIn gives the place of id in a range starting at the named first
    // command. For ToggleDspEffect that place is shifted by one: the first command of the range
    // toggles effect 1 and the third toggles effect 3, while 6 and 7 are reached only through
    // their own names.
    const std::pair<const char*, CommandHandler> ops[] = {
        {"OpenRecentEntry", [&c](C id, intptr_t) { OpenRecentEntry(c, OffsetIn(id, C::RecentFileFirst)); }},
        {"PlayPause", [&c](C, intptr_t) { PlayPause(c); }},
        {"StopPlayback", [&c](C, intptr_t) { StopPlayback(c); }},
        {"PreviousTrack", [&c](C, intptr_t) { PreviousTrack(c); }},
        // detail 1: advance without playing; the end of a track leaves it to the settings.
        {"NextTrack", [&c](C, intptr_t detail) { NextTrack(c, NextEntryPlays(c, detail)); }},
        {"Play", [&c](C, intptr_t) { Play(c); }},
        {"PausePlayback", [&c](C, intptr_t) { PausePlayback(c); }},
        {"ToggleShuffle", [&c](C, intptr_t) { ToggleShuffle(c); }},
        {"CycleRepeatMode", [&c](C, intptr_t) { CycleRepeatMode(c); }},
        {"SpeakElapsed", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SpeakRemaining", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SpeakTotal", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SpeakNowPlaying", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SpeakFileName", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SpeakTagField", [&c](C id, intptr_t) { SpeakTrackInfo(c, id); }},
        {"SeekBackward", [&c](C, intptr_t) { SeekBackward(c); }},
        {"SeekForward", [&c](C, intptr_t) { SeekForward(c); }},
        {"SeekToBeginning", [&c](C, intptr_t) { SeekToBeginning(c); }},
        {"CycleMovementUnit", [&c](C id, intptr_t) { CycleMovementUnit(c, id == C::PreviousUnit ? -1 : +1); }},
        {"SpeakMovementUnit", [&c](C, intptr_t) { SpeakMovementUnit(c); }},
        {"VolumeUp", [&p](C, intptr_t) { VolumeUp(p); }},
        {"VolumeDown", [&p](C, intptr_t) { VolumeDown(p); }},
        {"ToggleMute", [&p](C, intptr_t) { ToggleMute(p); }},
        {"SwitchToDevice", [&c](C id, intptr_t) { SwitchToDevice(c, OffsetIn(id, C::DeviceFirst)); }},
        {"MoveInCycle", [&p](C id, intptr_t) { MoveInCycle(p, id == C::PreviousEffect ? -1 : +1); }},
        {"AdjustCurrent", [&p](C id, intptr_t) { AdjustCurrent(p, id == C::IncreaseEffect ? +1 : -1); }},
        {"ResetCurrentToDefault", [&p](C, intptr_t) { ResetCurrentToDefault(p); }},
        {"SetCurrentToMinimum", [&p](C, intptr_t) { SetCurrentToMinimum(p); }},
        {"SetCurrentToMaximum", [&p](C, intptr_t) { SetCurrentToMaximum(p); }},
        {"ToggleStreamEffect",
         [&p](C id, intptr_t) { ToggleStreamEffect(p, OffsetIn(id, C::ToggleStreamEffectFirst)); }},
        {"NextReverbChoice", [&p](C, intptr_t) { NextReverbChoice(p); }},
        // Effects 1 ... 5 (echo ... centre cancel).
        {"ToggleDspEffect",
         [&p](C id, intptr_t) { ToggleDspEffect(p, OffsetIn(id, C::ToggleDspEffectFirst) + 1); }},
        {"Toggle3DAudio", [&p](C, intptr_t) { ToggleDspEffect(p, 7); }},
        {"ToggleConvolutionReverb", [&p](C, intptr_t) { ToggleDspEffect(p, 6); }},
        {"LoadPreset", [&p](C id, intptr_t) { LoadPresetAt(p, OffsetIn(id, C::LoadPresetFirst)); }},
        {"DeletePreset", [](C id, intptr_t) { DeletePresetAt(OffsetIn(id, C::DeletePresetFirst)); }},
        {"ToggleRecording", [&p](C, intptr_t) { p.recording().toggle(); }},
        {"CycleSubtitles", [](C, intptr_t) { CycleSubtitles(); }},
        {"SubtitlesOff", [](C, intptr_t) { SubtitlesOff(); }},
        {"CycleAudioTrack", [](C, intptr_t) { CycleAudioTrack(); }},
        {"CycleAspectRatio", [](C, intptr_t) { CycleAspectRatio(); }},
        {"TakeScreenshot", [](C, intptr_t) { TakeScreenshot(); }},
        {"AddBookmark", [&c](C, intptr_t) { AddBookmarkHere(c); }},
        {"CheckForUpdatesNow", [](C, intptr_t) { StartManualReleaseCheck(); }},
        {"TestYoutubePlayback", [](C, intptr_t) { TestYoutubePlayback(); }},
        {"ClearYoutubeCache", [](C, intptr_t) { ClearYoutubeCache(); }},
    };
    // A name that is missing from the table makes bind return false. That result is ignored here,
    // so such a name binds nothing.
    for (const auto& [name, handler] : ops) bind(name, handler);
}

// Only replaces the handler of an existing operation and never adds a name, so handlers_ keeps
// exactly the table's operations.
bool CommandDispatcher::bind(const std::string& operation, CommandHandler handler) {
    auto it = handlers_.find(operation);
    if (it == handlers_.end()) return false;
    it->second = std::move(handler);
    return true;
}

// Null for a name not in the table. A non-null result may still point at an empty handler.
const CommandHandler* CommandDispatcher::handler(const std::string& operation) const {
    auto it = handlers_.find(operation);
    return it == handlers_.end() ? nullptr : &it->second;
}

// Each of the three guards returns inside the switch. The final false is reached only for a value
// outside them.
bool CommandDispatcher::guardAllows(CommandGuard guard) const {
    switch (guard) {
        case CommandGuard::Unguarded: return true;
        case CommandGuard::VideoKind: return core_.player.mediaKind() == MediaKind::Video;
        case CommandGuard::VideoLoaded: return core_.player.session().videoLoaded;
    }
    return false;
}

// The order is log, look up, pending check, then guard. So an unwritten operation is reported as
// pending even when its guard would have blocked it, and a blocked command returns without any
// note beyond the first log line.
void CommandDispatcher::dispatch(Command id, intptr_t detail) {
    TestLogCommand(Id(id), detail);
    const CommandInfo* row = FindCommand(id);
    if (!row) return;
    // A copy: the operation may bind another handler in its place.
    const CommandHandler run = handlers_.at(row->operation);
    if (!run) {
        if (TestLogEnabled()) TestLogLine("pending\t" + std::to_string(Id(id)));
        return;
    }
    if (!guardAllows(row->guard)) return;
    run(id, detail);
}

// The four media-key ids are fixed and map straight to commands. Every other id goes through the
// user's assignments, and an id that resolves to Command::Nothing posts nothing. Posting instead
// of dispatching makes the command run later from the main loop, not inside the key callback.
void HandleHotkey(const HotkeyList& hotkeys, int hotkeyId) {
    switch (hotkeyId) {
        case kHotkeyMediaPlayPause: PostCommand(C::PlayPause); return;
        case kHotkeyMediaStop: PostCommand(C::Stop); return;
        case kHotkeyMediaPrevious: PostCommand(C::Previous); return;
        case kHotkeyMediaNext: PostCommand(C::Next); return;
        default: break;
    }
    if (const Command command = HotkeyCommand(hotkeys, hotkeyId); command != C::Nothing) PostCommand(command);
}

}  // namespace tav
