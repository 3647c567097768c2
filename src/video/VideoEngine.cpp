#include "video/VideoEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "platform/Log.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/UiThread.h"
#include "speech/AnnouncementQueue.h"
#include "playback/PlaybackBackend.h"
#include "video/MpvLibrary.h"
#include "playback/PlayerMessages.h"

namespace tav {

namespace {

// On the event thread: the UI thread decides what the end means.
void PostEnd() { Post(msg::EndOfTrack{MediaKind::Video}); }

enum class Availability { Unknown, Yes, No };

struct AspectRow {
    const char* value;
    const char* name;
};
constexpr AspectRow kAspects[] = {
    {"-1", "Auto"}, {"4:3", "4:3"}, {"16:9", "16:9"}, {"16:10", "16:10"}, {"2.35:1", "2.35:1"},
};
constexpr int kAspectCount = static_cast<int>(std::size(kAspects));

struct Engine {
    MpvLibrary lib;
    Availability availability = Availability::Unknown;
    mpv_handle* player = nullptr;

    std::thread eventThread;
    std::atomic<bool> eventThreadRunning{false};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool eventThreadDone = false;

    std::atomic<double> timePos{0.0};
    std::atomic<double> duration{0.0};
    std::atomic<bool> paused{true};
    std::atomic<bool> idle{true};
    std::atomic<bool> eofReached{false};

    int aspectIndex = 0;
    std::vector<std::pair<std::string, std::string>> overrides;

    // Counts loads (UI thread), so that a failure reported late is matched
    // with the load it belongs to.
    std::atomic<unsigned> loadGeneration{0};
    // What the current load's later failure runs (UI thread).
    std::function<void(const std::string&)> onLoadFailure;

