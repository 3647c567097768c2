#pragma once
// Steps of start-up, shut-down and message handling whose subsystems are not
// written yet. Each is named after the operation it stands for and does
// nothing (or gives the neutral answer), so the shell calls them in their
// final places and each is replaced by the real operation when it lands.
#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace tav {

// Start-up, before the main window.
void NotYet_LoadTranslationTables();
void NotYet_RegisterMissingFileTypes();

// Main window creation.
void NotYet_ResetEffectParameters();
void NotYet_RegisterAllHotkeys();
void NotYet_StartReleaseCheck();

// Main window destruction.
void NotYet_RemoveTrayIcon();
void NotYet_UnregisterAllHotkeys();

// Posted messages and timers.
void NotYet_RestoreFromTray();
void NotYet_ShowTrayMenu();
void NotYet_HideToTray();
bool NotYet_IsHiddenInTray();
void NotYet_OnEpisodeDownloadFinished(uintptr_t wParam, bool ok);
void NotYet_ShowUpdateCheckResult(const std::any& result);
void NotYet_InstallUpdate();
void NotYet_CheckScheduledEvents();
void NotYet_EndScheduledEvent();

// Global hotkeys: the command of the first assignment with this id, 0 = none.
int NotYet_HotkeyCommand(int hotkeyId);

}  // namespace tav
