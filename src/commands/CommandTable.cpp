/*
 * Maps every command, or run of consecutive commands, to the name of the operation it triggers and
 * to a guard. It does this with one constexpr array of rows built by Row and Range. FindCommand
 * scans those rows in order and returns the first row whose inclusive first..last span contains
 * the command, so if rows overlapped, the earlier row would win. Several commands may share one
 * operation: Exit and TrayExit both name DestroyMainWindow.
 */
#include "commands/CommandTable.h"

#include <array>

namespace tav {

namespace {

using Cmd = Command;
using G = CommandGuard;

// A single-command row has first equal to last, so InRange matches that one command only. The
// guard defaults to Unguarded; only the video rows pass VideoKind or VideoLoaded.
constexpr CommandInfo Row(Cmd c, const char* operation, G guard = G::Unguarded) { return {c, c, operation, guard}; }
// Range takes no guard argument, so every command inside a range is unguarded. For example, 220
// and 221 both fall in the PreviousUnit..NextUnit row and both reach CycleMovementUnit.
constexpr CommandInfo Range(Cmd first, Cmd last, const char* operation) { return {first, last, operation, G::Unguarded}; }

// Ids that no row covers find no row. Examples are Nothing (0) and RecentFilesEmpty (6010), which
// sits just past RecentFileLast (6009). The rows follow the numeric order, but a linear lookup
// does not depend on that order.
constexpr std::array kCommands{
    Row(Cmd::OpenFiles, "OpenFilesCommand"),
    Row(Cmd::Exit, "DestroyMainWindow"),
    Row(Cmd::Options, "ShowOptionsDialog"),
    Row(Cmd::OpenUrl, "OpenUrlDialog"),
    Row(Cmd::YouTube, "ShowYouTubeDialog"),
    Row(Cmd::HideToTray, "HideToTray"),
    Row(Cmd::Radio, "ShowRadioDialog"),
    Row(Cmd::Scheduler, "ShowSchedulerDialog"),
    Row(Cmd::LoadedPlugins, "ShowLoadedPlugins"),
    Row(Cmd::AddFolder, "AddFolderCommand"),
    Row(Cmd::PlaylistManager, "ShowPlaylistManager"),
    Row(Cmd::CheckForUpdates, "CheckForUpdatesNow"),
    Row(Cmd::AddStreamToFavorites, "AddStreamToFavorites"),
    Row(Cmd::Readme, "OpenReadme"),
    Row(Cmd::TestYoutubePlayback, "TestYoutubePlayback"),
    Row(Cmd::ClearYoutubeCache, "ClearYoutubeCache"),
    Row(Cmd::PlayPause, "PlayPause"),
    Row(Cmd::Stop, "StopPlayback"),
    Row(Cmd::Previous, "PreviousTrack"),
    Row(Cmd::Next, "NextTrack"),
    Row(Cmd::SeekBackward, "SeekBackward"),
    Row(Cmd::SeekForward, "SeekForward"),
    Row(Cmd::VolumeUp, "VolumeUp"),
    Row(Cmd::VolumeDown, "VolumeDown"),
    Row(Cmd::SpeakElapsed, "SpeakElapsed"),
    Row(Cmd::SpeakRemaining, "SpeakRemaining"),
    Row(Cmd::SpeakTotal, "SpeakTotal"),
    Row(Cmd::Play, "Play"),
    Row(Cmd::Pause, "PausePlayback"),
    Row(Cmd::SpeakNowPlaying, "SpeakNowPlaying"),
    Row(Cmd::ToggleShuffle, "ToggleShuffle"),
    Row(Cmd::SeekToBeginning, "SeekToBeginning"),
    Row(Cmd::JumpToTime, "ShowJumpToTimeDialog"),
    Row(Cmd::ToggleMute, "ToggleMute"),
    Row(Cmd::CycleRepeat, "CycleRepeatMode"),
    Range(Cmd::PreviousUnit, Cmd::NextUnit, "CycleMovementUnit"),
    Row(Cmd::SleepTimer, "SleepTimerKey"),
    Row(Cmd::SleepTimerMenu, "ShowSleepTimerMenu"),
    Row(Cmd::CycleLevelling, "CycleLevelling"),
    Range(Cmd::PreviousEffect, Cmd::NextEffect, "MoveInCycle"),
    Range(Cmd::IncreaseEffect, Cmd::DecreaseEffect, "AdjustCurrent"),
    Row(Cmd::ResetEffect, "ResetCurrentToDefault"),
    Row(Cmd::EffectToMinimum, "SetCurrentToMinimum"),
    Row(Cmd::EffectToMaximum, "SetCurrentToMaximum"),
    Row(Cmd::DeviceMenu, "ShowDeviceMenu"),
    Row(Cmd::PresetMenu, "ShowPresetMenu"),
    Range(Cmd::ToggleStreamEffectFirst, Cmd::ToggleStreamEffectLast, "ToggleStreamEffect"),
    Row(Cmd::NextReverb, "NextReverbChoice"),
    Range(Cmd::ToggleDspEffectFirst, Cmd::ToggleDspEffectLast, "ToggleDspEffect"),
    Row(Cmd::SpeakMovementUnit, "SpeakMovementUnit"),
    Row(Cmd::Toggle3DAudio, "Toggle3DAudio"),
    Row(Cmd::ToggleConvolution, "ToggleConvolutionReverb"),
    Row(Cmd::SpeakFileName, "SpeakFileName"),
    Range(Cmd::SpeakTagFirst, Cmd::SpeakTagLast, "SpeakTagField"),
    Range(Cmd::TagDialogFirst, Cmd::TagDialogLast, "ShowTagDialog"),
    Row(Cmd::TrayRestore, "RestoreFromTray"),
    Row(Cmd::TrayExit, "DestroyMainWindow"),
    Row(Cmd::TrayToggleWindow, "ToggleWindow"),
    Row(Cmd::AddBookmark, "AddBookmark"),
    Row(Cmd::Bookmarks, "ShowBookmarksDialog"),
    Row(Cmd::ToggleRecording, "ToggleRecording"),
    Row(Cmd::Podcasts, "ShowPodcastsDialog"),
    Row(Cmd::SongHistory, "ShowSongHistoryDialog"),
    Row(Cmd::Fullscreen, "ToggleFullscreen", G::VideoLoaded),
    Row(Cmd::CycleSubtitles, "CycleSubtitles", G::VideoKind),
    Row(Cmd::LoadSubtitleFile, "LoadSubtitleFile", G::VideoKind),
    Row(Cmd::SubtitlesOff, "SubtitlesOff", G::VideoKind),
    Row(Cmd::CycleAudioTrack, "CycleAudioTrack", G::VideoKind),
    Row(Cmd::CycleAspectRatio, "CycleAspectRatio", G::VideoKind),
    Row(Cmd::TakeScreenshot, "TakeScreenshot", G::VideoKind),
    Range(Cmd::DeviceFirst, Cmd::DeviceLast, "SwitchToDevice"),
    Range(Cmd::RecentFileFirst, Cmd::RecentFileLast, "OpenRecentEntry"),
    Range(Cmd::LoadPresetFirst, Cmd::LoadPresetLast, "LoadPreset"),
    Range(Cmd::DeletePresetFirst, Cmd::DeletePresetLast, "DeletePreset"),
    Row(Cmd::SavePresetAsNew, "SavePresetAsNew"),
    Range(Cmd::SleepChoiceFirst, Cmd::SleepChoiceLast, "ChooseSleepTimer"),
};

}  // namespace

// The span views a namespace-scope constexpr array, so it stays valid for the whole run of the
// program.
std::span<const CommandInfo> CommandTable() { return kCommands; }

// This is a linear scan, and the returned pointer points into the static table. For example,
// Offset(DeviceFirst, 3) is 5003, which lies in 5000..5099, so the SwitchToDevice row is returned.
const CommandInfo* FindCommand(Command c) {
    for (const CommandInfo& e : kCommands)
        if (InRange(c, e.first, e.last)) return &e;
    return nullptr;
}

}  // namespace tav