    // A process that ends without the shutdown (a tool, a test) still stops
    // the event thread; the player goes with the process.
    ~Engine() {
        eventThreadRunning = false;
        if (eventThread.joinable()) eventThread.join();
    }
};

Engine& E() {
    static Engine engine;
    return engine;
}

void SpeakEnglish(const std::string& english) { Speak(Translate(english)); }

// Texts the library hands out are its own to free.
std::string TakeString(char* s) {
    if (!s) return {};
    std::string out(s);
    E().lib.free(s);
    return out;
}

void StoreProperty(const mpv_event_property& p) {
    Engine& e = E();
    const std::string_view name = p.name ? p.name : "";
    if (p.format == MPV_FORMAT_DOUBLE && p.data) {
        const double v = *static_cast<const double*>(p.data);
        if (name == "time-pos") e.timePos = v;
        else if (name == "duration") e.duration = v;
    } else if (p.format == MPV_FORMAT_FLAG && p.data) {
        const bool v = *static_cast<const int*>(p.data) != 0;
        if (name == "pause") e.paused = v;
        else if (name == "idle-active") e.idle = v;
        else if (name == "eof-reached") {
            // With keep-open the player stays on the last frame and reports
            // the end this way, once per turn to true.
            if (!e.eofReached.exchange(v) && v) PostEnd();
        }
    }
}

// UI thread: a load the player had accepted failed. Only the current one
// counts; one replaced or stopped meanwhile says nothing.
void LoadFailed(unsigned generation, const std::string& detail) {
    Engine& e = E();
    if (generation != e.loadGeneration || !e.onLoadFailure) return;
    std::function<void(const std::string&)> handler = std::move(e.onLoadFailure);
    e.onLoadFailure = nullptr;
    handler(detail);
}

void EventLoop(mpv_handle* player) {
    Engine& e = E();
    while (e.eventThreadRunning) {
        const mpv_event* ev = e.lib.waitEvent(player, 0.1);
        if (!ev) continue;
        switch (ev->event_id) {
            case MPV_EVENT_SHUTDOWN: e.eventThreadRunning = false; break;
            case MPV_EVENT_END_FILE: {
                // The real end plays the next entry; a load that failed is
                // reported; a stop or a replacement says nothing.
                const auto* end = static_cast<const mpv_event_end_file*>(ev->data);
                if (end && end->reason == MPV_END_FILE_REASON_EOF) PostEnd();
                if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                    const unsigned generation = e.loadGeneration;
                    const char* why = e.lib.errorString ? e.lib.errorString(end->error) : nullptr;
                    CallOnUi([generation, detail = std::string(why ? why : "")] { LoadFailed(generation, detail); });
                }
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE:
                if (ev->data) StoreProperty(*static_cast<const mpv_event_property*>(ev->data));
                break;
            default: break;
        }
    }
    std::lock_guard lock(e.doneMutex);
    e.eventThreadDone = true;
    e.doneSignal.notify_all();
}

void ResetObserved() {
    Engine& e = E();
    e.timePos = 0.0;
    e.duration = 0.0;
    e.paused = true;
    e.idle = true;
    e.eofReached = false;
}

// The output asked for, when it is a plain driver list ("gpu", "x11",
// "gpu,x11"); anything else falls back to "gpu".
std::string VideoOutputOption(const std::string& vo) {
    const bool plain = !vo.empty() && std::all_of(vo.begin(), vo.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ',';
    });
    return plain ? vo : "gpu";
}

void SetOptions(mpv_handle* p, int64_t window, const VideoEngineOptions& options) {
    const MpvLibrary& lib = E().lib;
    auto set = [&](const char* name, const std::string& value) {
        if (lib.setOptionString(p, name, value.c_str()) < 0)
            WriteLog("VIDEO", std::string("Option not accepted: ") + name + "=" + value);
    };
    if (window != 0) lib.setOption(p, "wid", MPV_FORMAT_INT64, &window);
    set("vo", VideoOutputOption(options.videoOutput));
    set("hwdec", options.hardwareDecoding ? "auto" : "no");
    set("keep-open", "yes");
    set("input-default-bindings", "no");
    set("input-vo-keyboard", "no");
    set("osd-level", "1");
    set("ytdl", "yes");
    // The address resolver runs the player's own yt-dlp. The value is quoted
    // in brackets, so a comma in the path does not split it; the resolver
    // reads a colon as a list separator, so such a path is left to its search.
    if (const std::string& ytdlp = options.ytdlpPath; !ytdlp.empty() && ytdlp.find_first_of(":]") == std::string::npos)
        set("script-opts", "ytdl_hook-ytdl_path=[" + ytdlp + "]");
    set("cache", "yes");
    set("demuxer-max-bytes", "150MiB");
    set("sub-auto", "fuzzy");
    // The mouse stays the window's (double click, popup menu, the cursor
    // hidden in full screen): the player neither takes pointer events nor
    // hides the pointer itself.
    set("input-cursor", "no");
    set("cursor-autohide", "no");
    // A software renderer (a virtual machine) still shows the picture.
    set("gpu-sw", "yes");
    // Without a usable sound device the video still plays on its clock and
    // its audio tracks stay selectable (they would be dropped one by one).
    set("audio-fallback-to-null", "yes");
    // The volume goes up to 400 % where amplification is allowed.
    set("volume-max", "400");
    set("audio-client-name", "Tavrolune");
    set("screenshot-directory", UserPicturesFolder());
    set("screenshot-template", "Tavrolune-%F-%n");
    for (const auto& [name, value] : E().overrides) set(name.c_str(), value);
}

bool StartsWithHttp(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// The extension of an address's path, without its query or fragment.
std::string AddressPath(const std::string& url) {
    const size_t end = url.find_first_of("?#");
    return url.substr(0, end);
}

void Command(std::initializer_list<const char*> words, int* result = nullptr) {
    Engine& e = E();
    if (!e.player) {
        if (result) *result = MPV_ERROR_UNINITIALIZED;
        return;
    }
    std::vector<const char*> args(words);
    args.push_back(nullptr);
    const int r = e.lib.command(e.player, args.data());
    if (result) *result = r;
}

void SetFlag(const char* name, bool value) {
    Engine& e = E();
    if (!e.player) return;
    int flag = value ? 1 : 0;
    e.lib.setProperty(e.player, name, MPV_FORMAT_FLAG, &flag);
}

// "Audio: " or "Subtitle: " with the selected track's title, else its
// language; empty when no track of the kind is selected.
std::string SelectedTrackName(const char* kind) {
    const std::string base = std::string("current-tracks/") + kind + "/";
    std::string name = VideoPropertyText((base + "title").c_str());
    if (name.empty()) name = VideoPropertyText((base + "lang").c_str());
    return name;
}

}  // namespace

bool IsVideoEngineAvailable() {
    Engine& e = E();
    if (e.availability == Availability::Unknown) {
        const bool ok = e.lib.load(MpvLibraryCandidates(ExecutableFolder()));
        e.availability = ok ? Availability::Yes : Availability::No;
        if (!ok && e.lib.handle) WriteLog("VIDEO", "libmpv lacks an entry point: " + e.lib.loadedFrom);
    }
    return e.availability == Availability::Yes;
}

bool IsVideoEngineRunning() { return E().player != nullptr; }

bool StartVideoEngine(int64_t window, const VideoEngineOptions& options) {
    Engine& e = E();
    if (e.player) return true;
    if (!IsVideoEngineAvailable()) return false;
    mpv_handle* p = e.lib.create();
    if (!p) return false;
    SetOptions(p, window, options);
    if (e.lib.initialize(p) < 0) {
        e.lib.terminateDestroy(p);
        return false;
    }
    for (const char* name : {"time-pos", "duration"}) e.lib.observeProperty(p, 0, name, MPV_FORMAT_DOUBLE);
    for (const char* name : {"pause", "idle-active", "eof-reached"}) e.lib.observeProperty(p, 0, name, MPV_FORMAT_FLAG);
    e.player = p;
    ResetObserved();
    e.eventThreadDone = false;
    e.eventThreadRunning = true;
    e.eventThread = std::thread(EventLoop, p);
    return true;
}

void ShutdownVideoEngine() {
    Engine& e = E();
    if (!e.player) return;
    e.eventThreadRunning = false;
    bool ended = false;
    {
        std::unique_lock lock(e.doneMutex);
        ended = e.doneSignal.wait_for(lock, std::chrono::milliseconds(3000), [&] { return e.eventThreadDone; });
    }
    if (ended) {
        e.eventThread.join();
        e.lib.terminateDestroy(e.player);
    } else {
        // A thread still inside the library must not find its handle freed:
        // the player is left to the end of the process.
        e.eventThread.detach();
        WriteLog("VIDEO", "The event thread did not stop in time");
    }
    e.player = nullptr;
    ResetObserved();
}

bool HasVideoExtension(const std::string& location) {
    static const char* const kExt[] = {".mkv", ".avi", ".mov",  ".webm", ".flv", ".ts",  ".m2ts", ".vob",
                                       ".ogv", ".3gp", ".mpg",  ".mpeg", ".m4v", ".divx", ".rmvb"};
    const std::string e = LowerExtension(location);
    return std::any_of(std::begin(kExt), std::end(kExt), [&](const char* x) { return e == x; });
}

bool LooksLikeVideoAddress(const std::string& url) {
    if (!StartsWithHttp(url)) return false;
    if (url.find("youtube.com/watch") != std::string::npos || url.find("youtu.be/") != std::string::npos ||
        url.find("youtube.com/playlist") != std::string::npos)
        return true;
    const std::string path = AddressPath(url);
    // Only a file name after the host's slash can carry an extension.
    const size_t hostStart = path.find("://") + 3;
    return path.find('/', hostStart) != std::string::npos && HasVideoExtension(path);
}

bool IsVideoFile(const std::string& location) {
    // The extension first: the library is loaded only for a video.
    return HasVideoExtension(location) && IsVideoEngineAvailable();
}

bool IsVideoAddress(const std::string& url) { return LooksLikeVideoAddress(url) && IsVideoEngineAvailable(); }

double VideoPosition() { return E().timePos; }
double VideoDuration() { return E().duration; }
bool VideoIsPaused() { return E().player && E().paused && !E().idle; }
bool VideoIsPlaying() { return E().player && !E().paused && !E().idle; }
std::string VideoMediaTitle() { return VideoPropertyText("media-title"); }

std::string VideoPropertyText(const char* name) {
    Engine& e = E();
    if (!e.player) return {};
    return TakeString(e.lib.getPropertyString(e.player, name));
}

void VideoPause() { SetFlag("pause", true); }
void VideoResume() { SetFlag("pause", false); }
void VideoTogglePause() { SetFlag("pause", !E().paused); }

void VideoSeekRelative(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    Command({"seek", text, "relative"});
}

void VideoSeekAbsolute(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    Command({"seek", text, "absolute"});
}

void VideoSetVolume(float volume) {
    Engine& e = E();
    if (!e.player) return;
    double v = static_cast<double>(volume) * 100.0;
    e.lib.setProperty(e.player, "volume", MPV_FORMAT_DOUBLE, &v);
}

void VideoSetMute(bool muted) { SetFlag("mute", muted); }

bool VideoSetVideoTrack(bool off) {
    Engine& e = E();
    if (!e.player) return off;
    return e.lib.setPropertyString(e.player, "vid", off ? "no" : "auto") >= 0;
}

void VideoStop() {
    Engine& e = E();
    if (!e.player) return;
    Command({"stop"});
    // A video given up on has nothing more to report.
    e.onLoadFailure = nullptr;
    e.timePos = 0.0;
    e.duration = 0.0;
    e.idle = true;
}

bool VideoLoad(const std::string& location, std::function<void(const std::string&)> onLateFailure) {
    Engine& e = E();
    if (!e.player) return false;
    e.eofReached = false;
    e.idle = false;
    ++e.loadGeneration;
    e.onLoadFailure = std::move(onLateFailure);
    int result = 0;
    Command({"loadfile", location.c_str()}, &result);
    return result >= 0;
}

void CycleSubtitles() {
    Command({"cycle", "sub"});
    const std::string name = SelectedTrackName("sub");
    Speak(name.empty() ? Translate("Subtitles off") : Translate("Subtitle: ") + name);
}

void CycleAudioTrack() {
    Command({"cycle", "audio"});
    if (const std::string name = SelectedTrackName("audio"); !name.empty()) Speak(Translate("Audio: ") + name);
}

void SubtitlesOff() {
    Engine& e = E();
    if (e.player) e.lib.setPropertyString(e.player, "sid", "no");
    SpeakEnglish("Subtitles off");
}

void AddSubtitleFile(const std::string& path) {
    int result = MPV_ERROR_UNINITIALIZED;
    Command({"sub-add", path.c_str()}, &result);
    SpeakEnglish(result >= 0 ? "Subtitle loaded" : "Failed to load subtitle");
}

void CycleAspectRatio() {
    Engine& e = E();
    e.aspectIndex = (e.aspectIndex + 1) % kAspectCount;
    const AspectRow& row = kAspects[e.aspectIndex];
    if (e.player) e.lib.setPropertyString(e.player, "video-aspect-override", row.value);
    Speak(Translate("Aspect: ") + row.name);
}

void TakeScreenshot() {
    // The player writes into the pictures folder, which may not exist yet.
    MakeFolders(UserPicturesFolder());
    int result = MPV_ERROR_UNINITIALIZED;
    Command({"screenshot"}, &result);
    SpeakEnglish(result >= 0 ? "Screenshot saved" : "Failed to save screenshot");
}

void SetVideoOptionOverrides(std::vector<std::pair<std::string, std::string>> options) {
    E().overrides = std::move(options);
}

}  // namespace tav
