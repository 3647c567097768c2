/*
 * Implements the audio backend over the engine. start configures the engine, opens an output
 * device and loads the decoder components and the SoundFont. open sends a location to openFile or
 * openUrl; both release what was loaded, create a decoding stream and pass it to buildPipeline,
 * which adds the tempo processor, playback rate, effect chain and end sync. A local file is read
 * through a sequence so that prepareNext can join the following file to it, and segmentStart_,
 * pendingJoin and takeJoin then keep position and length relative to the track being heard.
 * Settings, session and effects are shared by reference, and engine callbacks only post messages
 * to the UI thread.
 */
#include "playback/AudioBackend.h"

#include <algorithm>
#include <cmath>

#include "effects/Effects.h"
#include "i18n/Translate.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/Utf8.h"
#include "platform/Ui.h"
#include "playback/Chapters.h"
#include "playback/ResumePositions.h"
#include "playback/Tags.h"
#include "playback/tempo/TempoProcessor.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/PlayerState.h"
#include "playback/PlayerMessages.h"

namespace tav {

using namespace engine;

namespace {

// User agent the engine sends when it opens network streams; loadComponentsAndFonts sets it with
// the network timeouts.
constexpr const char* kStreamAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

// On an engine thread: the UI thread, which owns the playlist and the
// settings, decides what the end means.
void EndCallback(Handle, Handle, uint32_t, void*) {
    Post(msg::EndOfTrack{MediaKind::Audio});
}

// Set on the decoding stream of a URL; the posted message carries no data, so its receiver has to
// read the new title itself.
void MetaCallback(Handle, Handle, uint32_t, void*) { Post(msg::StreamTitle{}); }

// Comma-separated list for pluginReport; an empty list gives the translated "(none)" instead of an
// empty string. Example: {"a", "b"} gives "a, b".
std::string Join(const std::vector<std::string>& v) {
    if (v.empty()) return Translate("(none)");
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
    return s;
}

// The first n code points of a UTF-8 text.
std::string Utf8Prefix(const std::string& s, size_t n) {
    // i counts bytes and count counts code points; only the lead byte decides how far to step.
    // Example: "héllo" with n = 2 steps 1 byte for 'h' and 2 for the lead byte 0xC3, so i = 3, the
    // bytes of "hé".
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    // A lead byte near the end can push i past the size; the min keeps substr inside the string.
    return s.substr(0, std::min(i, s.size()));
}

// reason arrives untranslated, from FileErrorText or a fixed message, and is translated here; the
// box names the file by FileNameOf, not by the whole location.
void ShowOpenError(const std::string& location, const std::string& reason, const OpenOptions& options) {
    if (options.quiet || options.moreToTry) return;  // the caller goes on to the next entry
    ShowMessageBox(Translate("Cannot play file:") + "\n" + FileNameOf(location) + "\n\n" + Translate(reason),
                   BoxIcon::Error);
}

}  // namespace

// Only references are kept, so settings, state, session and effects must outlive the backend.
AudioBackend::AudioBackend(AppSettings& settings, const PlayerState& state, PlaybackSession& session,
                           Effects& effects)
    : settings_(settings), state_(state), session_(session), effects_(effects) {}

// Defaulted here, where TempoProcessor.h is included, so the unique_ptr destroys a complete type;
// the header only declares the class.
AudioBackend::~AudioBackend() = default;

// ---- Engine ---------------------------------------------------------------------------------

bool AudioBackend::configureAndInit(int device) {
    const auto& adv = settings_.advanced;
    SetConfig(Config::BufferMs, adv.BufferSize);
    SetConfig(Config::UpdatePeriodMs, adv.UpdatePeriod);
    // The volume attribute carries an amplitude (the squared volume, as the
    // volume callback applies it), so the legacy way sounds the same: linear.
    SetConfig(Config::VolumeCurveLog, 0);
    // Fallback order: the requested device first; when that fails and the request was neither the
    // default (-1) nor device 0, the default is tried. On success the stored device name is
    // cleared, so the next start asks for the default instead of the missing device.
    if (Init(device, 44100)) return true;
    if (device == -1 || device == 0) return false;
    if (!Init(-1, 44100)) return false;
    deviceIndex_ = -1;
    settings_.playback.DeviceName.clear();
    return true;
}

void AudioBackend::loadComponentsAndFonts() {
    // The lists are rebuilt from scratch, so calling this again replaces rather than appends.
    loadedComponents_.clear();
    failedComponents_.clear();
    for (const auto& c : DecoderComponents()) (c.loaded ? loadedComponents_ : failedComponents_).push_back(c.name);

    // The previous font is freed before a new load; a load that fails leaves soundFont_ at 0, and
    // MIDI files then open without a font set on them.
    if (soundFont_) MidiFontFree(soundFont_);
    soundFont_ = 0;
    const auto& midi = settings_.midi;
    SetConfig(Config::MidiVoices, midi.MaxVoices);
    if (!midi.SoundFont.empty()) {
        soundFont_ = MidiFontInit(midi.SoundFont);
        if (soundFont_)
            MidiSetDefaultFont(soundFont_);
        else
            WriteLog("AUDIO", "Could not load the SoundFont " + midi.SoundFont);
    }

    // Network settings for URL streams: timeout and buffer in milliseconds, prebuffering as a
    // percentage.
    SetNetAgent(kStreamAgent);
    SetConfig(Config::NetTimeoutMs, 30000);
    SetConfig(Config::NetBufferMs, 10000);
    SetConfig(Config::NetPrebufPercent, 50);
}

bool AudioBackend::start() {
    // An empty or unknown stored name gives -1, the default device.
    deviceIndex_ = findDeviceByName(settings_.playback.DeviceName);
    if (!configureAndInit(deviceIndex_)) {
        ShowMessageBox(Translate("Failed to initialize audio output."), BoxIcon::Error);
        return false;
    }
    // Init succeeded, but on the dummy output; playback goes on silently and only the log says so.
    if (UsingDummyDriver()) WriteLog("AUDIO", "Playing through the silent dummy output: no sound device was found");
    loadComponentsAndFonts();
    return true;
}

bool AudioBackend::startWithoutOutput() {
    // Device 0 gets no fallback in configureAndInit, so a failure returns false, and no message
    // box is shown.
    deviceIndex_ = 0;
    if (!configureAndInit(0)) return false;
    loadComponentsAndFonts();
    return true;
}

void AudioBackend::shutdown() {
    // Level tracking stops and lets go of its channels first, while they still exist; Free() comes
    // last, once every handle has been dealt with.
    levels_.stop();
    levels_.detachAll();
    destroyTempo();  // frees the played stream (and its source) with it
    if (session_.playStream) StreamFree(session_.playStream);
    if (session_.sourceStream) StreamFree(session_.sourceStream);
    // Every handle and the gapless state go back to empty, so loaded() is false after shutdown.
    session_.playStream = session_.sourceStream = session_.tagStream = 0;
    sequence_ = 0;
    next_ = {};
    segmentStart_ = 0.0;
    session_.endSync = session_.metaSync = 0;
    session_.bitrate = 0;
    Free();
}

void AudioBackend::freeOutputOnly() { Free(); }

// Reopens only the output, with the same rate argument configureAndInit uses; components and
// SoundFont stay as start left them.
bool AudioBackend::initOutputOnly(int device) { return Init(device, 44100); }

std::string AudioBackend::pluginReport() const {
    // The components' names stay as they are; the words around them are translated.
    return Translate("Loaded: ") + Join(loadedComponents_) + "\n" + Translate("Failed: ") + Join(failedComponents_);
}

int AudioBackend::findDeviceByName(const std::string& name) {
    if (name.empty()) return -1;
    DeviceInfo info;
    // Engine device numbers start at 1 here, and the loop ends at the first index GetDeviceInfo
    // rejects. Disabled devices never match; of two enabled devices with the same name, the lower
    // index wins.
    for (int i = 1; GetDeviceInfo(i, &info); ++i)
        if (info.enabled && info.name == name) return i;
    return -1;
}

// ---- Tempo processor ------------------------------------------------------------------------

TempoProcessor* AudioBackend::tempo() {
    // Built lazily from tempoType_; setTempoEngineType followed by destroyTempo decides what the
    // next call creates.
    if (!tempo_) tempo_ = CreateTempoProcessor(tempoType_, settings_);
    return tempo_.get();
}

void AudioBackend::destroyTempo() {
    if (!tempo_) return;
    // close() runs before the object is destroyed; without a processor nothing happens.
    tempo_->close();
    tempo_.reset();
}

// Example: 5 and -1 both store 0, the type buildPipeline falls back to.
void AudioBackend::setTempoEngineType(int type) { tempoType_ = (type >= 0 && type <= 2) ? type : 0; }

// ---- Opening --------------------------------------------------------------------------------

bool AudioBackend::claims(const std::string&) const { return true; }

void AudioBackend::adoptSource(Handle src) {
    // The decoding stream is both source and tag channel until openFile hands tags to the file
    // under a sequence; its frequency becomes sampleRate for the rate setting, and a missing
    // bitrate attribute gives 0.
    session_.sourceStream = src;
    session_.tagStream = src;
    ChannelInfo info;
    ChannelGetInfo(src, &info);
    session_.sampleRate = static_cast<float>(info.freq);
    float br = 0;
    session_.bitrate = ChannelGetAttribute(src, kAttribBitrate, &br) ? static_cast<int>(br) : 0;
}

void AudioBackend::finishOpen() { session_.loading = false; }

// Syncs are removed before their streams are freed, and the effect chain before the played stream
// stops. next_.channel is not freed here because the sequence owns it.
void AudioBackend::release() {
    PlaybackSession& s = session_;
    levels_.detachAll();
    if (s.playStream) {
        if (s.endSync) ChannelRemoveSync(s.playStream, s.endSync);
        effects_.removeChain();
        ChannelStop(s.playStream);
        StreamFree(s.playStream);
    }
    if (s.sourceStream) {
        if (s.metaSync) ChannelRemoveSync(s.sourceStream, s.metaSync);
        StreamFree(s.sourceStream);
    }
    // The SoundTouch stream took the decoding stream (and its sync) with it;
    // a sequence takes the files it reads.
    s.playStream = s.sourceStream = s.tagStream = 0;
    s.endSync = s.metaSync = 0;
    sequence_ = 0;
    next_ = {};
    segmentStart_ = 0.0;
}

bool AudioBackend::open(const std::string& location, const OpenOptions& options) {
    // Whatever IsUrl accepts goes to openUrl; everything else is treated as a local file.
    return IsUrl(location) ? openUrl(location, options) : openFile(location, options);
}

bool AudioBackend::buildPipeline(Handle src, int engineType, bool fallBackToSoundTouch) {
    PlaybackSession& s = session_;
    const PlayerState& pb = state_;
    adoptSource(src);
    Handle out = 0;
    // At most two attempts: engineType, then type 0. The loop stops after a failure when the
    // failing processor already was type 0 or fallback is off. Example: engineType 2 failing with
    // fallBackToSoundTouch true tries type 0 next; with it false, it stops.
    for (int attempt = 0; attempt < 2 && !out; ++attempt) {
        setTempoEngineType(attempt == 0 ? engineType : 0);
        // Destroyed first so that tempo() builds a processor of the type just set instead of
        // returning the old one.
        destroyTempo();
        TempoProcessor* tp = tempo();
        // A live stream keeps its tempo unchanged; pitch is applied in every case.
        if (!s.isLive) tp->setTempo(pb.Tempo);
        tp->setPitch(pb.Pitch);
        out = tp->open(s.sourceStream, s.sampleRate);
        if (!out && (tp->getType() == 0 || !fallBackToSoundTouch)) break;
    }
    // On failure the decoding stream is freed here and the meta sync handle cleared, so the caller
    // has nothing to clean up and loaded() stays false.
    if (!out) {
        StreamFree(s.sourceStream);
        s.sourceStream = s.tagStream = s.metaSync = 0;
        return false;
    }
    s.playStream = out;
    if (tempo_->getType() == 0) s.sourceStream = 0;  // the tempo stream owns it now
    // Rate scales the output frequency: rate 1.5 on a 48000 Hz source sets 72000. Skipped at rate
    // 1 and on live streams.
    if (pb.Rate != 1.0f && !s.isLive) ChannelSetAttribute(s.playStream, kAttribFreq, pb.Rate * s.sampleRate);
    effects_.publishVolume(pb.Volume, s.muted);
    effects_.buildChain(s.playStream);
    // The end sync sits on the played stream, so EndCallback fires when the processed output ends.
    s.endSync = ChannelSetSync(s.playStream, kSyncEnd, 0, EndCallback, nullptr);
    return true;
}

bool AudioBackend::openFile(const std::string& location, const OpenOptions& options) {
    PlaybackSession& s = session_;
    // loading is set before release, so seeks and pause rewinds made during the open are refused.
    s.loading = true;
    s.isLive = false;
    release();

    Handle src = 0;
    // A MIDI file goes through the MIDI stream creator only when sinc interpolation is on;
    // otherwise StreamCreateFile opens it like any file.
    if (HasMidiExtension(location) && settings_.midi.SincInterp) {
        src = MidiStreamCreateFile(location, kUnicode | kMidiSincInter | kStreamDecode | kSampleFloat);
        if (src && soundFont_) MidiStreamSetFont(src, soundFont_);
    } else {
        src = StreamCreateFile(location, kUnicode | kStreamDecode | kSampleFloat);
    }
    if (!src) {
        // The error code is read straight after the failed call, before another engine call can
        // replace it.
        const int code = ErrorGetCode();
        s.loading = false;
        ShowOpenError(location, FileErrorText(code), options);
        return false;
    }
    // Read through a sequence, so that the next file can follow without a gap.
    const Handle file = src;
    // When no sequence can be made, src stays the file: sequence_ remains 0, canJoin is false and
    // the track plays without gapless joins.
    if (const Handle seq = SequenceCreate(src)) src = seq;
    if (!buildPipeline(src, settings_.advanced.TempoAlgorithm, true)) {
        s.loading = false;
        ShowOpenError(location, "Failed to create tempo stream.", options);
        return false;
    }
    // Under a sequence, tags and chapters come from the file itself, not from the sequence that
    // adoptSource made the tag channel.
    if (src != file) {
        sequence_ = src;
        s.tagStream = file;
    }
    levels_.attach(file, location);
    // Runs after sequence_ is set, because its choice of leveller depends on whether a sequence
    // exists.
    applyLevelling();
    // Applied before playback starts, so nothing of the beginning is heard.
    const double resume = LoadResumePosition(settings_, location, tempo_->getLength());
    if (resume > 0) tempo_->seek(resume);
    // A file without loudness tags is measured first, for as long as that
    // takes a file that measures quickly; a slow one starts at its own
    // level and glides to its gain.
    levels_.waitKnown(file, std::chrono::milliseconds(300));
    ChannelPlay(s.playStream, false);
    s.chapters.clear();
    // tagStream is the file here, so chapters are read from the decoded file.
    if (s.tagStream) s.chapters = ReadChapters(s.tagStream);
    finishOpen();
    return true;
}

bool AudioBackend::openUrl(const std::string& url, const OpenOptions& options) {
    PlaybackSession& s = session_;
    s.loading = true;
    release();

    // One decoder handles every kind of stream here, so one attempt says it
    // all (repeating it would multiply the wait on a dead server). Connecting
    // may take seconds: the shell waits for it off its own thread.
    Handle src = 0;
    int code = kOk;
    const auto connect = [&] {
        src = StreamCreateUrl(url, kStreamStatus | kStreamDecode | kSampleFloat);
        code = ErrorGetCode();  // the engine keeps it per thread
    };
    // runner_ runs connect and returns false when the wait was ended; without a runner, connect
    // runs here on this thread and counts as waited.
    const bool waited = runner_ ? runner_(connect) : (connect(), true);
    if (!waited) {
        // The user ended the wait: nothing to report, nothing kept.
        if (src) StreamFree(src);
        s.loading = false;
        return false;
    }
    if (!src) {
        s.loading = false;
        if (!options.quiet) {
            // A URL longer than 100 code points is shown as its first 100 plus "..."; both sides
            // count code points, so in well-formed UTF-8 the cut falls between characters.
            const std::string shown = Utf8Length(url) > 100 ? Utf8Prefix(url, 100) + "..." : url;
            ShowMessageBox(Translate("Cannot play URL:") + "\n" + shown + "\n\n" + Translate("Error: ") +
                               Translate(UrlErrorText(code)) + " (" + Translate("code ") + std::to_string(code) + ")",
                           BoxIcon::Error);
        }
        return false;
    }
    // The meta sync goes on the decoding stream, where stream titles arrive; release removes it
    // from there.
    s.metaSync = ChannelSetSync(src, kSyncMeta, 0, MetaCallback, nullptr);
    const int64_t len = ChannelGetLength(src);
    // A length of 0 or -1 means no known end: such a stream is live, keeps tempo and rate
    // unchanged, cannot seek, and stop drops it.
    s.isLive = len == 0 || len == -1;
    // Streams always use SoundTouch.
    if (!buildPipeline(src, 0, false)) {
        s.loading = false;
        if (!options.quiet) ShowMessageBox(Translate("Failed to create tempo stream for URL."), BoxIcon::Error);
        return false;
    }
    ChannelSetAttribute(s.playStream, kAttribBuffer, 1.0f);
    // release left sequence_ at 0, so every mode except Off levels a stream with the automatic
    // leveller.
    applyLevelling();
    ChannelPlay(s.playStream, false);
    s.chapters.clear();
    finishOpen();
    return true;
}

// ---- Transport ------------------------------------------------------------------------------

bool AudioBackend::playing() const { return loaded() && ChannelIsActive(session_.playStream) == kPlaying; }

bool AudioBackend::play() {
    if (!loaded()) return false;
    // Play while playing starts the track again.
    const bool restart = playing();
    // The restart goes to segmentStart_, the start of the track heard now within the sequence.
    // Only a restart returns true.
    if (restart) tempo()->seek(segmentStart_);
    ChannelPlay(session_.playStream, false);
    return restart;
}

void AudioBackend::pause() {
    PlaybackSession& s = session_;
    if (!loaded()) return;
    ChannelPause(s.playStream);
    const int rewindMs = settings_.playback.RewindOnPauseMs;
    // No rewind while a track changes or opens. Example: RewindOnPauseMs 2000 at position 10.5 s
    // seeks to segmentStart_ + 8.5; at 1 s, to segmentStart_.
    if (rewindMs > 0 && !s.trackChanging && !s.loading) {
        if (dropIfGone()) return;
        if (TempoProcessor* tp = currentTempo(); tp && tp->isActive()) {
            const double length = this->length();
            if (length > 0) tp->seek(segmentStart_ + std::min(length, std::max(0.0, position() - rewindMs / 1000.0)));
        }
    }
}

void AudioBackend::stop() {
    PlaybackSession& s = session_;
    if (!loaded()) return;
    if (s.isLive) {
        // The radio stream is gone; playing again reconnects.
        release();
        // release leaves isLive as it was; clearing it and the bitrate here stops the session from
        // reporting a stream.
        s.isLive = false;
        s.bitrate = 0;
        destroyTempo();
        return;
    }
    ChannelStop(s.playStream);
    // A file stays loaded: stopping rewinds to its start, which for a joined track is
    // segmentStart_.
    if (TempoProcessor* tp = currentTempo(); tp && tp->isActive()) tp->seek(segmentStart_);
}

bool AudioBackend::dropIfGone() {
    PlaybackSession& s = session_;
    // Stopped alone is ordinary; only together with the handle error code is the played stream
    // taken to be gone, and its handles are forgotten without freeing.
    if (ChannelIsActive(s.playStream) == kStopped && ErrorGetCode() == kErrHandle) {
        s.playStream = 0;
        s.sourceStream = 0;
        return true;
    }
    return false;
}

TempoProcessor* AudioBackend::seekable() const {
    TempoProcessor* tp = currentTempo();
    // Written as !(length > 0) so that a NaN length is rejected too.
    if (!tp || !tp->isActive() || !(tp->getLength() > 0)) return nullptr;
    return tp;
}

bool AudioBackend::seekTo(double seconds) {
    const PlaybackSession& s = session_;
    if (!loaded() || s.trackChanging || s.loading || std::isnan(seconds)) return false;
    // Live streams report no length: there is nowhere to seek to.
    TempoProcessor* tp = seekable();
    if (!tp) return false;
    // Example: segmentStart_ 200 and length 180: seekTo(250) clamps to 180 and seeks the sequence
    // to 380; seekTo(-5) seeks to 200.
    tp->seek(segmentStart_ + std::min(length(), std::max(0.0, seconds)));
    return true;
}

bool AudioBackend::seekBy(double seconds) {
    const PlaybackSession& s = session_;
    if (!loaded() || s.trackChanging || s.loading || std::isnan(seconds)) return false;
    // Unlike seekTo, this reads position(), so a played stream freed elsewhere is detected first.
    if (dropIfGone()) return false;
    TempoProcessor* tp = seekable();
    if (!tp) return false;
    tp->seek(segmentStart_ + std::min(length(), std::max(0.0, position() + seconds)));
    return true;
}

double AudioBackend::position() const {
    TempoProcessor* tp = currentTempo();
    if (!session_.playStream || !tp || !tp->isActive()) return 0.0;
    if (!sequence_) return tp->getPosition();
    // Within the track heard now; past a join not taken yet, at its end.
    const double at = std::max(0.0, tp->getPosition() - segmentStart_);
    // Example: segmentStart_ 200, processor at 395 and a reached join at 390: at is 195, capped to
    // 190, the full length of the track that stays current until takeJoin runs.
    const double join = pendingJoin();
    return join >= 0 ? std::min(at, join - segmentStart_) : at;
}

double AudioBackend::length() const {
    TempoProcessor* tp = currentTempo();
    if (!session_.playStream || !tp || !tp->isActive()) return 0.0;
    if (!sequence_) return tp->getLength();
    const double join = pendingJoin();
    // Example: segmentStart_ 200 and a join reached at 390 give 190; with no join reached, the
    // total length minus 200.
    const double end = join >= 0 ? join : tp->getLength();
    return std::max(0.0, end - segmentStart_);
}

void AudioBackend::applyVolume(float volume, bool muted) {
    // The effects always get the volume; with LegacyVolume it is also set on the played stream as
    // an amplitude, the volume squared: 0.5 gives 0.25, muted gives 0.
    effects_.publishVolume(volume, muted);
    if (settings_.advanced.LegacyVolume && session_.playStream)
        ChannelSetAttribute(session_.playStream, kAttribVol, muted ? 0.0f : volume * volume);
}

// ---- Information ----------------------------------------------------------------------------

Handle AudioBackend::informationChannel() const {
    // The tag channel comes first because under a sequence it is the current file; otherwise the
    // decoding stream, then the played stream.
    if (session_.tagStream) return session_.tagStream;
    return session_.sourceStream ? session_.sourceStream : session_.playStream;
}

// ---- Gapless --------------------------------------------------------------------------------

bool AudioBackend::prepareNext(const std::string& location) {
    // An earlier prepared file is dropped first; if it cannot be dropped, next_ stays set and the
    // check below returns false.
    cancelNext();
    if (!canJoin() || !next_.location.empty() || IsUrl(location)) return false;
    SequenceState st;
    // st.reached means reading has already gone past the join point, so no new file is joined.
    if (!SequenceGetState(sequence_, &st) || st.reached) return false;
    Handle h = 0;
    if (HasMidiExtension(location) && settings_.midi.SincInterp) {
        h = MidiStreamCreateFile(location, kUnicode | kMidiSincInter | kStreamDecode | kSampleFloat);
        if (h && soundFont_) MidiStreamSetFont(h, soundFont_);
    } else {
        h = StreamCreateFile(location, kUnicode | kStreamDecode | kSampleFloat);
    }
    if (!h) return false;
    // It starts where a track change would start it.
    const int64_t bytes = ChannelGetLength(h);
    const double length = bytes > 0 ? ChannelBytes2Seconds(h, bytes) : 0.0;
    if (const double resume = LoadResumePosition(settings_, location, length); resume > 0)
        ChannelSetPosition(h, ChannelSeconds2Bytes(h, resume));
    // Its gain is known (or being measured) before it is heard.
    levels_.attach(h, location);
    // The sequence refused the file, so it never took ownership: tracking and handle are released
    // here.
    if (!SequenceJoin(sequence_, h)) {
        levels_.detach(h);
        StreamFree(h);
        return false;
    }
    next_ = {location, h};
    return true;
}

void AudioBackend::cancelNext() {
    if (next_.location.empty() || !sequence_) return;
    // Once reading has gone on into it, the join stays.
    if (SequenceCancel(sequence_)) {
        levels_.detach(next_.channel);
        next_ = {};
    }
}

void AudioBackend::applyLevelling() {
    const int setting = settings_.playback.Levelling;
    // Out-of-range settings count as Off. Example: Track mode on a local file turns the leveller
    // off and the other part on; the same mode on a stream (sequence_ 0) turns the leveller on as
    // well.
    const auto mode = setting >= 0 && setting <= 3 ? static_cast<LevellingMode>(setting) : LevellingMode::Off;
    levels_.setMode(mode);
    // A stream has no file to measure: the other modes level it as Automatic does.
    const bool files = sequence_ != 0;
    const bool leveller = mode == LevellingMode::Automatic || (mode != LevellingMode::Off && !files);
    effects_.level().setParts(leveller, mode != LevellingMode::Off);
}

double AudioBackend::pendingJoin() const {
    SequenceState st;
    // -1 until a file is prepared and reading has reached it; then the join point in seconds.
    if (next_.location.empty() || !SequenceGetState(sequence_, &st) || !st.reached) return -1.0;
    ChannelInfo info;
    if (!ChannelGetInfo(sequence_, &info) || info.freq == 0) return -1.0;
    // Example: joinFrame 9600000 on a 48000 Hz sequence gives 200 s. A zero frequency returns -1
    // above instead of dividing.
    return static_cast<double>(st.joinFrame) / info.freq;
}

bool AudioBackend::takeJoin(Joined* joined, bool atEnd) {
    const double join = pendingJoin();
    TempoProcessor* tp = currentTempo();
    if (join < 0 || !tp || !tp->isActive()) return false;
    // Heard: the place being heard has passed the join (a millisecond's
    // rounding of the position aside).
    if (!atEnd && tp->getPosition() + 0.001 < join) return false;
    // After the commit the prepared file becomes the tag channel, the reported previous length is
    // the join minus the old segmentStart_, and segmentStart_ moves to the join, so position() and
    // length() now measure the new track.
    SequenceCommit(sequence_);
    PlaybackSession& s = session_;
    levels_.detach(s.tagStream);  // freed with the file that ended
    if (joined) *joined = {next_.location, join - segmentStart_};
    segmentStart_ = join;
    s.tagStream = next_.channel;
    float br = 0;
    s.bitrate = ChannelGetAttribute(s.tagStream, kAttribBitrate, &br) ? static_cast<int>(br) : 0;
    s.chapters = ReadChapters(s.tagStream);
    next_ = {};
    return true;
}

std::string AudioBackend::title() const {
    const Handle ch = informationChannel();
    return ch ? MediaTitle(ch) : std::string();
}

std::string AudioBackend::tag(std::string_view name) const {
    const Handle ch = informationChannel();
    if (!ch) return {};
    std::string key(name);
    // The name is upper-cased byte by byte, so "artist" and "Artist" both ask for the tag ARTIST.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return GetTagValue(ch, key);
}

// ---- Texts ----------------------------------------------------------------------------------

std::string FileErrorText(int code) {
    // Returns untranslated English; ShowOpenError translates it. Unlisted codes give the generic
    // text.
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

// Same as FileErrorText but for URLs; openUrl translates the result and adds the numeric code.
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

bool HasMidiExtension(const std::string& location) {
    // Only these four extensions match, compared after LowerExtension, so ".MID" counts.
    const std::string e = LowerExtension(location);
    return e == ".mid" || e == ".midi" || e == ".kar" || e == ".rmi";
}

}  // namespace tav
