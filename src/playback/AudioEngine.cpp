/*
 * Plays audio through free functions over process-wide state: the device in use, the loaded
 * SoundFont and the decoder component lists live in file globals, and the session and settings
 * come from Session() and Settings(). OpenMedia sends URLs to OpenUrlStream and video to the video
 * engine; for audio both openers stop any video, release the old streams, create a decoding
 * stream, put a tempo processor, the rate, the effect chain and the end sync on it, and finish by
 * marking the session as audio and refreshing the window. StartAudioEngine configures the engine
 * and loads the font the openers use; end and title syncs fire on engine threads and only post.
 */
#include "playback/AudioEngine.h"

#include <algorithm>

#include "app/Log.h"
#include "effects/EffectChain.h"
#include "i18n/Translate.h"
#include "playback/Chapters.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "platform/Url.h"
#include "playlist/Playlist.h"
#include "playlist/ResumePositions.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"

namespace tav {

using namespace engine;

namespace {

// -1 is the system default; StartAudioEngineWithoutOutput sets 0.
int gDeviceIndex = -1;
Handle gSoundFont = 0;
// Component names, filled by LoadComponentsAndFonts and read by PluginReport.
std::vector<std::string> gLoaded, gFailed;

constexpr const char* kStreamAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
constexpr const char* kVideoLibraryPage = "https://mpv.io/installation/";
// Command posted at the end of a track together with kEndOfTrackLParam; NextEntryPlays tells that
// case apart from a plain command.
constexpr int kCommandNext = 204;

// On an engine thread: the settings belong to the UI thread, which decides.
void EndCallback(Handle, Handle, uint32_t, void*) { PostCommand(kCommandNext, kEndOfTrackLParam); }

// Set on the decoding stream of a URL; the posted message carries no title.
void MetaCallback(Handle, Handle, uint32_t, void*) { Post(PostedMessage{kMsgStreamTitle, 0, 0, {}}); }

bool ConfigureAndInit(int device) {
    const auto& adv = Settings().advanced;
    SetConfig(Config::BufferMs, adv.BufferSize);
    SetConfig(Config::UpdatePeriodMs, adv.UpdatePeriod);
    // The volume attribute carries an amplitude (the squared volume, as the
    // volume callback applies it), so the legacy way sounds the same: linear.
    SetConfig(Config::VolumeCurveLog, 0);
    // The requested device first, then the default unless the request already was -1 or 0; a
    // fallback clears gDeviceIndex and the stored device name.
    if (Init(device, 44100)) return true;
    if (device == -1 || device == 0) return false;
    if (!Init(-1, 44100)) return false;
    gDeviceIndex = -1;
    Settings().playback.DeviceName.clear();
    return true;
}

void LoadComponentsAndFonts() {
    // Repeatable: lists are emptied and the previous font freed before loading again; a font that
    // fails to load is logged and leaves gSoundFont at 0.
    gLoaded.clear();
    gFailed.clear();
    for (const auto& c : DecoderComponents()) (c.loaded ? gLoaded : gFailed).push_back(c.name);

    if (gSoundFont) MidiFontFree(gSoundFont);
    gSoundFont = 0;
    const auto& midi = Settings().midi;
    SetConfig(Config::MidiVoices, midi.MaxVoices);
    if (!midi.SoundFont.empty()) {
        gSoundFont = MidiFontInit(midi.SoundFont);
        if (gSoundFont)
            MidiSetDefaultFont(gSoundFont);
        else
            WriteLog("AUDIO", "Could not load the SoundFont " + midi.SoundFont);
    }

    SetNetAgent(kStreamAgent);
    SetConfig(Config::NetTimeoutMs, 30000);
    SetConfig(Config::NetBufferMs, 10000);
    SetConfig(Config::NetPrebufPercent, 50);
}

std::string Join(const std::vector<std::string>& v) {
    // An empty list yields "(none)", untranslated like the rest of PluginReport.
    if (v.empty()) return "(none)";
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
}

// The first n code points of a UTF-8 text.
std::string Utf8Prefix(const std::string& s, size_t n) {
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Only the lead byte decides the step: 1 byte below 0x80, 2 below 0xE0, 3 below 0xF0, else
        // 4; the min below keeps the cut inside the string.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return s.substr(0, std::min(i, s.size()));
}

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx). Example: "hé" counts 'h' and
    // 0xC3 but not 0xA9, giving 2.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void FinishOpen() {
    PlaybackSession& s = Session();
    s.mediaKind = MediaKind::Audio;
    s.videoLoaded = false;
    // A video host left visible from an earlier video is hidden; loading is cleared before the
    // title and status bar are refreshed for the new track.
    if (UiServices* ui = GetUiServices(); ui && ui->videoHostVisible()) ui->hideVideoHost();
    s.loading = false;
    RefreshWindowTitle();
    RefreshStatusBar();
}

