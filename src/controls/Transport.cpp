#include "controls/Transport.h"

#include "i18n/Translate.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

// Nothing loaded: open the current entry directly (no resume save, no recent
// file, no announcement), or start the first entry when there is none.
void OpenCurrentDirectly(Core& core) {
    Playlist& pl = core.playlist;
    if (!pl.validIndex(pl.current)) {
        if (pl.size() > 0) StartTrack(core, 0, true);
        return;
    }
    OpenOptions options;
    options.moreToTry = pl.size() >= 2;
    core.player.open(pl.entries[static_cast<size_t>(pl.current)], options);
}

}  // namespace

void Play(Core& core) {
    if (core.player.loaded())
        core.player.play();
    else
        OpenCurrentDirectly(core);
}

void PausePlayback(Core& core) {
    Player& player = core.player;
    if (!player.loaded()) return;
    if (player.live()) {
        Speak(Translate("Cannot pause live stream"));
        return;
    }
    player.pause();
}

void PlayPause(Core& core) {
    Player& player = core.player;
    if (player.playing()) {
        // A radio stream cannot wait paused: it is stopped, and Play reconnects.
        if (player.live())
            player.stop();
        else
            player.pause();
        return;
    }
    Play(core);
}

void StopPlayback(Core& core) { core.player.stop(); }

}  // namespace tav
