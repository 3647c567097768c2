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
void NotYet_CleanLegacyTemp();
void NotYet_ClearYoutubeSearchResults();

// Main window creation.
void NotYet_StartYtdlpUpdate();

// Posted messages and timers.
void NotYet_SwitchStreamToCache(const std::string& youtubeId);

// True while the modeless YouTube dialog has the keyboard: the main window's
// keys stay off then.
bool NotYet_YoutubeDialogHasFocus();

}  // namespace tav