void ShowOpenError(const std::string& location, const std::string& reason) {
    // The box appears only for a playlist of zero or one entries.
    if (ThePlaylist().size() >= 2) return;  // the caller goes on to the next entry
    ShowMessageBox(Translate("Cannot play file:") + "\n" + FileNameOf(location) + "\n\n" + Translate(reason),
                   BoxIcon::Error);
}

// The new decoding stream becomes the session's, with what it reports at open.
void AdoptSource(Handle src) {
    PlaybackSession& s = Session();
    s.sourceStream = src;
    s.tagStream = src;
    ChannelInfo info;
    ChannelGetInfo(src, &info);
    s.sampleRate = static_cast<float>(info.freq);
    float br = 0;
    // A missing bitrate attribute leaves 0.
    s.bitrate = ChannelGetAttribute(src, kAttribBitrate, &br) ? static_cast<int>(br) : 0;
}

}  // namespace

void ReleaseAudio() {
    PlaybackSession& s = Session();
    if (s.playStream) {
        // Syncs are removed before their streams are freed; afterwards the session holds no
        // stream.
        if (s.endSync) ChannelRemoveSync(s.playStream, s.endSync);
        RemoveEffectChain();
        ChannelStop(s.playStream);
        StreamFree(s.playStream);
    }
    if (s.sourceStream) {
        if (s.metaSync) ChannelRemoveSync(s.sourceStream, s.metaSync);
        StreamFree(s.sourceStream);
    }
    // The SoundTouch stream took the decoding stream (and its sync) with it.
    s.playStream = s.sourceStream = s.tagStream = 0;
    s.endSync = s.metaSync = 0;
}

void StopVideo() {
    PlaybackSession& s = Session();
    // Only a session holding video is touched; afterwards mediaKind is None until FinishOpen sets
    // Audio.
    if (s.mediaKind != MediaKind::Video) return;
    VideoStop();
    if (UiServices* ui = GetUiServices()) ui->hideVideoHost();
    s.videoLoaded = false;
    s.mediaKind = MediaKind::None;
}

bool StartAudioEngine() {
    // An empty or unknown stored name gives -1; a failed start shows the box, and only a dummy
    // output is logged.
    gDeviceIndex = FindDeviceByName(Settings().playback.DeviceName);
    if (!ConfigureAndInit(gDeviceIndex)) {
        ShowMessageBox(Translate("Failed to initialize audio output."), BoxIcon::Error);
        return false;
    }
    if (UsingDummyDriver()) WriteLog("AUDIO", "Playing through the silent dummy output: no sound device was found");
    LoadComponentsAndFonts();
    return true;
}

bool StartAudioEngineWithoutOutput() {
    // Device 0 gets no fallback, so failure returns false with no box.
    gDeviceIndex = 0;
    if (!ConfigureAndInit(0)) return false;
    LoadComponentsAndFonts();
    return true;
}

void FreeAudioEngine() {
    PlaybackSession& s = Session();
    // The tempo processor goes first; the handles and syncs are then cleared and the engine freed
    // last.
    DestroyTempoProcessor();  // frees the played stream (and its source) with it
    if (s.playStream) StreamFree(s.playStream);
    if (s.sourceStream) StreamFree(s.sourceStream);
    s.playStream = s.sourceStream = s.tagStream = 0;
    s.endSync = s.metaSync = 0;
    s.bitrate = 0;
    Free();
}

void FreeOutputOnly() { Free(); }

bool InitOutputOnly(int device) { return Init(device, 44100); }

// Untranslated text: "Loaded: " and "\nFailed: " around the comma lists.
std::string PluginReport() { return "Loaded: " + Join(gLoaded) + "\nFailed: " + Join(gFailed); }

int CurrentDeviceIndex() { return gDeviceIndex; }
void SetCurrentDeviceIndex(int index) { gDeviceIndex = index; }

int FindDeviceByName(const std::string& name) {
    if (name.empty()) return -1;
    DeviceInfo info;
    // Numbering starts at 1; disabled devices never match and the lowest matching index wins.
    for (int i = 1; GetDeviceInfo(i, &info); ++i)
        if (info.enabled && info.name == name) return i;
    return -1;
}

std::string FileErrorText(int code) {
    switch (code) {
        case kErrMem: return "Out of memory.";
        case kErrFileOpen: return "Could not open the file.";
        case kErrFormat: return "Unsupported sample format.";
        case kErrNo3D: return "3D sound is not available.";
        case kErrFileForm: return "Unsupported file format.";
        case kErrCodec: return "Required codec is not available.";
        default: return "Unknown error.";
    }
}

