#pragma once
// The audio engine as the player's backend: starting the output, opening
// files and streams through one pipeline (decoding stream, tempo processor,
// playback rate, effect chain, end and title syncs), and the transport on
// what it opened. UI thread, except the syncs, which only post.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "playback/PlaybackBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/TrackLevels.h"
#include "playback/engine/Engine.h"

namespace tav {

struct AppSettings;
struct PlayerState;
class Effects;
class TempoProcessor;

class AudioBackend final : public PlaybackBackend {
public:
    // settings give the engine's configuration; state the volume, pitch,
    // tempo and rate each new stream starts with.
    AudioBackend(AppSettings& settings, const PlayerState& state, PlaybackSession& session, Effects& effects);
    ~AudioBackend() override;
    AudioBackend(const AudioBackend&) = delete;
    AudioBackend& operator=(const AudioBackend&) = delete;

    // Configures the engine from the settings, opens the output device
    // (falling back to the default device), loads the decoder components and
    // the SoundFont. Shows the error box and returns false when no output
    // can be started.
    bool start();
    // The same start on the "No sound" device: nothing is played, the caller
    // pulls the mix with engine::RenderOutput (tavrolune-render, tests).
    bool startWithoutOutput();
    // Frees the streams, the tempo processor and the engine.
    void shutdown();
    // Only the output: decoder components, SoundFonts and settings stay.
    void freeOutputOnly();
    bool initOutputOnly(int device);

    // "Loaded: a, b\nFailed: c" over the decoder components.
    std::string pluginReport() const;

    // See Player::setBlockingRunner.
    void setBlockingRunner(std::function<bool(const std::function<void()>&)> runner) { runner_ = std::move(runner); }

    // The device index in use (-1 = the system default).
    int deviceIndex() const { return deviceIndex_; }
    void setDeviceIndex(int index) { deviceIndex_ = index; }
    // Index of the enabled device with exactly this name, or -1.
    static int findDeviceByName(const std::string& name);

    // The tempo processor of what is loaded, made of the stored type when
    // there is none.
    TempoProcessor* tempo();
    // The tempo processor, or null; never creates one.
    TempoProcessor* currentTempo() const { return tempo_.get(); }
    void destroyTempo();
    // 0, 1 or 2; anything else stores 0.
    void setTempoEngineType(int type);
    int tempoEngineType() const { return tempoType_; }

    // The channel tags and information are read from: the decoding stream
    // of the track heard now; 0 when nothing is loaded.
    engine::Handle informationChannel() const;

    // Gapless track changes. A local file loaded here reads through a
    // sequence, to which the next file can be joined: it is opened and
    // decoded ahead and its first sample follows the last one of what plays,
    // through the same tempo engine and effects. False when what is loaded
    // cannot be followed that way (a stream, a video) or location does not
    // open; the track then ends as usual.
    bool prepareNext(const std::string& location);
    // Drops the prepared file unless playing has already gone on into it.
    void cancelNext();
    // The file prepared to follow (empty when none).
    const std::string& nextLocation() const { return next_.location; }
    // Whether prepareNext can work on what is loaded.
    bool canJoin() const { return sequence_ != 0 && session_.playStream != 0 && !session_.isLive; }
    // What a join that has been heard leaves behind.
    struct Joined {
        std::string location;     // the file playing now
        double previousLength = 0.0;  // seconds of the track that ended
    };
    // True when the prepared file is being heard now (or, with atEnd, when
    // playing has gone on into it at all): it becomes the current track
    // (tags, chapters, positions) and joined says what changed.
    bool takeJoin(Joined* joined, bool atEnd = false);

    // Loudness levelling as the Levelling setting says, on what is loaded and
    // what comes: the files' own gains (Track, Album), the automatic
    // leveller (Automatic, and streams in the other modes) and the limiter.
    void applyLevelling();
    TrackLevels& levels() { return levels_; }
    const TrackLevels& levels() const { return levels_; }

    // PlaybackBackend
    MediaKind kind() const override { return MediaKind::Audio; }
    bool claims(const std::string& location) const override;
    bool open(const std::string& location, const OpenOptions& options) override;
    void release() override;
    bool loaded() const override { return session_.playStream != 0; }
    bool playing() const override;
    bool live() const override { return session_.isLive; }
    bool play() override;
    void pause() override;
    void stop() override;
    bool seekTo(double seconds) override;
    bool seekBy(double seconds) override;
    double position() const override;
    double length() const override;
    void applyVolume(float volume, bool muted) override;
    std::string title() const override;
    std::string tag(std::string_view name) const override;

private:
    bool openFile(const std::string& location, const OpenOptions& options);
    bool openUrl(const std::string& url, const OpenOptions& options);
    // The part files and streams share: the decoding stream src becomes the
    // session's, the tempo processor of engineType (or SoundTouch, when
    // that one fails and fallBackToSoundTouch) makes the played stream, then
    // the playback rate, the effect chain and the end sync. Not started yet.
    bool buildPipeline(engine::Handle src, int engineType, bool fallBackToSoundTouch);
    void adoptSource(engine::Handle src);
    void finishOpen();
    bool configureAndInit(int device);
    void loadComponentsAndFonts();
    // The played stream when it can seek (known length), else null.
    TempoProcessor* seekable() const;
    // True when the played stream was freed behind our back: the stale
    // handles are dropped (they are not ours to free).
    bool dropIfGone();

    AppSettings& settings_;
    const PlayerState& state_;
    PlaybackSession& session_;
    std::function<bool(const std::function<void()>&)> runner_;
    Effects& effects_;
    // Where the playing file starts in the sequence (seconds), and where the
    // prepared one does once reading has reached it (-1 before).
    double segmentStart_ = 0.0;
    double pendingJoin() const;
    struct Next {
        std::string location;
        engine::Handle channel = 0;  // owned by the sequence
    } next_;
    engine::Handle sequence_ = 0;  // the sequence the tempo processor reads, for a local file
    TrackLevels levels_;
    std::unique_ptr<TempoProcessor> tempo_;
    int tempoType_ = 0;
    int deviceIndex_ = -1;
    engine::Handle soundFont_ = 0;
    std::vector<std::string> loadedComponents_, failedComponents_;
};

// Error texts for a failed open.
std::string FileErrorText(int code);
std::string UrlErrorText(int code);

// MIDI extension test (".mid" ...), case-insensitive.
bool HasMidiExtension(const std::string& location);

}  // namespace tav
