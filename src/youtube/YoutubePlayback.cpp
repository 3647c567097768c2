#include "youtube/YoutubePlayback.h"

#include <atomic>
#include <memory>

#include "platform/Log.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "platform/Http.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "playback/Player.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"
#include "video/VideoBackend.h"
#include "youtube/Cache.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "youtube/Ytdlp.h"
#include "youtube/YoutubeJson.h"

namespace tav {

namespace {

std::atomic<bool> gSwitchPending{false};
std::string gSwitchVideoId;  // UI thread
unsigned gPlayGeneration = 0;
std::shared_ptr<CancelToken> gPlayJob;
// What became of the stream of the item played last (UI thread): the video
// engine gave up on it, or its background fetch did.
bool gStreamFailed = false;
bool gFillFailed = false;

void Say(const char* english) { Speak(Translate(english)); }

// Playing from the cached file: "Playing from cache" for a hit, "Playing"
// after a fetch.
bool OpenCachedFile(Player& player, const std::string& path) {
    if (!player.open(path)) return false;
    TouchCacheEntry(path);
    return true;
}

void FinishFetchFirst(Player& player, unsigned generation, bool fetched, const std::string& path) {
    if (generation != gPlayGeneration) return;  // another item was started meanwhile
    gPlayJob.reset();
    if (fetched && OpenCachedFile(player, path)) Say("Playing");
    else Say("Failed to play this video");
}

// The video engine gave up on the stream ("Streaming" had been said). While
// the fetch runs, the item is still on its way, as when there is no video
// engine; once the fetch has failed too, nothing will play.
void StreamFailed(unsigned generation) {
    if (generation != gPlayGeneration) return;
    gStreamFailed = true;
    VideoSetVideoTrack(false);
    if (gFillFailed || !gSwitchPending) Say("Failed to play this video");
    else Say("Downloading audio");
}

// The background fetch failed. With the stream playing, it simply plays on
// (without the effects); with the stream failed as well, nothing will play.
void FillFailed(unsigned generation, const std::string& id) {
    if (generation != gPlayGeneration) return;
    gFillFailed = true;
    gSwitchPending = false;
    gPlayJob.reset();
    if (gStreamFailed) Say("Failed to play this video");
    else WriteLog("YOUTUBE", "The audio of " + id + " could not be fetched: the stream goes on without the effects");
}

// The address through the video engine with its picture off, while the
// cache is filled beside it.
bool StartStream(Player& player, const std::string& id) {
    auto* video = dynamic_cast<VideoBackend*>(player.video());
    if (!video || !video->startEngine()) return false;
    VideoSetVideoTrack(true);
    OpenOptions quiet;
    quiet.quiet = true;
    if (!player.open(WatchUrl(id), quiet)) {
        VideoSetVideoTrack(false);
        return false;
    }
    // Sound only: no picture to show, so the window keeps its small size.
    if (UiServices* ui = GetUiServices(); ui && ui->videoHostVisible()) ui->hideVideoHost();
    player.session().videoLoaded = false;
    Say("Streaming, effects will activate shortly");
    gSwitchVideoId = id;
    gSwitchPending = true;
    const unsigned generation = gPlayGeneration;
    player.onLoadFailure([generation] { StreamFailed(generation); });
    gPlayJob = StartYoutubeJob([id, generation] {
        std::string path;
        if (EnsureCachedAudio(id, path)) Post(msg::YoutubeCached{id});
        else if (const CancelToken* t = CurrentCancelToken(); !t || !t->cancelled())
            CallOnUi([generation, id] { FillFailed(generation, id); });
    });
    return true;
}

}  // namespace

bool YoutubeSwitchPending() { return gSwitchPending; }

bool PlayYoutube(Player& player, const std::string& rawId) {
    CleanLegacyTemp();
    // A stream still waiting for its switch is abandoned: the picture comes
    // back for whatever the video engine plays next.
    if (gSwitchPending.exchange(false)) VideoSetVideoTrack(false);
    ++gPlayGeneration;
    gStreamFailed = gFillFailed = false;
    // The fetch of the item before is no longer wanted (yt-dlp resumes it
    // from its partial file when the item is played again).
    if (gPlayJob) gPlayJob->cancel();
    gPlayJob.reset();

    const std::string id = StripCommandChars(rawId);
    if (!IsYoutubeId(id)) {
        Say("Failed to play this video");
        return false;
    }
    if (player.settings().youtube.VideoMode) {
        OpenOptions quiet;
        quiet.quiet = true;
        const bool ok = player.open(WatchUrl(id), quiet);
        Say(ok ? "Playing video" : "Failed to load video");
        // The engine may give up on the address after "Playing video" was said.
        if (ok) player.onLoadFailure([] { Say("Failed to load video"); });
        return ok;
    }
    if (!FindCachedAudio(id).empty()) {
        PromoteRefreshedAudio(id);
        const std::string path = FindCachedAudio(id);
        if (!path.empty() && OpenCachedFile(player, path)) {
            Say("Playing from cache");
            if (player.session().chapters.empty()) CheckCacheFreshness(id);
            else MarkCacheCurrent(id);
            return true;
        }
        // The engine cannot open it: fetched afresh below rather than kept
        // to fail again on every play.
        ForgetCachedAudio(id);
    }
    if (IsVideoEngineAvailable() && StartStream(player, id)) return true;

    Say("Downloading audio");
    const unsigned generation = gPlayGeneration;
    // The player lives as long as the program; a later item changes the
    // generation, so an old answer plays nothing.
    gPlayJob = StartYoutubeJob([&player, id, generation] {
        std::string path;
        const bool fetched = EnsureCachedAudio(id, path);
        CallOnUi([&player, generation, fetched, path] { FinishFetchFirst(player, generation, fetched, path); });
    });
    return true;
}

void SwitchStreamToCache(Player& player, const std::string& id) {
    if (!gSwitchPending || id != gSwitchVideoId) return;
    gSwitchPending = false;
    gPlayJob.reset();
    const std::string path = FindCachedAudio(id);
    // The stream keeps playing; one that failed has nothing to go on with.
    if (path.empty()) {
        if (gStreamFailed) Say("Failed to play this video");
        return;
    }
    // A failed stream left nothing to continue from: the fetched file starts
    // from its beginning, as a fetch without a video engine does.
    if (gStreamFailed) {
        Say(OpenCachedFile(player, path) ? "Playing" : "Failed to play this video");
        return;
    }
    const double position = player.position();
    if (player.video()) player.video()->release();
    VideoSetVideoTrack(false);
    if (!OpenCachedFile(player, path)) {
        Say("Failed to play this video");
        return;
    }
    if (position > 1.0) player.seekTo(position);
    Say("Effects activated");
}

}  // namespace tav
