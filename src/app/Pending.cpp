#include "app/Pending.h"

namespace tav {

void NotYet_LoadTranslationTables() {}
void NotYet_CleanLegacyTemp() {}
void NotYet_ClearYoutubeSearchResults() {}

void NotYet_StartReleaseCheck() {}
void NotYet_StartYtdlpUpdate() {}


void NotYet_SwitchStreamToCache(const std::string&) {}
void NotYet_ShowUpdateCheckResult(const std::any&) {}
void NotYet_InstallUpdate() {}

bool NotYet_YoutubeDialogHasFocus() { return false; }

}  // namespace tav
