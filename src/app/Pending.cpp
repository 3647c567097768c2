#include "app/Pending.h"

namespace tav {

void NotYet_LoadTranslationTables() {}
void NotYet_RegisterMissingFileTypes() {}

void NotYet_ResetEffectParameters() {}
void NotYet_RegisterAllHotkeys() {}
void NotYet_StartReleaseCheck() {}

void NotYet_RemoveTrayIcon() {}
void NotYet_UnregisterAllHotkeys() {}

void NotYet_RestoreFromTray() {}
void NotYet_ShowTrayMenu() {}
void NotYet_HideToTray() {}
bool NotYet_IsHiddenInTray() { return false; }
void NotYet_OnEpisodeDownloadFinished(uintptr_t, bool) {}
void NotYet_ShowUpdateCheckResult(const std::any&) {}
void NotYet_InstallUpdate() {}
void NotYet_CheckScheduledEvents() {}
void NotYet_EndScheduledEvent() {}

int NotYet_HotkeyCommand(int) { return 0; }

}  // namespace tav
