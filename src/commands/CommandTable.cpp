#include "commands/CommandTable.h"

#include <array>

namespace tav {

namespace {

using C = Command;
using G = CommandGuard;

constexpr CommandInfo Row(C c, const char* operation, G guard = G::Unguarded) { return {c, c, operation, guard}; }
constexpr CommandInfo Range(C first, C last, const char* operation) { return {first, last, operation, G::Unguarded}; }

constexpr std::array kTable{
    Row(C::OpenFiles, "OpenFilesCommand"),
    Row(C::Exit, "DestroyMainWindow"),
    Row(C::Options, "ShowOptionsDialog"),
    Row(C::OpenUrl, "OpenUrlDialog"),
    Row(C::YouTube, "ShowYouTubeDialog"),
    Row(C::HideToTray, "HideToTray"),
    Row(C::Radio, "ShowRadioDialog"),
    Row(C::Scheduler, "ShowSchedulerDialog"),
    Row(C::LoadedPlugins, "ShowLoadedPlugins"),
    Row(C::AddFolder, "AddFolderCommand"),
    Row(C::PlaylistManager, "ShowPlaylistManager"),
    Row(C::CheckForUpdates, "CheckForUpdatesNow"),
    Row(C::AddStreamToFavorites, "AddStreamToFavorites"),
    Row(C::Readme, "OpenReadme"),
    Row(C::TestYoutubePlayback, "TestYoutubePlayback"),
    Row(C::ClearYoutubeCache, "ClearYoutubeCache"),
    Row(C::PlayPause, "PlayPause"),
    Row(C::Stop, "StopPlayback"),
    Row(C::Previous, "PreviousTrack"),
    Row(C::Next, "NextTrack"),
    Row(C::SeekBackward, "SeekBackward"),
    Row(C::SeekForward, "SeekForward"),
    Row(C::VolumeUp, "VolumeUp"),
    Row(C::VolumeDown, "VolumeDown"),
    Row(C::SpeakElapsed, "SpeakElapsed"),
    Row(C::SpeakRemaining, "SpeakRemaining"),
    Row(C::SpeakTotal, "SpeakTotal"),
    Row(C::Play, "Play"),
    Row(C::Pause, "PausePlayback"),
    Row(C::SpeakNowPlaying, "SpeakNowPlaying"),
    Row(C::ToggleShuffle, "ToggleShuffle"),
    Row(C::SeekToBeginning, "SeekToBeginning"),
    Row(C::JumpToTime, "ShowJumpToTimeDialog"),
    Row(C::ToggleMute, "ToggleMute"),
    Row(C::CycleRepeat, "CycleRepeatMode"),
    Range(C::PreviousUnit, C::NextUnit, "CycleMovementUnit"),
    Row(C::SleepTimer, "SleepTimerKey"),
    Row(C::SleepTimerMenu, "ShowSleepTimerMenu"),
    Row(C::CycleLevelling, "CycleLevelling"),
    Range(C::PreviousEffect, C::NextEffect, "MoveInCycle"),
    Range(C::IncreaseEffect, C::DecreaseEffect, "AdjustCurrent"),
    Row(C::ResetEffect, "ResetCurrentToDefault"),
    Row(C::EffectToMinimum, "SetCurrentToMinimum"),
    Row(C::EffectToMaximum, "SetCurrentToMaximum"),
    Row(C::DeviceMenu, "ShowDeviceMenu"),
    Row(C::PresetMenu, "ShowPresetMenu"),
    Range(C::ToggleStreamEffectFirst, C::ToggleStreamEffectLast, "ToggleStreamEffect"),
    Row(C::NextReverb, "NextReverbChoice"),
    Range(C::ToggleDspEffectFirst, C::ToggleDspEffectLast, "ToggleDspEffect"),
    Row(C::SpeakMovementUnit, "SpeakMovementUnit"),
    Row(C::Toggle3DAudio, "Toggle3DAudio"),
    Row(C::ToggleConvolution, "ToggleConvolutionReverb"),
    Row(C::SpeakFileName, "SpeakFileName"),
    Range(C::SpeakTagFirst, C::SpeakTagLast, "SpeakTagField"),
    Range(C::TagDialogFirst, C::TagDialogLast, "ShowTagDialog"),
    Row(C::TrayRestore, "RestoreFromTray"),
    Row(C::TrayExit, "DestroyMainWindow"),
    Row(C::TrayToggleWindow, "ToggleWindow"),
    Row(C::AddBookmark, "AddBookmark"),
    Row(C::Bookmarks, "ShowBookmarksDialog"),
    Row(C::ToggleRecording, "ToggleRecording"),
    Row(C::Podcasts, "ShowPodcastsDialog"),
    Row(C::SongHistory, "ShowSongHistoryDialog"),
    Row(C::Fullscreen, "ToggleFullscreen", G::VideoLoaded),
    Row(C::CycleSubtitles, "CycleSubtitles", G::VideoKind),
    Row(C::LoadSubtitleFile, "LoadSubtitleFile", G::VideoKind),
    Row(C::SubtitlesOff, "SubtitlesOff", G::VideoKind),
    Row(C::CycleAudioTrack, "CycleAudioTrack", G::VideoKind),
    Row(C::CycleAspectRatio, "CycleAspectRatio", G::VideoKind),
    Row(C::TakeScreenshot, "TakeScreenshot", G::VideoKind),
    Range(C::DeviceFirst, C::DeviceLast, "SwitchToDevice"),
    Range(C::RecentFileFirst, C::RecentFileLast, "OpenRecentEntry"),
    Range(C::LoadPresetFirst, C::LoadPresetLast, "LoadPreset"),
    Range(C::DeletePresetFirst, C::DeletePresetLast, "DeletePreset"),
    Row(C::SavePresetAsNew, "SavePresetAsNew"),
    Range(C::SleepChoiceFirst, C::SleepChoiceLast, "ChooseSleepTimer"),
};

}  // namespace

std::span<const CommandInfo> CommandTable() { return kTable; }

const CommandInfo* FindCommand(Command c) {
    for (const CommandInfo& e : kTable)
        if (InRange(c, e.first, e.last)) return &e;
    return nullptr;
}

}  // namespace tav
