#pragma once
// The video engine: libmpv, loaded at run time, drawing into the main
// window's video host. Never active together with the audio engine: opening a
// video releases the audio media, and the session's mediaKind says which one
// plays. Every operation runs on the UI thread; the engine's event thread only
// stores the observed values and posts the end of a video (command 204).
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tav {

// Loads the library and resolves its entry points on the first call; the
// answer stays for the rest of the run.
bool IsVideoEngineAvailable();
bool IsVideoEngineRunning();
// Creates and initialises the one player (once). window: the native window id
// to draw into, 0 for none.
bool StartVideoEngine(int64_t window);
void ShutdownVideoEngine();

// The engine is available and the extension is a video one.
bool IsVideoFile(const std::string& location);
// An http(s) address the video engine plays rather than the audio engine:
// YouTube watch, short-link and playlist addresses, and addresses whose path
// ends in a video extension. False while the engine is unavailable.
bool IsVideoAddress(const std::string& url);

double VideoPosition();
double VideoDuration();
bool VideoIsPaused();
bool VideoIsPlaying();
std::string VideoMediaTitle();
// A property of the player as text; empty when there is no player or no value.
std::string VideoPropertyText(const char* name);

// Hand-over from the audio engine: releases the audio, starts the player when
// needed, shows the picture and loads. Failures are spoken, also those that
// come later: the player opens files and resolves addresses in the
// background, so a load it accepted can still fail. Then nothing is loaded
// any more (window title and status line say so) and "Failed to load video"
// or "Failed to load video URL" is spoken, or the handler set below runs.
bool OpenVideoFile(const std::string& path);
bool OpenVideoUrl(const std::string& url);

// Replaces what is said when the load made last fails later (UI thread; the
// handler runs there too, after the session was emptied). A new load drops it.
void OnVideoLoadFailure(std::function<void()> handler);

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
void VideoStop();
bool VideoLoad(const std::string& location);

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
