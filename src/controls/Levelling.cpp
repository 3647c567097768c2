/*
 * Advances the stored levelling mode by one, wrapping from 3 back to 0, then applies it to the
 * player, speaks its name and saves the settings.
 */
#include "controls/Levelling.h"

#include "i18n/Translate.h"
#include "playback/TrackLevels.h"
#include "playlist/Core.h"
#include "playlist/PlaylistState.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

void CycleLevelling(Core& core) {
    const int mode = (core.settings.playback.Levelling + 1) % 4;
    core.player.setLevelling(mode);
    Speak(Translate(LevellingModeText(static_cast<LevellingMode>(mode))), true);
    SaveSettings(core);
}

}  // namespace tav
