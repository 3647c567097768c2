#include "youtube/YoutubePlayback.h"

#include <atomic>
#include <memory>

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

void Say(const char* english) { Speak(Translate(english)); }

// Playing from the cached file: "Playing from cache" for a hit, "Playing"
// after a fetch.
bool OpenCachedFile(const std::string& path) {
    if (!ThePlayer().open(path)) return false;
    TouchCacheEntry(path);
    return true;
}

void FinishFetchFirst(unsigned generation, bool fetched, const std::string& path) {
    if (generation != gPlayGeneration) return;  // another item was started meanwhile
    gPlayJob.reset();
    if (fetched && OpenCachedFile(path)) Say("Playing");
    else Say("Failed to play this video");
}

// The address through the video engine with its picture off, while the
// cache is filled beside it.
bool StartStream(const std::string& id) {
    Player& player = ThePlayer();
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
    gPlayJob = StartYoutubeJob([id] {
        std::string path;
        if (EnsureCachedAudio(id, path)) Post(PostedMessage{kMsgYoutubeLookup, 0, 0, id});
    });
    return true;
}

}  // namespace

bool YoutubeSwitchPending() { return gSwitchPending; }

bool PlayYoutube(const std::string& rawId) {
    CleanLegacyTemp();
    // A stream still waiting for its switch is abandoned: the picture comes
    // back for whatever the video engine plays next.
    if (gSwitchPending.exchange(false)) VideoSetVideoTrack(false);
    ++gPlayGeneration;
    // The fetch of the item before is no longer wanted (yt-dlp resumes it
    // from its partial file when the item is played again).
    if (gPlayJob) gPlayJob->cancel();
    gPlayJob.reset();

    const std::string id = StripCommandChars(rawId);
    if (!IsYoutubeId(id)) {
        Say("Failed to play this video");
        return false;
    }
    if (Settings().youtube.VideoMode) {
        OpenOptions quiet;
        quiet.quiet = true;
        const bool ok = ThePlayer().open(WatchUrl(id), quiet);
        Say(ok ? "Playing video" : "Failed to load video");
        return ok;
    }
    if (!FindCachedAudio(id).empty()) {
        PromoteRefreshedAudio(id);
        const std::string path = FindCachedAudio(id);
        if (!path.empty() && OpenCachedFile(path)) {
            Say("Playing from cache");
            if (ThePlayer().session().chapters.empty()) CheckCacheFreshness(id);
            else MarkCacheCurrent(id);
            return true;
        }
        // The engine cannot open it: fetched afresh below rather than kept
        // to fail again on every play.
        ForgetCachedAudio(id);
    }
    if (IsVideoEngineAvailable() && StartStream(id)) return true;

    Say("Downloading audio");
    const unsigned generation = gPlayGeneration;
    gPlayJob = StartYoutubeJob([id, generation] {
        std::string path;
        const bool fetched = EnsureCachedAudio(id, path);
        CallOnUi([generation, fetched, path] { FinishFetchFirst(generation, fetched, path); });
    });
    return true;
}

void SwitchStreamToCache(const std::string& id) {
    if (!gSwitchPending || id != gSwitchVideoId) return;
    gSwitchPending = false;
    gPlayJob.reset();
    const std::string path = FindCachedAudio(id);
    if (path.empty()) return;  // the stream keeps playing
    Player& player = ThePlayer();
    const double position = player.position();
    if (player.video()) player.video()->release();
    VideoSetVideoTrack(false);
    if (!OpenCachedFile(path)) return;
    if (position > 1.0) player.seekTo(position);
    Say("Effects activated");
}

}  // namespace tav
