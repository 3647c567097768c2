#include "app/Startup.h"

#include <string>
#include <vector>

#include "app/Arguments.h"
#include "filetypes/FileTypes.h"
#include "platform/Log.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "playlist/Core.h"
#include "storage/Settings.h"
#include "youtube/Cache.h"
#include "youtube/Search.h"
#include "youtube/Ytdlp.h"

namespace tav {

bool HandOverToRunningInstance(bool allowMultipleInstances, std::vector<std::string>& files, InstanceLock& lock,
                               const std::string& lockPath, const std::string& socketPath,
                               std::chrono::milliseconds replyTimeout) {
    const bool handOver = ShouldHandOver(allowMultipleInstances, !files.empty());
    if (lock.acquire(lockPath) != InstanceLock::State::HeldElsewhere || !handOver) return false;
    const HandOverOutcome sent = SendHandOver(socketPath, files, replyTimeout);
    if (sent.found && sent.accepted == files.size()) return true;
    // Not found (a crashed or closing instance): start as a first instance.
    // Files the running one did not take stay with this process.
    if (sent.found) files.erase(files.begin(), files.begin() + static_cast<long>(sent.accepted));
    return false;
}

bool RunEarlyStartup(Core& core, int argc, const char* const* argv, InstanceLock& lock) {
    // The shared libraries are found by the dynamic loader; optional
    // components live in <exe folder>/lib/ and are looked up there by name.
    StartLog();

    const bool allowMultiple = ReadAllowMultipleInstances(SettingsFilePath());
    std::vector<std::string> files = ExistingArguments(argc, argv);
    if (HandOverToRunningInstance(allowMultiple, files, lock, InstanceLockPath(), InstanceSocketPath(),
                                  kHandOverReplyTimeout))
        return true;
    LoadStartupState(core, files);
    return false;
}

void LoadStartupState(Core& core, const std::vector<std::string>& files) {
    LoadTranslationTables();
    LoadSettings(core.settings, core.player.state());
    // An empty setting follows the system; the code in use is written back on save.
    std::string& language = core.settings.general.Language;
    if (language.empty()) language = DefaultLanguage();
    SetLanguage(language);
    LocateYtdlp(core.settings);
    if (core.settings.playback.RegisterFileTypes) RegisterAllFileTypes();
    LoadHotkeys(core.hotkeys);
    CleanLegacyTemp();
    TidyYoutubeCache();
    ClearYoutubeSearchResults();
    AddCommandLineFiles(core.playlist, files);
}

}  // namespace tav
