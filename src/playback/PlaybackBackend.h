#pragma once
// What plays the loaded media: the audio engine or the video engine. The
// player talks to whichever has the media through this, so the transport,
// seeking, volume and information keys work the same for both. UI thread.
#include <functional>
#include <string>
#include <string_view>

namespace tav {

enum class MediaKind { Nothing = 0, Audio = 1, Video = 2 };

struct OpenOptions {
    // No message boxes at all (the caller reports in its own way).
    bool quiet = false;
    // A playlist goes on to its next entry when this one fails: a file that
    // cannot be played is passed over without a box.
    bool moreToTry = false;
};

class PlaybackBackend {
public:
    virtual ~PlaybackBackend() = default;

    virtual MediaKind kind() const = 0;
    // Whether this backend is the one to play location. Decided from the
    // address alone where it can be: the video engine's library is loaded
    // only when a video is opened.
    virtual bool claims(const std::string& location) const = 0;
    // Whether what opening needs is there (the video engine's library),
    // asked before the other backend's media is released; says what is
    // missing unless options.quiet.
    virtual bool canOpen(const std::string& location, const OpenOptions& options) {
        (void)location;
        (void)options;
        return true;
    }
    // Loads location and starts it (the player has released the other
    // backend's media first). Failures are reported as options say; false
    // leaves nothing loaded.
    virtual bool open(const std::string& location, const OpenOptions& options) = 0;
    // Gives back what is loaded.
    virtual void release() = 0;

    virtual bool loaded() const = 0;
    virtual bool playing() const = 0;
    // A live stream: no pause, no seeking, no length.
    virtual bool live() const { return false; }

    // The Play command: starts or resumes (the audio engine starts a playing
    // track again from its beginning: true then).
    virtual bool play() = 0;
    // Pause, with the audio engine's rewind on pause.
    virtual void pause() = 0;
    // The Stop command: back to the start, or unloaded where nothing can
    // wait stopped (a live stream, a video).
    virtual void stop() = 0;

    // Seconds in source time; both clamp to the media. False when nothing
    // moved (nothing loaded, nowhere to seek, an open in progress).
    virtual bool seekTo(double seconds) = 0;
    virtual bool seekBy(double seconds) = 0;
    virtual double position() const = 0;
    // 0 when unknown (a live stream).
    virtual double length() const = 0;

    // Volume 1.0 = 100 %, as the settings keep it.
    virtual void applyVolume(float volume, bool muted) = 0;

    // The media's own title ("Artist - Title" for tagged audio); empty when
    // it has none.
    virtual std::string title() const = 0;
    // A tag by its lower-case name ("artist", "album"); empty when absent.
    virtual std::string tag(std::string_view name) const = 0;

    // Set by the player: where a failure that comes after open() answered
    // goes (the video engine opens files and resolves addresses in the
    // background). The backend has released the media by then; english is
    // what to say, untranslated.
    void setLateFailureReporter(std::function<void(const std::string& english)> report) {
        lateFailure_ = std::move(report);
    }

protected:
    void reportLateFailure(const std::string& english) {
        if (lateFailure_) lateFailure_(english);
    }

private:
    std::function<void(const std::string& english)> lateFailure_;
};

}  // namespace tav
