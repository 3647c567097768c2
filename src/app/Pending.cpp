#include "app/Pending.h"

namespace tav {

void NotYet_LoadTranslationTables() {}
void NotYet_RegisterMissingFileTypes() {}
void NotYet_CleanLegacyTemp() {}
void NotYet_ClearYoutubeSearchResults() {}

void NotYet_ResetEffectParameters() {}
void NotYet_RegisterAllHotkeys() {}
void NotYet_StartYtdlpUpdate() {}

void NotYet_RemoveTrayIcon() {}
void NotYet_UnregisterAllHotkeys() {}

void NotYet_SwitchStreamToCache(const std::string&) {}
void NotYet_RestoreFromTray() {}
void NotYet_ShowTrayMenu() {}
void NotYet_HideToTray() {}
bool NotYet_IsHiddenInTray() { return false; }
void NotYet_CheckScheduledEvents() {}
void NotYet_EndScheduledEvent() {}

int NotYet_HotkeyCommand(int) { return 0; }
bool NotYet_YoutubeDialogHasFocus() { return false; }

}  // namespace tav
