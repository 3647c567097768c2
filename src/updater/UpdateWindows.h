#pragma once
// The windows of the updater: what the main window does with
// msg::ReleaseChecked and msg::UpdateDownloaded, and the "Downloading Update"
// progress dialog in between.
#include <memory>

#include "updater/Updater.h"

namespace tav {

void ShowUpdateCheckResult(const ReleaseCheckResult& result);
void InstallUpdate(const std::shared_ptr<UpdateJob>& job);

}  // namespace tav
