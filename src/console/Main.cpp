// The tavrolune-console program: the player for a terminal and its screen
// reader, from the same core as the window, without any toolkit.
#include <cstdio>

#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "console/ConsoleApp.h"
#include "console/ConsoleArguments.h"
#include "i18n/Translate.h"
#include "platform/Log.h"
#include "playlist/Core.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"
#include "updater/BuildInfo.h"

int main(int argc, char** argv) {
    using namespace tav;
    ConsoleOptions options = ParseConsoleArguments(argc, argv);
    if (options.version) {
        std::printf("%s\n", VersionLine().c_str());
        return 0;
    }
    // What is said before the start proper is in the interface's language too.
    const auto useLanguage = [] {
        AppSettings settings;
        PlayerState state;
        LoadTranslationTables();
        LoadSettings(settings, state);
        SetLanguage(settings.general.Language.empty() ? DefaultLanguage() : settings.general.Language);
    };
    if (options.help || !options.unknownOption.empty()) {
        useLanguage();
        if (!options.unknownOption.empty()) {
            std::string line = Translate("Unknown option: %s");
            line.replace(line.find("%s"), 2, options.unknownOption);
            std::fprintf(stderr, "tavrolune-console: %s\n", line.c_str());
        }
        std::fputs(ConsoleUsage().c_str(), options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }
    StartLog();
    // The files go to the window when one runs, as a second start of the
    // window hands them over.
    if (!options.separate && !options.files.empty()) {
        const HandOverOutcome sent = SendHandOver(InstanceSocketPath(), options.files, kHandOverReplyTimeout);
        if (sent.found && sent.accepted == options.files.size()) {
            useLanguage();
            std::printf("%s\n", Translate("The files went to the Tavrolune window that is running.").c_str());
            StopLog();
            return 0;
        }
        // Files the window did not take (it is closing) play here.
        if (sent.found)
            options.files.erase(options.files.begin(), options.files.begin() + static_cast<long>(sent.accepted));
    }
    Core core;
    LoadStartupState(core, options.files);
    ConsoleApp app(core, options);
    return app.run();
}
