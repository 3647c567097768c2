#pragma once
// What the number keys say about the loaded media, the values the tag dialog
// shows, and the announcement of a new internet-radio title. The times and
// the title come from whichever engine plays; the other tags from the audio
// stream, or from the video engine's metadata.
#include <string>

#include "playback/PlayerListener.h"
#include "playback/engine/Engine.h"

namespace tav {

struct Core;
class Player;

// The stream title, else "artist - title" from the tags, else "No title".
std::string TitleLine(engine::Handle channel);

// What command 209, 210, 211, 214 or 260 ... 269 says; empty when it says
// nothing (209 ... 211 with nothing loaded) or for another command.
std::string TrackInfoText(const Core& core, int commandId);
// Commands 209, 210, 211, 214, 260 ... 269: speaks TrackInfoText with interrupt.
void SpeakTrackInfo(const Core& core, int commandId);

// The tag dialog of command 270 ... 279: its caption (the field's label) and
// the value it shows. Empty for another command.
std::string TagDialogCaption(int commandId);
std::string TagDialogValue(const Core& core, int commandId);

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
