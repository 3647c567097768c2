/*
 * Runs one recording of the engine's output at a time. start() picks the folder and a file name no
 * existing file has, opens an encoder for the Format setting with WAV as the fallback, and sets
 * the recorder's ring as the engine's output tap. stop(), failed() and the destructor each clear
 * that tap before the recorder finishes. A failure seen on the recorder's thread returns through
 * CallOnUi with the generation the recorder started under, and reaches this object only through a
 * weak pointer to self_. A report from an earlier recording, or one arriving after destruction, is
 * therefore dropped.
 */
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
#include "platform/Utf8.h"
#include "playback/Player.h"
#include "playback/PlaybackSession.h"
#include "playback/Recorder.h"
#include "playback/engine/Engine.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"

namespace tav {

namespace {

// Applied in this order; each replaces every occurrence.
const std::pair<const char*, const char*> kPlaceholders[] = {
    {"{année}", "%Y"}, {"{annee}", "%Y"}, {"{mois}", "%m"}, {"{jour}", "%d"},   {"{heure}", "%H"},
    {"{minute}", "%M"}, {"{seconde}", "%S"}, {"{year}", "%Y"}, {"{month}", "%m"}, {"{day}", "%d"},
    {"{hour}", "%H"},   {"{min}", "%M"},     {"{second}", "%S"}, {"{sec}", "%S"},
};

// Counted in UTF-8 characters, not bytes, by ExpandRecordingTemplate.
constexpr size_t kMaxNameChars = 255;

// Indexed by format(), which clamps the Format setting to 0 ... 3, so every index is in range;
// index 0 is the WAV fallback.
const char* const kExtensions[] = {".wav", ".mp3", ".ogg", ".flac"};
// Indexed by the same format; entry 0 stays empty because start() shows a fallback warning only
// for a format other than 0.
const char* const kFallbackTexts[] = {
    "", "MP3 encoding failed.\nFalling back to WAV format.", "OGG encoding failed.\nFalling back to WAV format.",
    "FLAC encoding failed.\nFalling back to WAV format."};

// "name.ext", else "name (2).ext", "name (3).ext" ...: a recording never
// replaces a file, also not one made within the same second.
std::string UnusedPath(const std::string& folder, const std::string& name) {
    if (!PathExists(folder + name)) return folder + name;
    const size_t dot = name.rfind('.');
    // Only the last dot starts the extension, so "a.b.wav" becomes "a.b (2).wav"; a name without a
    // dot gets the number at its end.
    const std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot);
    for (int i = 2; i < 10000; ++i) {
        const std::string candidate = folder + stem + " (" + std::to_string(i) + ")" + ext;
        if (!PathExists(candidate)) return candidate;
    }
    return folder + name;
}

// ENOSPC and EDQUOT both mean no room is left; callers translate the returned English text.
const char* FailureText(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "Recording stopped: disk full";
        case EFBIG: return "Recording stopped: file too large";
        default: return "Recording stopped: write error";
    }
}

}  // namespace

Recording::Recording(Player& player) : player_(player), self_(std::make_shared<Recording*>(this)) {}

// self_ is cleared first, so a failure report already queued for the UI thread finds no object;
// the tap is cleared before finish(), in the same order as stop().
Recording::~Recording() {
    *self_ = nullptr;
    if (!recorder_) return;
    engine::SetOutputTap(nullptr);
    recorder_->finish();
}

int Recording::format() const {
    const int f = player_.settings().recording.Format;
    // Example: a Format of 7 gives 3, a Format of -1 gives 0.
    return f < 0 ? 0 : f > 3 ? 3 : f;
}

std::string Recording::fileNameFor(int format) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this local struct instead of a shared static one.
    localtime_r(&now, &local);
    return ExpandRecordingTemplate(player_.settings().recording.Template, local) + kExtensions[format];
}

// The recorder's thread found that it cannot write: on the UI thread the
// recording ends with what was written, and the user hears why.
void Recording::failed(unsigned generation, int error) {
    // The generation check drops reports from a recorder that was already stopped and replaced by
    // a newer one.
    if (!recorder_ || generation_ != generation) return;
    engine::SetOutputTap(nullptr);
    recorder_->finish();
    recorder_.reset();
    Speak(Translate(FailureText(error)));
    player_.notifyStateChanged();
}