std::string UrlErrorText(int code) {
    switch (code) {
        case kErrFileOpen: return "Could not connect to URL.";
        case kErrFormat: return "Unsupported sample format.";
        case kErrSsl: return "SSL/HTTPS not supported.";
        case kErrNoNet: return "No internet connection.";
        case kErrTimeout: return "Connection timed out.";
        case kErrFileForm: return "Unsupported stream format.";
        case kErrCodec: return "Required codec is not available.";
        default: return "Could not open stream.";
    }
}

bool HasVideoExtension(const std::string& location) {
    // OpenMedia checks this only after IsVideoFile said no, to tell a video file that the missing
    // video engine cannot play from an unsupported one.
    static const char* const kExt[] = {".mkv", ".avi", ".mov",  ".webm", ".flv", ".ts",  ".m2ts", ".vob",
                                       ".ogv", ".3gp", ".mpg",  ".mpeg", ".m4v", ".divx", ".rmvb"};
    const std::string e = LowerExtension(location);
    return std::any_of(std::begin(kExt), std::end(kExt), [&](const char* x) { return e == x; });
}

bool HasMidiExtension(const std::string& location) {
    const std::string e = LowerExtension(location);
    return e == ".mid" || e == ".midi" || e == ".kar" || e == ".rmi";
}

bool OpenMedia(const std::string& location) {
    // Order: URLs, then files the video engine takes, then video files without an engine (message
    // only), then audio.
    if (IsUrl(location)) return OpenUrlStream(location, false);
    if (IsVideoFile(location)) return OpenVideoFile(location);
    if (HasVideoExtension(location) && !IsVideoEngineAvailable()) {
        ShowMessageBox(Translate("Cannot play video file:") + "\n" + FileNameOf(location) + "\n\n" +
                           Translate("Tavrolune needs libmpv to play video files.") + "\n\n" +
                           Translate("Download libmpv (libmpv.so.2) from:") + "\n" + kVideoLibraryPage + "\n\n" +
                           Translate("Then place libmpv.so.2 in the lib folder of Tavrolune."),
                       BoxIcon::Information);
        return false;
    }
    // Stopping video before the audio release leaves no two media loaded at once.
    StopVideo();

    PlaybackSession& s = Session();
    const auto& set = Settings();
    // loading is set before ReleaseAudio and cleared on every exit, through FinishOpen on success.
    s.loading = true;
    s.isLive = false;
    ReleaseAudio();

    Handle src = 0;
    if (HasMidiExtension(location) && set.midi.SincInterp) {
        src = MidiStreamCreateFile(location, kUnicode | kMidiSincInter | kStreamDecode | kSampleFloat);
        if (src && gSoundFont) MidiStreamSetFont(src, gSoundFont);
    } else {
        src = StreamCreateFile(location, kUnicode | kStreamDecode | kSampleFloat);
    }
    if (!src) {
        const int code = ErrorGetCode();
        s.loading = false;
        ShowOpenError(location, FileErrorText(code));
        return false;
    }
    AdoptSource(src);

    Handle out = 0;
    // Two attempts: the configured algorithm, then type 0; a type-0 failure stops at once. Files
    // set tempo unconditionally, since isLive is false here.
    for (int attempt = 0; attempt < 2 && !out; ++attempt) {
        SetTempoEngineType(attempt == 0 ? set.advanced.TempoAlgorithm : 0);
        DestroyTempoProcessor();
        TempoProcessor* tp = GetTempoProcessor();
        tp->setTempo(set.playback.Tempo);
        tp->setPitch(set.playback.Pitch);
        out = tp->open(s.sourceStream, s.sampleRate);
        if (!out && tp->getType() == 0) break;
    }
    if (!out) {
        StreamFree(s.sourceStream);
        s.sourceStream = 0;
        s.tagStream = 0;
        s.loading = false;
        ShowOpenError(location, "Failed to create tempo stream.");
        return false;
    }
    s.playStream = out;
    // Type 0 took ownership of the decoding stream, so the session must not free it again.
    if (GetTempoProcessor()->getType() == 0) s.sourceStream = 0;  // the tempo stream owns it now
    // Example: rate 1.5 on a 48000 Hz source sets 72000.
    if (set.playback.Rate != 1.0f) ChannelSetAttribute(s.playStream, kAttribFreq, set.playback.Rate * s.sampleRate);
    BuildEffectChain();
    s.endSync = ChannelSetSync(s.playStream, kSyncEnd, 0, EndCallback, nullptr);
    // Applied before playback starts, so nothing of the beginning is heard.
    const double resume = LoadResumePosition(location);
    if (resume > 0) GetTempoProcessor()->seek(resume);
    ChannelPlay(s.playStream, false);
    s.chapters.clear();
    if (s.tagStream) s.chapters = ReadChapters(s.tagStream);
    FinishOpen();
    return true;
}

