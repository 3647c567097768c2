#pragma once
// What the number keys say about the loaded media, the values the tag dialog
// shows, and the announcement of a new internet-radio title. The times and
// the title come from whichever engine plays; the other tags from the audio
// stream, or from the video engine's metadata.
#include <string>

#include "commands/Command.h"
#include "playback/PlayerListener.h"
#include "playback/engine/Engine.h"

namespace tav {

struct Core;
class Player;

// The stream title, else "artist - title" from the tags, else "No title".
std::string TitleLine(engine::Handle channel);

// What a speaking key says (SpeakElapsed, SpeakRemaining, SpeakTotal,
// SpeakNowPlaying, SpeakFileName, SpeakTagFirst ... SpeakTagLast); empty when
// it says nothing (the times with nothing loaded) or for another command.
std::string TrackInfoText(const Core& core, Command command);
// Speaks TrackInfoText with interrupt.
void SpeakTrackInfo(const Core& core, Command command);

// The tag dialog of TagDialogFirst ... TagDialogLast: its caption (the
// field's label) and the value it shows. Empty for another command.
std::string TagDialogCaption(Command command);
std::string TagDialogValue(const Core& core, Command command);

// Speaks an internet-radio stream's new title with interrupt, when track
// changes are spoken.
class StreamTitleAnnouncer final : public PlayerListener {
public:
    explicit StreamTitleAnnouncer(const Player& player) : player_(player) {}
    void playerTagsChanged() override;

private:
    const Player& player_;
};

}  // namespace tav