std::unique_ptr<Recorder> Recording::startRecorder(int format, const std::string& path, int* error) {
    auto encoder = OpenRecordEncoder(static_cast<RecordFormat>(format), path, player_.settings().recording.Bitrate,
                                     engine::GetOutputRate(), error);
    if (!encoder) return nullptr;
    // This is the number start() gives generation_ once the recorder is kept. Both tries in
    // start() capture the same number, since generation_ grows only after a success.
    const unsigned generation = generation_ + 1;
    std::weak_ptr<Recording*> self = self_;
    return std::make_unique<Recorder>(std::move(encoder), path, [generation, self](int failure) {
        CallOnUi([generation, failure, self] {
            // Runs later on the UI thread; the lock fails, or *alive is null, once the Recording
            // is gone.
            if (const auto alive = self.lock(); alive && *alive) (*alive)->failed(generation, failure);
        });
    });
}

void Recording::start() {
    const PlaybackSession& s = player_.session();
    if (!s.playStream || player_.mediaKind() != MediaKind::Audio) {
        Speak(Translate("Nothing to record"));
        return;
    }
    const std::string into = folder();
    MakeFolders(into);
    engine::ChannelInfo info;
    if (!engine::ChannelGetInfo(s.playStream, &info)) {
        Speak(Translate("Cannot get stream info"));
        return;
    }
    const int chosen = format();
    int error = 0;
    std::unique_ptr<Recorder> recorder;
    if (chosen != 0) {
        // A failed encoder warns and falls through to a WAV try; error keeps the code of the last
        // failed try for the message below.
        recorder = startRecorder(chosen, UnusedPath(into, fileNameFor(chosen)), &error);
        if (!recorder) ShowMessageBox(Translate(kFallbackTexts[chosen]), BoxIcon::Warning);
    }
    if (!recorder) recorder = startRecorder(0, UnusedPath(into, fileNameFor(0)), &error);
    if (!recorder) {
        char text[256];
        std::snprintf(text, sizeof text, Translate("Failed to start recording (error %d)").c_str(), error);
        ShowMessageBox(text, BoxIcon::Error);
        return;
    }
    // Incremented here so generation_ equals the number startRecorder captured for this recorder.
    ++generation_;
    recorder_ = std::move(recorder);
    // The tap is set only once recorder_ owns the recorder, and every path that resets recorder_
    // clears the tap first.
    engine::SetOutputTap(&recorder_->ring());
    Speak(Translate("Recording started"));
    player_.notifyStateChanged();
}

void Recording::toggle() {
    if (active()) stop();
    else start();
}

void Recording::stop() {
    if (!recorder_) return;
    engine::SetOutputTap(nullptr);
    // finish() tells whether the file was written; if not, failure() gives the errno code that
    // picks the spoken reason.
    const bool written = recorder_->finish();
    const int failure = recorder_->failure();
    recorder_.reset();
    Speak(Translate(written ? "Recording stopped" : FailureText(failure)));
    player_.notifyStateChanged();
}

std::string ExpandRecordingTemplate(const std::string& pattern, const std::tm& local) {
    std::string text = pattern;
    for (const auto& [placeholder, code] : kPlaceholders) {
        const std::string from = placeholder, to = code;
        // The search resumes after the inserted code, so replacement text is never scanned again.
        // Example: "{hour}h{min}" becomes "%Hh%M", then "09h05" at 9:05.
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    if (text.empty()) return {};
    std::string out(4096, '\0');
    // strftime returns 0 when the result does not fit in 4096 bytes, which leaves an empty name.
    const size_t n = std::strftime(out.data(), out.size(), text.c_str(), &local);
    out.resize(n);
    if (Utf8Length(out) > kMaxNameChars) return {};
    // Runs after formatting, so a "/" from the template text and one from a strftime expansion
    // both become "-".
    for (char& c : out)
        if (c == '/') c = '-';
    return out;
}

std::string Recording::fileName(const std::tm& local) const {
    return ExpandRecordingTemplate(player_.settings().recording.Template, local) + kExtensions[format()];
}

std::string Recording::fileName() const { return fileNameFor(format()); }

std::string Recording::folder() const {
    std::string folder = player_.settings().recording.Path;
    if (folder.rfind("~/", 0) == 0)
        if (const char* home = std::getenv("HOME"); home && *home) folder = home + folder.substr(1);
    if (folder.empty()) folder = UserMusicFolder();
    if (folder.empty()) {
        char cwd[4096];
        folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    // The folder is never empty here, so back() is defined.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::string Recording::currentPath() const { return recorder_ ? recorder_->path() : std::string(); }

}  // namespace tav
