#pragma once
// The main window: menu bar, status bar, a focus-holding client area with the
// hidden video host, the timers, the command dispatch and the messages other
// threads post.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/Commands.h"
#include "app/HandOverReceiver.h"
#include "app/Mpris.h"
#include "app/SingleInstance.h"
#include "app/StatusLine.h"
#include "app/WindowDisplay.h"
#include "controls/TrackInfo.h"
#include "history/SongHistory.h"
#include "playback/PlayerListener.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "platform/WindowTimers.h"
#include "scheduler/Scheduler.h"

class wxMenu;

namespace tav {

struct Core;
class VideoWindow;
class DownloadQueue;

class MainWindow : public wxFrame,
                   public UiServices,
                   public WindowDisplay,
                   public WindowTimers,
                   public PlayerListener {
public:
    enum TimerId { kTimerStatus = 400, kTimerBatch = 401, kTimerScheduler = 402, kTimerScheduledEnd = 403,
                   kTimerFullscreenCursor = 410 };

    explicit MainWindow(Core& core);
    ~MainWindow() override;

    // The creation sequence. False: creation is refused (the audio output
    // cannot start); the caller reports it.
    bool create();

    // After a refused creation: the destruction sequence for what was set up,
    // then the window goes without ending the message loop.
    void abandon();

    void focusClientArea();

    // The one main window while it exists (the tray icon and the posted
    // messages find it here).
    static MainWindow* Current();
    Core& core() { return core_; }
    CommandDispatcher& commands() { return commands_; }

    // The menu bar's texts in the current language (again after a switch).
    void translateMenuBar();

    // WindowDisplay: the three status-bar fields (time, volume, state), which
    // the screen reader also gets as the status bar's name, and the caption.
    void setStatusTexts(const std::array<std::string, 3>& texts) override;
    void setTitle(const std::string& caption) override;

    // WindowTimers: 403 and 410.
    void startTimer(int id, int milliseconds) override;
    void killTimer(int id) override;

    void handlePosted(const PostedMessage& message);

    // UiServices
    int messageBox(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) override;
    bool videoHostVisible() override;
    void hideVideoHost() override;
    void setMenuCheck(int command, bool checked) override;

    // PlayerListener: the end of a track runs the Next command.
    void playerEndOfTrack(MediaKind kind) override;

    // Commands the window runs itself.
    void openFilesDialog();
    void openUrlDialog();
    void openReadme();
    void showLoadedPlugins();
    VideoWindow& video() { return *video_; }


private:
    void bindWindowCommands();
    void showDeviceMenu();
    void buildMenuBar();
    void rebuildRecentFiles();
    void runDestruction();
    void bringToFront();
    void startBatchTimer(int milliseconds);
    void killBatchTimer();

    void onClose(wxCloseEvent& event);
    void onMenu(wxCommandEvent& event);
    void onMenuOpen(wxMenuEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onTimer(wxTimerEvent& event);
    void onIconize(wxIconizeEvent& event);
    void onActivate(wxActivateEvent& event);

    Core& core_;
    CommandDispatcher commands_;
    StatusLine statusLine_;
    SongHistoryRecorder songHistory_;
    StreamTitleAnnouncer titleAnnouncer_;
    MprisService mpris_;
    Scheduler scheduler_;
    std::unique_ptr<DownloadQueue> downloads_;  // episode downloads, stopped at exit
    wxWindow* panel_ = nullptr;  // the focus-holding client area
    std::unique_ptr<VideoWindow> video_;
    wxMenu* fileMenu_ = nullptr;
    wxMenu* recentMenu_ = nullptr;
    std::array<std::string, 3> statusTexts_;
    std::string statusAccessible_;
    wxTimer statusTimer_, batchTimer_, schedulerTimer_, scheduledEndTimer_, cursorTimer_;
    unsigned batchGeneration_ = 0;
    HandOverReceiver receiver_;
    HandOverServer handOverServer_;
    // While a stream connects, posted work other than speech waits here and
    // runs after, so nothing starts another track under the open in progress.
    bool connecting_ = false;
    std::vector<PostedMessage> deferred_;
    bool destroyed_ = false;
    bool created_ = false;  // the creation sequence ran to its end
};

// Shows "Failed to create window." the way start-up reports it.
void ShowCreateWindowFailure();

}  // namespace tav
