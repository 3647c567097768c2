/*
 * Reports the transport as a single English word, read from the video engine for video and from
 * the audio engine's play stream otherwise. RunTransportAndSay reads that word before and after
 * dispatching a command and speaks the translated new state only when the text differs.
 */
#include "app/TransportState.h"

#include <string>

#include "app/Commands.h"
#include "i18n/Translate.h"
#include "playback/Player.h"
#include "playback/engine/Engine.h"
#include "speech/AnnouncementQueue.h"
#include "video/VideoEngine.h"

namespace tav {

const char* TransportState(const Player& player) {
    if (player.mediaKind() == MediaKind::Video)
        return VideoIsPlaying() ? "Playing" : VideoIsPaused() ? "Paused" : "Stopped";
    const engine::Handle play = player.session().playStream;
    if (!play) return "Stopped";
    // A stalled channel still counts as Playing. Any result not listed here, including states this
    // switch does not name, reads as Stopped.
    switch (engine::ChannelIsActive(play)) {
        case engine::kPlaying:
        case engine::kStalled: return "Playing";
        case engine::kPaused: return "Paused";
        default: return "Stopped";
    }
}

void RunTransportAndSay(CommandDispatcher& commands, const Player& player, Command command) {
    const std::string before = TransportState(player);
    commands.dispatch(command);
    const std::string after = TransportState(player);
    // The check is a text comparison of two copied strings. A Play while already playing leaves
    // "Playing" on both sides, so nothing is spoken.
    if (after != before) Speak(Translate(after));
}

bool IsTransportCommand(Command command) {
    return command == Command::Play || command == Command::Pause || command == Command::PlayPause ||
           command == Command::Stop;
}

}  // namespace tav
