#pragma once
// The player: what is loaded now and the backend that plays it (the audio
// engine, or the video engine when the program has one). Opening, the
// transport, seeking, volume and the information keys go through it the same
// way whichever backend plays; what changed reaches the views through
// PlayerListener. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/Effects.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/PlayerListener.h"
#include "playback/Recording.h"
#include "storage/PlayerState.h"

namespace tav {

struct AppSettings;

class Player {
public:
    explicit Player(AppSettings& settings);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    AppSettings& settings() { return settings_; }
    const AppSettings& settings() const { return settings_; }
    // What the keys change as it plays (volume, pitch, tempo, rate, shuffle,
    // repeat, the current seek unit and stream effect), kept across runs.
    PlayerState& state() { return state_; }
    const PlayerState& state() const { return state_; }
    // The record of what is loaded (handles, live, chapters, mute, the open
    // in progress).
    PlaybackSession& session() { return session_; }
    const PlaybackSession& session() const { return session_; }
    AudioBackend& audio() { return audio_; }
    const AudioBackend& audio() const { return audio_; }
    // The effect state: the chain the audio engine puts on what it plays,
    // the values the effect keys change, the stored DSP settings.
    Effects& effects() { return effects_; }
    const Effects& effects() const { return effects_; }
    // Recording what is heard.
    Recording& recording() { return recording_; }
    const Recording& recording() const { return recording_; }

    // How a step of opening that waits on the network (connecting to a
    // stream) is run: the shell runs it on a worker while the window stays
    // responsive, and returns false when the user ended the wait. Without
    // one the step runs on the caller's thread.
    using BlockingRunner = std::function<bool(const std::function<void()>& work)>;
    void setBlockingRunner(BlockingRunner runner) { audio_.setBlockingRunner(std::move(runner)); }

    // The video engine: asked first whether it plays a location. The shell
    // hands it over when the program shows video; without one every
    // location goes to the audio engine.
    void setVideoBackend(std::unique_ptr<PlaybackBackend> video);
    PlaybackBackend* video() const { return video_.get(); }

    // The backend with media loaded, or null.
    PlaybackBackend* current() const;
    MediaKind mediaKind() const;
    bool loaded() const { return current() != nullptr; }
    bool playing() const;
    bool live() const;
    // An open or a track change is in progress.
    bool busy() const { return session_.loading || session_.trackChanging; }
    double position() const;
    double length() const;

    // Opens a local path or a URL as the new current media and starts it,
    // through the backend that claims it; what was loaded before is
    // released. Only http:// and https:// addresses are opened.
    bool open(const std::string& location, const OpenOptions& options = {});
    // Gives back whatever is loaded.
    void release();
    // Replaces what is said when the media opened last fails later (the
    // video engine gives up on an address after open() answered); the next
    // open drops it. The handler runs on the UI thread after the listeners
    // heard that nothing is loaded any more.
    void onLoadFailure(std::function<void()> handler) { loadFailure_ = std::move(handler); }

    // The transport on what is loaded (nothing happens without media).
    void play();
    void pause();
    void stop();
    // Seconds, clamped to the media; ignored for live streams and while an
    // open is in progress. True when the place moved.
    bool seekTo(double seconds);
    bool seekBy(double seconds);

    // Volume (1.0 = 100 %) into the state, clamped to 0 ... 1 (0 ... 4 with
    // AllowAmplify), and to every backend.
    void setVolume(float volume);
    bool muted() const { return session_.muted; }
    void setMuted(bool muted);
    // The state's volume and the mute state to the backends again.
    void applyVolume();

    // Pitch (semitones), tempo (percent) and rate (factor) into the state
    // and to what the audio engine plays; tempo and rate stay as they are in
    // a live stream.
    void setPitch(float semitones);
    void setTempo(float percent);
    void setRate(float factor);

    // Loudness levelling (the Levelling setting: 0 off, 1 track, 2 album, 3
    // automatic) into the settings and to what plays.
    void setLevelling(int mode);

    // Gapless track changes: location, a local file, is opened now and its
    // first sample follows the last one of what plays (see
    // AudioBackend::prepareNext). Listeners hear playerTrackJoined, then
    // playerTrackChanged, when it is heard.
    bool prepareNext(const std::string& location);
    // Drops a prepared file that is not playing yet; listeners hear
    // playerNearEnd again when the end comes.
    void cancelNext();
    // The UI thread's clock, a few times a second: a join that is heard now
    // is told, and the end coming near.
    void tick();

    void addListener(PlayerListener* listener);
    void removeListener(PlayerListener* listener);

    // Reports to the listeners. Operations call these themselves; code that
    // changes the session directly (a recording, a track change) calls them
    // after.
    void notifyStateChanged();
    void notifyTrackChanged();
    void notifyTagsChanged();
    void notifyError(const std::string& text);

    // Posted by the backends' threads and handed back on the UI thread.
    void handleEndOfTrack(MediaKind kind);
    void handleStreamTitle();
    // A backend's failure after its open answered (it has released the
    // media): the listeners hear of the change, then the handler set with
    // onLoadFailure runs, or english is spoken and reported as an error.
    void handleLateFailure(const std::string& english);

private:
    template <typename F>
    void each(F f);

    AppSettings& settings_;
    PlayerState state_;
    PlaybackSession session_;
    // Before the audio backend, which builds the chain on its streams.
    Effects effects_;
    AudioBackend audio_;
    // After the audio backend: a recording ends before the output goes.
    Recording recording_{*this};
    std::unique_ptr<PlaybackBackend> video_;
    std::vector<PlayerListener*> listeners_;
    bool opening_ = false;  // an open waits on the network; another may not start under it
    bool nearEndSaid_ = false;  // playerNearEnd told for what plays
    // Tells a join that has been heard (any that has been reached, atEnd).
    void takeJoin(bool atEnd);
    std::function<void()> loadFailure_;
};

}  // namespace tav
