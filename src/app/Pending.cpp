#include "app/Pending.h"

namespace tav {

void NotYet_LoadTranslationTables() {}
void NotYet_CleanLegacyTemp() {}
void NotYet_ClearYoutubeSearchResults() {}

void NotYet_StartYtdlpUpdate() {}


void NotYet_SwitchStreamToCache(const std::string&) {}

bool NotYet_YoutubeDialogHasFocus() { return false; }

}  // namespace tav
