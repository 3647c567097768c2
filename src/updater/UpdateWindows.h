#pragma once
// The windows of the updater: what the main window does with messages 1224
// (a release check ended) and 1225 (a download ended), and the "Downloading
// Update" progress dialog in between.
#include <any>

namespace tav {

void ShowUpdateCheckResult(const std::any& payload);
void InstallUpdate(const std::any& payload);

}  // namespace tav
