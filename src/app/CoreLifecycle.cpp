/*
 * Holds the start-up, first-track, shut-down and message steps that every front end applies to its
 * Core. OpenCoreServices readies the database, effect state and speech before any track starts.
 * CloseCore stops work in progress, saves state and tears the services down. HandleCoreMessage
 * routes posted core messages on the UI thread to the command dispatcher, the player, the
 * announcement queue or the download queue.
 */
#include "app/CoreLifecycle.h"

#include "app/Arguments.h"
#include "app/Commands.h"
#include "commands/PostCommand.h"
#include "controls/EffectControls.h"
#include "i18n/Translate.h"
#include "platform/Log.h"
#include "platform/Posting.h"
#include "platform/UiThread.h"
#include "playback/AudioBackend.h"
#include "playback/PlayerMessages.h"
#include "playback/ResumePositions.h"
#include "playlist/AddFolder.h"
#include "playlist/Core.h"
#include "playlist/FolderScan.h"
#include "playlist/OpenEntries.h"
#include "playlist/PlaylistState.h"
#include "podcasts/Downloads.h"
#include "speech/AnnouncementQueue.h"
#include "speech/ScreenReaderOutput.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "video/VideoEngine.h"
#include "youtube/Cache.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "youtube/YoutubePlayback.h"

namespace tav {

void OpenCoreServices(Core& core) {
    OpenDatabase();
    // Parameters are reset before the stored DSP settings are loaded and applied, so the stored
    // values land on reset parameters rather than on whatever was set before.
    ResetEffectParameters(core.player);
    LoadDspSettings(core.player.effects().stored(), core.recent.entries);
    ApplyStoredDspSettings(core.player);
    // Spoken results go out in the interface's language, also after it changes.
    ScreenReaderOutput::instance().setLanguage(&CurrentLanguage);
    AnnouncementQueue::instance().init();
}

// A lone command-line file with LoadFolder on is replaced by its folder's entries, and playback
// starts at the index LoadFolderOfFile returns; otherwise playback starts at entry 0. An empty
// playlist plays nothing and speaks only when the command line held playlist files that yielded
// nothing.
void StartCommandLinePlaylist(Core& core) {
    Playlist& pl = core.playlist;
    if (!pl.entries.empty()) {
        int start = 0;
        if (core.settings.playback.LoadFolder && pl.entries.size() == 1) start = LoadFolderOfFile(pl.entries.front(), pl);
        StartTrackFromShell(core, start);
    } else if (CommandLineGaveOnlyEmptyPlaylists()) {
        SayNoPlayableEntries();
    }
}

// Recording and episode downloads stop first, so nothing is left half written. The resume position
// is read while audio is still loaded, before player.release(), and the database is closed only
// after all saving and YouTube tidying.
void CloseCore(Core& core, DownloadQueue& downloads, bool saveState) {
    core.player.recording().stop();
    downloads.cancelAll();  // no partial episode stays behind
    StopFolderScan();
    if (saveState) {
        const AudioBackend& audio = core.player.audio();
        const Playlist& pl = core.playlist;
        // Only a loaded track at a valid current index has a place to keep. For example, current
        // -1 saves no position.
        if (audio.loaded() && pl.validIndex(pl.current))
            SaveResumePosition(core.settings, pl.entries[static_cast<size_t>(pl.current)], audio.position(),
                               audio.length());
        SavePlaylistState(core);
        SaveSettings(core);
    }
    StopYoutubeJobs();
    CleanLegacyTemp();
    TidyYoutubeCache();
    ClearYoutubeSearchResults();
    CloseDatabase();
    core.player.release();
    ShutdownVideoEngine();
    StopLog();
    core.player.audio().shutdown();
    AnnouncementQueue::instance().shutdown();
}

// Each branch takes one message kind and returns true; an empty YouTube id or an empty callable is
// taken but does nothing. False only when no branch matches.
bool HandleCoreMessage(Core& core, CommandDispatcher& commands, DownloadQueue& downloads, const PostedMessage& m) {
    if (const auto* c = m.as<msg::Command>()) {
        commands.dispatch(c->command, c->detail);
    } else if (m.is<msg::Announce>()) {
        AnnouncementQueue::instance().drain();
    } else if (m.is<msg::StreamTitle>()) {
        core.player.handleStreamTitle();
    } else if (const auto* end = m.as<msg::EndOfTrack>()) {
        core.player.handleEndOfTrack(end->kind);
    } else if (const auto* cached = m.as<msg::YoutubeCached>()) {
        if (!cached->id.empty()) SwitchStreamToCache(core.player, cached->id);
    } else if (const auto* download = m.as<msg::EpisodeDownloaded>()) {
        downloads.onFinished(download->id, download->ok);
    } else if (const auto* call = m.as<msg::CallOnUi>()) {
        if (call->fn) call->fn();
    } else {
        return false;
    }
    return true;
}

}  // namespace tav
