#pragma once
// The video engine: libmpv, loaded at run time (only once a video is
// opened), drawing into the main window's video host. The player's
// VideoBackend drives it. Every operation runs on the UI thread; the engine's
// event thread only stores the observed values and posts the end of a video.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tav {

// Loads the library and resolves its entry points on the first call; the
// answer stays for the rest of the run.
bool IsVideoEngineAvailable();
bool IsVideoEngineRunning();
struct VideoEngineOptions {
    std::string videoOutput;       // libmpv's "vo"; anything but a plain driver list means "gpu"
    bool hardwareDecoding = true;  // libmpv's "hwdec" auto, else no
    std::string ytdlpPath;         // the yt-dlp the address resolver runs; empty: its own search
};
// Creates and initialises the one player (once). window: the native window id
// to draw into, 0 for none.
bool StartVideoEngine(int64_t window, const VideoEngineOptions& options);
void ShutdownVideoEngine();

// ".mkv" ... , case-insensitive.
bool HasVideoExtension(const std::string& location);
// An http(s) address the video engine plays rather than the audio engine:
// YouTube watch, short-link and playlist addresses, and addresses whose path
// ends in a video extension.
bool LooksLikeVideoAddress(const std::string& url);
// The same two, and the engine is available (which loads the library).
bool IsVideoFile(const std::string& location);
bool IsVideoAddress(const std::string& url);

double VideoPosition();
double VideoDuration();
bool VideoIsPaused();
bool VideoIsPlaying();
std::string VideoMediaTitle();
// A property of the player as text; empty when there is no player or no value.
std::string VideoPropertyText(const char* name);

// Transport and settings; each does nothing without a player.
void VideoPause();
void VideoResume();
void VideoTogglePause();
void VideoSeekRelative(double seconds);
void VideoSeekAbsolute(double seconds);
void VideoSetVolume(float volume);  // 1.0 = 100 %
void VideoSetMute(bool muted);
// "no" picture while off (YouTube audio streaming), "auto" otherwise. Returns
// the input when no player exists.
bool VideoSetVideoTrack(bool off);
// Stops what plays; a later failure of it is no longer reported.
void VideoStop();
// Loads location. The player opens files and resolves addresses in the
// background, so a load it accepted can still fail: then onLateFailure runs
// on the UI thread with the player's reason (for the load made last only,
// and not once it was stopped).
bool VideoLoad(const std::string& location, std::function<void(const std::string& detail)> onLateFailure = {});

// Video menu commands, each speaking its result.
void CycleSubtitles();
void CycleAudioTrack();
void SubtitlesOff();
// The second half of Load Subtitle File, after the dialog: adds the file.
void AddSubtitleFile(const std::string& path);
void CycleAspectRatio();
void TakeScreenshot();

// Options set after the program's own ones when the player is created (the
// tests ask for "vo" "null" and "ao" "null" this way).
void SetVideoOptionOverrides(std::vector<std::pair<std::string, std::string>> options);

}  // namespace tav
