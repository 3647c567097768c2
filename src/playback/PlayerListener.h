#pragma once
// How the player reports upward: the status line, the window title, MPRIS,
// the song history and the queue subscribe, and the player calls them on the
// UI thread after the change. A listener never calls back into the player's
// list of listeners from inside a call.
#include <string>

#include "playback/PlaybackBackend.h"

namespace tav {

class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    // Playing, paused, stopped, or an open begun or ended.
    virtual void playerStateChanged() {}
    // Other media is loaded, or nothing is any more.
    virtual void playerTrackChanged() {}
    // The place moved other than by playing (a seek, a restart, a rewind).
    virtual void playerPositionJumped(double seconds) { (void)seconds; }
    // The media's tags changed while it plays (a stream's new title).
    virtual void playerTagsChanged() {}
    // Volume or mute.
    virtual void playerVolumeChanged() {}
    // Something failed after the open had already answered (a stream that
    // breaks off, a video the engine could not play); text is translated and
    // has been spoken already.
    virtual void playerError(const std::string& text) { (void)text; }
    // The media played to its end (kind: which backend played it).
    virtual void playerEndOfTrack(MediaKind kind) { (void)kind; }
    // A few seconds before the end of a local file that another can follow
    // without a gap: the queue may hand the next one to Player::prepareNext.
    // Said once per track (again after Player::cancelNext).
    virtual void playerNearEnd() {}
    // The file prepared with prepareNext is heard now, joined without a gap:
    // location is the file playing now, previousLength the length of the one
    // that ended. A track change (playerTrackChanged) follows.
    virtual void playerTrackJoined(const std::string& location, double previousLength) {
        (void)location;
        (void)previousLength;
    }
};

}  // namespace tav
