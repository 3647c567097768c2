// The tavrolune program: start-up, the single-instance hand-over, the main
// window and the message loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/init.h>

#include "app/MainWindow.h"
#include "app/Startup.h"
#include "playlist/Core.h"
#include "playlist/PlaylistState.h"
#include "updater/BuildInfo.h"
#include "video/VideoHost.h"

namespace {

int gExitCode = 0;
bool gAppStarted = false;
// What the program drives, made here at its entry point and handed on.
tav::Core* gCore = nullptr;

void ReportAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    // A box would stop the program (and a test) until someone answers it.
    std::fprintf(stderr, "tavrolune: wx assertion %s failed in %s (%s:%d): %s\n", cond.utf8_str().data(),
                 func.utf8_str().data(), file.utf8_str().data(), line, msg.utf8_str().data());
}

class TavroluneApp : public wxApp {
public:
    bool OnInit() override {
        gAppStarted = true;
        wxSetAssertHandler(&ReportAssert);
        SetAppName("tavrolune");
        SetAppDisplayName("Tavrolune");

        auto* window = new tav::MainWindow(*gCore);
        if (!window->create()) {
            window->abandon();
            tav::ShowCreateWindowFailure();
            gExitCode = 1;
            return false;
        }
        window->Show();
        window->Update();
        window->focusClientArea();
        if (gCore->playlist.entries.empty()) tav::LoadPlaylistState(*gCore);
        return true;
    }

    int OnRun() override {
        wxApp::OnRun();
        return gExitCode;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(TavroluneApp);

int main(int argc, char** argv) {
    // Asked alone; among other arguments it is a file name like any other.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", tav::VersionLine().c_str());
        return 0;
    }
    tav::Core core;
    gCore = &core;
    tav::InstanceLock lock;
    if (tav::RunEarlyStartup(core, argc, argv, lock)) return 0;

    tav::PreferX11DisplayForVideo();
    // GTK would make a GL context (loading Mesa's driver and LLVM, tens of
    // megabytes) only to choose its visuals. Nothing here draws with GTK's GL;
    // the video engine brings its own when a video is opened.
    setenv("GDK_GL", "disable", 0);
    // The toolkit sees only the program name: every other argument is a file
    // of ours, even one that looks like a toolkit option.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    wxEntry(toolkitArgc, toolkitArgv);
    if (!gAppStarted) {
        // No display to open a window on.
        return 1;
    }
    return gExitCode;
}
