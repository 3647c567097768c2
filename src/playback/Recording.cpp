#include "playback/Recording.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "playback/Player.h"
#include "playback/PlaybackSession.h"
#include "playback/Recorder.h"
#include "playback/engine/Engine.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace tav {

namespace {

struct RecordingState {
    std::unique_ptr<Recorder> recorder;  // non-null exactly while recording
    unsigned generation = 0;             // tells a late failure report from the current recording
};

RecordingState& State() {
    static RecordingState state;
    return state;
}

// Applied in this order; each replaces every occurrence.
const std::pair<const char*, const char*> kPlaceholders[] = {
    {"{année}", "%Y"}, {"{annee}", "%Y"}, {"{mois}", "%m"}, {"{jour}", "%d"},   {"{heure}", "%H"},
    {"{minute}", "%M"}, {"{seconde}", "%S"}, {"{year}", "%Y"}, {"{month}", "%m"}, {"{day}", "%d"},
    {"{hour}", "%H"},   {"{min}", "%M"},     {"{second}", "%S"}, {"{sec}", "%S"},
};

constexpr size_t kMaxNameChars = 255;

const char* const kExtensions[] = {".wav", ".mp3", ".ogg", ".flac"};
const char* const kFallbackTexts[] = {
    "", "MP3 encoding failed.\nFalling back to WAV format.", "OGG encoding failed.\nFalling back to WAV format.",
    "FLAC encoding failed.\nFalling back to WAV format."};

int FormatSetting() {
    const int f = Settings().recording.Format;
    return f < 0 ? 0 : f > 3 ? 3 : f;
}

size_t Utf8Length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string FileNameFor(int format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ExpandRecordingTemplate(Settings().recording.Template, local) + kExtensions[format];
}

// "name.ext", else "name (2).ext", "name (3).ext" ...: a recording never
// replaces a file, also not one made within the same second.
std::string UnusedPath(const std::string& folder, const std::string& name) {
    if (!PathExists(folder + name)) return folder + name;
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int i = 2; i < 10000; ++i) {
        const std::string candidate = folder + stem + " (" + std::to_string(i) + ")" + ext;
        if (!PathExists(candidate)) return candidate;
    }
    return folder + name;
}

const char* FailureText(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "Recording stopped: disk full";
        case EFBIG: return "Recording stopped: file too large";
        default: return "Recording stopped: write error";
    }
}

// The recorder's thread found that it cannot write: on the UI thread the
// recording ends with what was written, and the user hears why.
void OnRecordingFailed(unsigned generation, int error) {
    RecordingState& st = State();
    if (!st.recorder || st.generation != generation) return;
    engine::SetOutputTap(nullptr);
    st.recorder->finish();
    st.recorder.reset();
    Speak(Translate(FailureText(error)));
    ThePlayer().notifyStateChanged();
}

std::unique_ptr<Recorder> StartRecorder(RecordFormat format, const std::string& path, int* error) {
    auto encoder = OpenRecordEncoder(format, path, Settings().recording.Bitrate, engine::GetOutputRate(), error);
    if (!encoder) return nullptr;
    const unsigned generation = State().generation + 1;
    return std::make_unique<Recorder>(std::move(encoder), path, [generation](int failure) {
        CallOnUi([generation, failure] { OnRecordingFailed(generation, failure); });
    });
}

void StartRecording() {
    const PlaybackSession& s = ThePlayer().session();
    if (!s.playStream || ThePlayer().mediaKind() != MediaKind::Audio) {
        Speak(Translate("Nothing to record"));
        return;
    }
    const std::string folder = RecordingFolder();
    MakeFolders(folder);
    engine::ChannelInfo info;
    if (!engine::ChannelGetInfo(s.playStream, &info)) {
        Speak(Translate("Cannot get stream info"));
        return;
    }
    const int format = FormatSetting();
    int error = 0;
    std::unique_ptr<Recorder> recorder;
    if (format != 0) {
        recorder = StartRecorder(static_cast<RecordFormat>(format), UnusedPath(folder, FileNameFor(format)), &error);
        if (!recorder) ShowMessageBox(Translate(kFallbackTexts[format]), BoxIcon::Warning);
    }
    if (!recorder) recorder = StartRecorder(RecordFormat::Wav, UnusedPath(folder, FileNameFor(0)), &error);
    if (!recorder) {
        char text[256];
        std::snprintf(text, sizeof text, Translate("Failed to start recording (error %d)").c_str(), error);
        ShowMessageBox(text, BoxIcon::Error);
        return;
    }
    RecordingState& st = State();
    ++st.generation;
    st.recorder = std::move(recorder);
    engine::SetOutputTap(&st.recorder->ring());
    Speak(Translate("Recording started"));
    ThePlayer().notifyStateChanged();
}

}  // namespace

bool IsRecording() { return State().recorder != nullptr; }

void ToggleRecording() {
    if (IsRecording()) StopRecording();
    else StartRecording();
}

void StopRecording() {
    RecordingState& st = State();
    if (!st.recorder) return;
    engine::SetOutputTap(nullptr);
    const bool written = st.recorder->finish();
    const int failure = st.recorder->failure();
    st.recorder.reset();
    Speak(Translate(written ? "Recording stopped" : FailureText(failure)));
    ThePlayer().notifyStateChanged();
}

std::string ExpandRecordingTemplate(const std::string& pattern, const std::tm& local) {
    std::string text = pattern;
    for (const auto& [placeholder, code] : kPlaceholders) {
        const std::string from = placeholder, to = code;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    if (text.empty()) return {};
    std::string out(4096, '\0');
    const size_t n = std::strftime(out.data(), out.size(), text.c_str(), &local);
    out.resize(n);
    if (Utf8Length(out) > kMaxNameChars) return {};
    for (char& c : out)
        if (c == '/') c = '-';
    return out;
}

std::string RecordingFileName(const std::tm& local) {
    return ExpandRecordingTemplate(Settings().recording.Template, local) + kExtensions[FormatSetting()];
}

std::string RecordingFileName() { return FileNameFor(FormatSetting()); }

std::string RecordingFolder() {
    std::string folder = Settings().recording.Path;
    if (folder.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME"); home && *home) folder = home + folder.substr(1);
    if (folder.empty()) folder = UserMusicFolder();
    if (folder.empty()) {
        char cwd[4096];
        folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string CurrentRecordingPath() { return State().recorder ? State().recorder->path() : std::string(); }

}  // namespace tav
