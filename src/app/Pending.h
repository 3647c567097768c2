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

// Posted messages and timers.

}  // namespace tav