bool OpenUrlStream(const std::string& address, bool quiet) {
    // FFmpeg and libmpv know their protocols in lower case only.
    const std::string url = WithLowerScheme(address);
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        ShowMessageBox(Translate("Only http:// and https:// URLs are supported."), BoxIcon::Warning);
        return false;
    }
    // A video address goes to the video engine before any audio state is touched.
    if (IsVideoAddress(url)) return OpenVideoUrl(url);
    StopVideo();

    PlaybackSession& s = Session();
    const auto& set = Settings();
    s.loading = true;
    ReleaseAudio();

    // One decoder handles every kind of stream here, so one attempt says it
    // all (repeating it would multiply the wait on a dead server).
    const Handle src = StreamCreateUrl(url, kStreamStatus | kStreamDecode | kSampleFloat);
    if (!src) {
        // Read at once, before another engine call can replace the error.
        const int code = ErrorGetCode();
        s.loading = false;
        if (!quiet) {
            const std::string shown = Utf8Length(url) > 100 ? Utf8Prefix(url, 100) + "..." : url;
            ShowMessageBox(Translate("Cannot play URL:") + "\n" + shown + "\n\n" + Translate("Error: ") +
                               Translate(UrlErrorText(code)) + " (" + Translate("code ") + std::to_string(code) + ")",
                           BoxIcon::Error);
        }
        return false;
    }
    AdoptSource(src);
    // On the decoding stream, where stream titles arrive; ReleaseAudio removes it there.
    s.metaSync = ChannelSetSync(src, kSyncMeta, 0, MetaCallback, nullptr);

    SetTempoEngineType(0);  // streams always use SoundTouch
    const int64_t len = ChannelGetLength(src);
    // A length of 0 or -1 marks a live stream: tempo and rate stay unchanged.
    s.isLive = len == 0 || len == -1;
    DestroyTempoProcessor();
    TempoProcessor* tp = GetTempoProcessor();
    // A failure here frees the decoding stream and clears its sync, leaving no stream loaded.
    if (!tp) {
        StreamFree(s.sourceStream);
        s.sourceStream = s.tagStream = s.metaSync = 0;
        s.loading = false;
        if (!quiet) ShowMessageBox(Translate("Failed to create tempo processor."), BoxIcon::Error);
        return false;
    }
    if (!s.isLive) tp->setTempo(set.playback.Tempo);
    tp->setPitch(set.playback.Pitch);
    const Handle out = tp->open(s.sourceStream, s.sampleRate);
    if (!out) {
        StreamFree(s.sourceStream);
        s.sourceStream = s.tagStream = s.metaSync = 0;
        s.loading = false;
        if (!quiet) ShowMessageBox(Translate("Failed to create tempo stream for URL."), BoxIcon::Error);
        return false;
    }
    s.playStream = out;
    // Type 0 now owns the decoding stream.
    if (tp->getType() == 0) s.sourceStream = 0;
    if (set.playback.Rate != 1.0f && !s.isLive)
        ChannelSetAttribute(s.playStream, kAttribFreq, set.playback.Rate * s.sampleRate);
    ChannelSetAttribute(s.playStream, kAttribBuffer, 1.0f);
    BuildEffectChain();
    // The end sync is on the played stream, so the end is signalled when processed output runs
    // out.
    s.endSync = ChannelSetSync(s.playStream, kSyncEnd, 0, EndCallback, nullptr);
    ChannelPlay(s.playStream, false);
    s.chapters.clear();
    FinishOpen();
    return true;
}

bool NextEntryPlays(intptr_t lParam) {
    // lParam 0 is a plain command and always plays; end of track plays next only with AutoAdvance
    // or any repeat mode; other values never.
    if (lParam != kEndOfTrackLParam) return lParam == 0;
    const auto& p = Settings().playback;
    return p.AutoAdvance || p.RepeatMode != 0;
}

double CurrentPosition() {
    // Video reports its own position; audio reads the tempo processor, and without a stream or an
    // active processor the result is 0.
    if (Session().mediaKind == MediaKind::Video) return VideoPosition();
    TempoProcessor* tp = CurrentTempoProcessor();
    if (Session().playStream && tp && tp->isActive()) return tp->getPosition();
    return 0.0;
}

}  // namespace tav
