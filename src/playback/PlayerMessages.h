#pragma once
// What the engines' threads post to the UI thread, which hands it to the
// Player (Player::handleEndOfTrack, Player::handleStreamTitle).
#include "playback/PlaybackBackend.h"

namespace tav::msg {

// The media of one engine ended.
struct EndOfTrack {
    MediaKind kind = MediaKind::Nothing;
};
// The stream sent a new title.
struct StreamTitle {};

}  // namespace tav::msg
