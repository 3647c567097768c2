#include "app/Pending.h"

namespace tav {

void NotYet_LoadTranslationTables() {}



}  // namespace tav
