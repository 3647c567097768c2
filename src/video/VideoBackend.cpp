/*
 * Adapts the process-wide video engine to the player's backend interface and keeps the shared
 * PlaybackSession's flags in step with it. open starts the engine lazily and shows the video host.
 * It checks that a file exists, loads the video and applies volume and mute. A failure the engine
 * reports after open has returned comes back through loadFailed, which releases the video and
 * reports it. Everything else is a thin call into the engine, guarded against NaN seeks and
 * negative lengths.
 */
#include "video/VideoBackend.h"

#include <cmath>

#include <sys/stat.h>

#include "i18n/Translate.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "playback/PlaybackSession.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/PlayerState.h"
#include "video/VideoEngine.h"
#include "video/VideoHost.h"

namespace tav {

namespace {

constexpr const char* kVideoLibraryPage = "https://mpv.io/installation/";

void SpeakText(const std::string& english) { Speak(Translate(english)); }

// False for a missing path or a directory; only a regular file passes.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

VideoBackend::VideoBackend(AppSettings& settings, const PlayerState& state, PlaybackSession& session,
                           std::function<std::string()> ytdlpPath)
    : settings_(settings), state_(state), session_(session), ytdlpPath_(std::move(ytdlpPath)) {}

VideoBackend::~VideoBackend() {
    // The engine outlives its backend: what it would report of this one's
    // load has no one to go to.
    if (loaded_) VideoStop();
}

bool VideoBackend::startEngine() {
    // Settings are read only when the engine starts, so a running engine keeps the options it
    // began with.
    if (IsVideoEngineRunning()) return true;
    VideoHostWindow* host = GetVideoHostWindow();
    VideoEngineOptions options;
    options.videoOutput = settings_.video.VideoOutput;
    options.hardwareDecoding = settings_.video.HardwareDecoding;
    if (ytdlpPath_) options.ytdlpPath = ytdlpPath_();
    // Without a host window the id is 0, and no window is passed to the engine.
    return StartVideoEngine(host ? host->nativeWindowId() : 0, options);
}

bool VideoBackend::claims(const std::string& location) const {
    // A file by its extension alone; an address also needs the engine, or
    // the audio engine tries it.
    return IsUrl(location) ? IsVideoAddress(location) : HasVideoExtension(location);
}

// The first call loads the library; quiet suppresses the explanatory box.
bool VideoBackend::canOpen(const std::string& location, const OpenOptions& options) {
    if (IsVideoEngineAvailable()) return true;
    if (!options.quiet)
        ShowMessageBox(Translate("Cannot play video file:") + "\n" + FileNameOf(location) + "\n\n" +
                           Translate("Tavrolune needs libmpv to play video files.") + "\n\n" +
                           Translate("Download libmpv (libmpv.so.2) from:") + "\n" + kVideoLibraryPage + "\n\n" +
                           Translate("Then place libmpv.so.2 in the lib folder of Tavrolune."),
                       BoxIcon::Information);
    return false;
}

bool VideoBackend::open(const std::string& location, const OpenOptions&) {
    const bool isFile = !IsUrl(location);
    PlaybackSession& s = session_;
    // Loading stays true for the whole open and is cleared on each failure path as well as on
    // success.
    s.loading = true;
    if (!startEngine()) {
        SpeakText("Failed to initialize video engine");
        s.loading = false;
        return false;
    }
    if (VideoHostWindow* host = GetVideoHostWindow()) host->showForVideo();
    const char* failure = isFile ? "Failed to load video" : "Failed to load video URL";
    // A file that is not there fails now, so the playlist can go on to the
    // next entry, instead of leaving an empty picture.
    const bool ok = (!isFile || IsRegularFile(location)) &&
                    VideoLoad(location, [this, failure](const std::string& detail) { loadFailed(failure, detail); });
    if (!ok) {
        SpeakText(failure);
        s.loading = false;
        return false;
    }
    // A new video plays, even after the previous one was paused.
    VideoResume();
    // The stored volume is scaled by 100 in the engine, so 0.5 sets the player to 50.
    VideoSetVolume(state_.Volume);
    VideoSetMute(s.muted);
    s.chapters.clear();
    loaded_ = true;
    s.videoLoaded = true;
    // Only a file clears isLive; for an address the flag is left as it is.
    if (isFile) s.isLive = false;
    s.loading = false;
    return true;
}

void VideoBackend::loadFailed(const char* english, const std::string& detail) {
    // A failure arriving after this backend released its video is ignored.
    if (!loaded_) return;
    WriteLog("VIDEO", "The player could not play it: " + (detail.empty() ? std::string("no reason given") : detail));
    // Nothing plays: the empty picture goes.
    release();
    reportLateFailure(english);
}

// The host is hidden even when nothing was loaded.
void VideoBackend::release() {
    if (loaded_) {
        VideoStop();
        loaded_ = false;
        session_.videoLoaded = false;
    }
    if (UiServices* ui = GetUiServices(); ui && ui->videoHostVisible()) ui->hideVideoHost();
}

bool VideoBackend::playing() const { return VideoIsPlaying(); }

bool VideoBackend::play() {
    VideoResume();
    return false;
}

void VideoBackend::pause() { VideoPause(); }

void VideoBackend::stop() { release(); }

// The engine formats the time to one decimal, so 12.345 seeks to 12.3; NaN is refused with false.
bool VideoBackend::seekTo(double seconds) {
    if (std::isnan(seconds)) return false;
    VideoSeekAbsolute(seconds);
    return true;
}

bool VideoBackend::seekBy(double seconds) {
    if (std::isnan(seconds)) return false;
    VideoSeekRelative(seconds);
    return true;
}

double VideoBackend::position() const { return VideoPosition(); }

// A negative duration from the engine is reported as 0.
double VideoBackend::length() const { return std::max(0.0, VideoDuration()); }

void VideoBackend::applyVolume(float volume, bool muted) {
    VideoSetVolume(volume);
    VideoSetMute(muted);
}

std::string VideoBackend::title() const { return VideoMediaTitle(); }

// For example, "artist" reads the player property "metadata/by-key/artist"; the result is empty
// while no player runs.
std::string VideoBackend::tag(std::string_view name) const {
    return VideoPropertyText(("metadata/by-key/" + std::string(name)).c_str());
}

}  // namespace tav
