#include "app/MainWindow.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include "ui/Accessibility.h"
#include "app/Arguments.h"
#include "ui/NetworkWait.h"
#include "app/Commands.h"
#include "app/CoreLifecycle.h"
#include "commands/PostCommand.h"
#include "controls/Volume.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/PlaylistState.h"
#include "ui/Accessibility.h"
#include "ui/WxText.h"
#include "video/VideoBackend.h"
#include "youtube/Ytdlp.h"
#include "hotkeys/Hotkeys.h"
#include "app/KeyInput.h"
#include "app/Mpris.h"
#include "platform/Log.h"
#include "app/OpenUrlDialog.h"
#include "app/ReadmeWindow.h"
#include "app/ShellActions.h"
#include "playlist/OpenEntries.h"
#include "platform/Desktop.h"
#include "app/ShellMessages.h"
#include "platform/UiThread.h"
#include "app/ShutdownSignals.h"
#include "app/Startup.h"
#include "app/StatusLine.h"
#include "platform/TestLog.h"
#include "controls/EffectControls.h"
#include "controls/PresetMenu.h"
#include "app/Tray.h"
#include "history/SongHistoryDialog.h"
#include "options/OptionsDialog.h"
#include "i18n/Translate.h"
#include "resources/TranslateMenu.h"
#include "playback/AudioBackend.h"
#include "controls/JumpToTimeDialog.h"
#include "playback/PlaybackSession.h"
#include "playback/PlayerMessages.h"
#include "playback/Recording.h"
#include "controls/TagDialog.h"
#include "controls/TrackInfo.h"
#include "controls/Volume.h"
#include "platform/Paths.h"
#include "playlist/AddFolder.h"
#include "playlist/FolderScan.h"
#include "playlist/PlaylistCommands.h"
#include "playlist/PlaylistManagerDialog.h"
#include "playlist/BookmarksDialog.h"
#include "playback/ResumePositions.h"
#include "playlist/Playlist.h"
#include "podcasts/Downloads.h"
#include "podcasts/PodcastsDialog.h"
#include "radio/RadioDialog.h"
#include "radio/StationDialog.h"
#include "resources/MainMenu.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerDialog.h"
#include "speech/AnnouncementQueue.h"
#include "speech/ScreenReaderOutput.h"
#include "storage/AppSettings.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "updater/BuildInfo.h"
#include "updater/UpdateWindows.h"
#include "updater/Updater.h"
#include "video/VideoEngine.h"
#include "video/VideoWindow.h"
#include "youtube/Cache.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "youtube/SelfUpdate.h"
#include "youtube/YoutubeDialog.h"
#include "youtube/YoutubePlayback.h"

namespace tav {

namespace {

MainWindow* gMainWindow = nullptr;

// How long a connection may take before the user is told it is under way.
constexpr std::chrono::milliseconds kConnectingSaidAfter{600};

// What other threads post reaches the UI thread through the application's
// event queue. The poster outlives the window, so a thread that posts while
// the window goes away finds it closed instead of freed.
class AppPoster : public Poster {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void post(PostedMessage message) override {
        std::lock_guard lock(mutex_);
        if (!open_ || !wxTheApp) return;
        wxTheApp->CallAfter([message = std::move(message)] {
            if (MainWindow* w = MainWindow::Current()) w->handlePosted(message);
        });
    }

private:
    std::mutex mutex_;
    bool open_ = false;
};

AppPoster& ThePoster() {
    static AppPoster poster;
    return poster;
}

uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The client area: it holds the keyboard focus (wx delivers the bare-key
// accelerators only to a window with a focused child) and hosts the video.
class ClientArea : public wxWindow {
public:
    explicit ClientArea(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

void AppendEntries(wxMenu* menu, const std::vector<MenuEntry>& entries, wxMenu** recent) {
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
            case MenuEntry::Kind::Item: menu->Append(e.id, Wx(MenuItemLabel(e.text, e))); break;
            case MenuEntry::Kind::Check: menu->AppendCheckItem(e.id, Wx(MenuItemLabel(e.text, e))); break;
            case MenuEntry::Kind::Separator: menu->AppendSeparator(); break;
            case MenuEntry::Kind::Submenu: {
                auto* sub = new wxMenu;
                AppendEntries(sub, e.children, recent);
                menu->AppendSubMenu(sub, Wx(e.text));
                if (e.text == kRecentFilesMenuText) *recent = sub;
                break;
            }
        }
    }
}

// The time and volume fields are as wide as their longest usual texts in the
// bar's own font; the state ("Playing | ~320 kbps VBR | REC") gets the rest,
// which at the window's 500 pixels is wider than fixed 200/100 pixel fields
// would leave it.
constexpr int kStatusFieldPadding = 16;
void SizeStatusFields(wxStatusBar* bar) {
    const wxString samples[2] = {"00:00:00 / 00:00:00", Tr("Vol") + ": 400%"};
    int widths[3];
    for (int i = 0; i < 2; ++i) widths[i] = bar->GetTextExtent(samples[i]).x + kStatusFieldPadding;
    widths[2] = -1;
    bar->SetStatusWidths(3, widths);
}

// For the tests: whether a field's text is shown whole, not cut off. The last
// field ends in the size grip.
bool StatusTextFits(wxStatusBar* bar, int field, const wxString& text) {
    wxRect rect;
    if (!bar->GetFieldRect(field, rect)) return false;
    int room = rect.width - 2 * bar->GetBorderX() - 4;
    if (field == bar->GetFieldsCount() - 1) room -= rect.height;
    return bar->GetTextExtent(text).x <= room;
}

}  // namespace

static_assert(kToolkitStockFirstId == wxID_LOWEST && kToolkitStockLastId == wxID_HIGHEST,
              "generated menu items keep out of the toolkit's stock ids");

MainWindow* MainWindow::Current() { return gMainWindow; }

MainWindow::MainWindow(Core& core)
    : wxFrame(nullptr, wxID_ANY, "Tavrolune", wxDefaultPosition, wxSize(500, 150)),
      core_(core),
      commands_(core),
      sleepTimer_(core),
      statusLine_(core, *this, &sleepTimer_),
      songHistory_(core.player),
      titleAnnouncer_(core.player),
      mpris_(core, commands_),
      scheduler_(core),
      downloads_(std::make_unique<DownloadQueue>()),
      statusTimer_(this, kTimerStatus),
      batchTimer_(this, kTimerBatch),
      schedulerTimer_(this, kTimerScheduler),
      scheduledEndTimer_(this, kTimerScheduledEnd),
      cursorTimer_(this, kTimerFullscreenCursor),
      receiver_(core.playlist, core.settings, HandOverReceiver::Hooks{
          &TickCount,
          [this](int ms) { startBatchTimer(ms); },
          [this] { killBatchTimer(); },
          [this](int index) { StartTrackFromShell(core_, index); },
          [this] { bringToFront(); },
      }) {
    SetIcons(AppIcons());
    buildMenuBar();
    SetAcceleratorTable(BuildMainAccelerators());

    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::onClose, this);
    Bind(wxEVT_MENU, &MainWindow::onMenu, this);
    Bind(wxEVT_MENU_OPEN, &MainWindow::onMenuOpen, this);
    Bind(wxEVT_CHAR_HOOK, &MainWindow::onCharHook, this);
    Bind(wxEVT_TIMER, &MainWindow::onTimer, this);
    Bind(wxEVT_ICONIZE, &MainWindow::onIconize, this);
    Bind(wxEVT_ACTIVATE, &MainWindow::onActivate, this);
}

MainWindow::~MainWindow() {
    if (gMainWindow == this) gMainWindow = nullptr;
}

void MainWindow::buildMenuBar() {
    // GTK refuses bare arrows as menu accelerators and wx says so in its debug
    // log; the key handler serves those keys.
    wxLogNull quiet;
    auto* bar = new wxMenuBar;
    for (const MenuEntry& top : MainMenu()) {
        auto* menu = new wxMenu;
        AppendEntries(menu, top.children, &recentMenu_);
        bar->Append(menu, Wx(top.text));
        if (!fileMenu_) fileMenu_ = menu;
    }
    SetMenuBar(bar);
    rebuildRecentFiles();
}

void MainWindow::translateMenuBar() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    wxLogNull quiet;
    const std::vector<MenuEntry>& menus = MainMenu();
    for (size_t i = 0; i < bar->GetMenuCount() && i < menus.size(); ++i) {
        bar->SetMenuLabel(i, Wx(Translate(menus[i].text)));
        TranslateMenu(bar->GetMenu(i), menus[i].children);
    }
    rebuildRecentFiles();  // "(Empty)"
    // wx drops the shortcut GTK refuses from the item, so it is taken from
    // the resource text.
    std::vector<std::pair<int, std::string>> labels;
    std::function<void(const std::vector<MenuEntry>&)> collect = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            if (e.kind == MenuEntry::Kind::Submenu) collect(e.children);
            else if (!e.shortcut.empty()) labels.emplace_back(e.id, MenuItemLabel(Translate(e.text), e));
        }
    };
    collect(MainMenu());
    ShowRefusedMenuShortcuts(bar, labels);
}

void MainWindow::rebuildRecentFiles() {
    if (!recentMenu_) return;
    while (recentMenu_->GetMenuItemCount() > 0) recentMenu_->Destroy(recentMenu_->FindItemByPosition(0));
    const std::vector<std::string>& entries = core_.recent.entries;
    if (entries.empty()) {
        recentMenu_->Append(kRecentFilesEmptyId, Tr(kRecentFilesEmptyText))->Enable(false);
        return;
    }
    const int count = std::min(static_cast<int>(entries.size()), RecentFiles::kMax);
    for (int i = 0; i < count; ++i)
        recentMenu_->Append(MenuItemIdForCommand(kRecentFileFirstId + i), Wx(RecentFileItemText(i, entries[static_cast<size_t>(i)])));
}

bool MainWindow::create() {
    // 1. The window is known to the rest of the program from here on.
    gMainWindow = this;
    ThePoster().open();
    SetPoster(&ThePoster());
    SetUiServices(this);
    NameMessageBoxesByCaption();
    bindWindowCommands();
    // The views learn what the player does: the song history first, so a
    // title is kept before it is spoken.
    for (PlayerListener* l : std::initializer_list<PlayerListener*>{&songHistory_, &titleAnnouncer_, &statusLine_, &mpris_,
                                                                    this})
        core_.player.addListener(l);
    SetHotkeyPressHandler([this](int id) { HandleHotkey(core_.hotkeys, id); });
    // Being told to end by a signal closes the window as Alt+F4 does, once
    // the main loop runs.
    HandleTerminationSignals([this] { Close(true); }, [this] { runDestruction(); });

    // 3. Status bar: time, volume, state.
    wxStatusBar* bar = CreateStatusBar(3);
    SizeStatusFields(bar);
    MakeStatusBarAccessible(bar);
    SetWindowTimers(this);

    // 4. The client area holds the keyboard focus; the video host lives
    // inside it, hidden.
    panel_ = new ClientArea(this);
    SetAccessibleName(panel_, Translate("Tavrolune"));
    video_ = std::make_unique<VideoWindow>(this, panel_, core_.player.session(), [this] { focusClientArea(); });
    MarkAsFiller(panel_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(video_->host(), 1, wxEXPAND);
    panel_->SetSizer(sizer);

    // 5. Without audio output there is no player.
    if (!core_.player.audio().start()) return false;
    // Connecting to a stream waits off this thread: the window keeps
    // answering the screen reader, says so when it takes a moment, and
    // Escape ends the wait.
    core_.player.setBlockingRunner([this](const std::function<void()>& work) {
        connecting_ = true;
        const WaitResult result =
            RunNetworkWait(work, kConnectingSaidAfter, [] { Speak(Translate("Connecting…"), true); });
        connecting_ = false;
        for (PostedMessage& m : std::exchange(deferred_, {})) Post(std::move(m));
        return result == WaitResult::Done;
    });
    core_.player.setVideoBackend(std::make_unique<VideoBackend>(core_.settings, core_.player.state(),
                                                                core_.player.session(), [] {
        return YtdlpPath();
    }));
    panel_->SetFocus();

    OpenCoreServices(core_);                                   // 6. - 8.
    RegisterAllHotkeys(core_.hotkeys);                         // 9.
    mpris_.start();
    GetMenuBar()->Check(Id(Command::ToggleShuffle), core_.player.state().Shuffle);  // 10.
    rebuildRecentFiles();  // the list was read with the DSP settings
    translateMenuBar();
    statusTimer_.Start(250);                                   // 11.
    schedulerTimer_.Start(SchedulerCheckIntervalMs());
    receiver_.markStart();                                     // 12.

    StartCommandLinePlaylist(core_);                           // 13.
    statusLine_.update();                                      // 14.
    if (core_.settings.playback.CheckForUpdates) StartReleaseCheck();  // 15.
    ReportUpdateOutcome();
    StartYtdlpUpdate(core_.settings);                          // 16.

    // From now on a second start finds this window, unless another running
    // window already answers there (this one was started beside it).
    if (!InstanceListening(InstanceSocketPath()))
        handOverServer_.start(InstanceSocketPath(),
                              [](const HandOverMessage& m) { return RelayHandOverToUi(m, kHandOverUiWait); });
    created_ = true;
    return true;
}

void MainWindow::runDestruction() {
    if (destroyed_) return;
    destroyed_ = true;
    // No further hand-overs or closes by signal: this window is going away.
    HandleTerminationSignals({}, {});
    CancelHandOverRelays();
    handOverServer_.stop();

    statusTimer_.Stop();                                       // 1.
    schedulerTimer_.Stop();
    scheduledEndTimer_.Stop();
    killBatchTimer();
    cursorTimer_.Stop();
    StopUpdaterThreads();
    RemoveTrayIcon();                                          // 2.
    UnregisterAllHotkeys(core_.hotkeys);                       // 3.
    mpris_.stop();
    // 4. - 12. A creation that was refused has restored nothing yet: saving
    // now would write its empty playlist and defaults over what the user had.
    CloseCore(core_, *downloads_, created_);

    for (PlayerListener* l : std::initializer_list<PlayerListener*>{&songHistory_, &titleAnnouncer_, &statusLine_, &mpris_,
                                                                    this})
        core_.player.removeListener(l);
    SetWindowTimers(nullptr);
    SetUiServices(nullptr);
    SetPoster(nullptr);
    ThePoster().close();
}

void MainWindow::abandon() {
    runDestruction();
    gMainWindow = nullptr;
    Destroy();
}

void MainWindow::onClose(wxCloseEvent&) {
    runDestruction();
    Destroy();
    gMainWindow = nullptr;
    // 13. The message loop ends with the window.
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

void MainWindow::onMenu(wxCommandEvent& event) {
    commands_.dispatch(CommandOf(CommandForMenuItemId(event.GetId())));
    mpris_.refresh();
}

void MainWindow::onMenuOpen(wxMenuEvent& event) {
    if (event.GetMenu() == fileMenu_ || event.GetMenu() == recentMenu_) rebuildRecentFiles();
    event.Skip();
}

void MainWindow::onCharHook(wxKeyEvent& event) {
    // Keys go to an open menu first: never a player command while one is open.
    if (event.GetEventObject() == GetMenuBar()) {
        SendKeyToMenuBar(GetMenuBar());
        return;
    }
    if (MenuHasKeyboard()) {
        event.Skip();
        return;
    }
    wxWindow* focus = wxWindow::FindFocus();
    if ((focus && wxGetTopLevelParent(focus) != this) || YoutubeDialogHasFocus()) {
        event.Skip();
        return;
    }
    // Escape leaves full screen while a video fills the screen.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && core_.player.session().fullScreen) {
        PostCommand(Command::Fullscreen);
        return;
    }
    if (const Command command = CommandForKeyHandler(event); command != Command::Nothing) {
        commands_.dispatch(command);
        mpris_.refresh();
        return;
    }
    event.Skip();
}

void MainWindow::onTimer(wxTimerEvent& event) {
    switch (event.GetId()) {
        // The time moves on while playing; the player and the sleep timer
        // keep their clocks here.
        case kTimerStatus:
            // A gapless join heard now becomes the track (before the line shows it).
            core_.player.tick();
            sleepTimer_.tick();
            statusLine_.update();
            break;
        case kTimerBatch: receiver_.applyBatch(); break;
        case kTimerScheduler: scheduler_.checkDue(); break;
        case kTimerScheduledEnd:
            scheduledEndTimer_.Stop();
            scheduler_.endEvent();
            break;
        case kTimerFullscreenCursor: video_->hideCursorIfStill(); break;
        default: break;
    }
}

void MainWindow::onIconize(wxIconizeEvent& event) {
    if (event.IsIconized() && core_.settings.playback.MinimizeToTray) HideMinimizedToTray(*this);
    event.Skip();
}

void MainWindow::onActivate(wxActivateEvent& event) {
    // The keys work only while the panel has the focus; it gets it back
    // whenever the window becomes active again (a dialog has closed).
    if (event.GetActive() && panel_) CallAfter([this] {
            if (panel_ && IsActive()) panel_->SetFocus();
        });
    event.Skip();
}

void MainWindow::focusClientArea() {
    if (panel_) panel_->SetFocus();
}

void MainWindow::startBatchTimer(int milliseconds) {
    killBatchTimer();
    if (milliseconds > 0) {
        batchTimer_.StartOnce(milliseconds);
        return;
    }
    // No delay: the batch is applied as soon as the loop is idle again, before
    // the next handed-over file.
    const unsigned generation = batchGeneration_;
    CallAfter([this, generation] {
        if (generation == batchGeneration_) receiver_.applyBatch();
    });
}

void MainWindow::killBatchTimer() {
    batchTimer_.Stop();
    ++batchGeneration_;
}

void MainWindow::bringToFront() {
    if (IsHiddenInTray()) {
        RestoreFromTray(*this);
        return;
    }
    if (IsIconized()) Iconize(false);
    Raise();
}

void MainWindow::setStatusTexts(const std::array<std::string, 3>& texts) {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    std::string joined;
    const bool changed = texts != statusTexts_;
    for (int i = 0; i < 3; ++i) {
        if (texts[i] != statusTexts_[i]) bar->SetStatusText(Wx(texts[i]), i);
        if (texts[i].empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += texts[i];
    }
    statusTexts_ = texts;
    if (changed && TestLogEnabled()) {
        std::string line = "status";
        for (int i = 0; i < 3; ++i)
            line += "\t" + texts[i] + "\t" + (StatusTextFits(bar, i, Wx(texts[i])) ? "whole" : "cut");
        TestLogLine(line);
    }
    // Only a real change reaches the screen reader.
    if (joined != statusAccessible_) {
        statusAccessible_ = joined;
        SetStatusBarAccessibleText(bar, joined);
    }
}

void MainWindow::setTitle(const std::string& caption) {
    const wxString title = Wx(caption);
    if (GetTitle() != title) SetTitle(title);
}

void MainWindow::startTimer(int id, int milliseconds) {
    if (id == kTimerScheduledEnd) scheduledEndTimer_.StartOnce(std::max(1, milliseconds));
    else if (id == kTimerFullscreenCursor) cursorTimer_.StartOnce(std::max(1, milliseconds));
}

void MainWindow::killTimer(int id) {
    if (id == kTimerScheduledEnd) scheduledEndTimer_.Stop();
    else if (id == kTimerFullscreenCursor) cursorTimer_.Stop();
}

void MainWindow::handlePosted(const PostedMessage& m) {
    if (connecting_ && !m.is<msg::Announce>() && !m.is<msg::CallOnUi>()) {
        deferred_.push_back(m);
        return;
    }
    if (HandleCoreMessage(core_, commands_, *downloads_, m)) {
        // taken as every front end takes it
    } else if (const auto* tray = m.as<msg::TrayIcon>()) {
        if (tray->click == msg::TrayIcon::Click::Double) RestoreFromTray(*this);
        else ShowTrayMenu();
    } else if (const auto* check = m.as<msg::ReleaseChecked>()) {
        ShowUpdateCheckResult(check->result);
    } else if (const auto* update = m.as<msg::UpdateDownloaded>()) {
        InstallUpdate(update->job);
    } else if (const auto* d = m.as<HandOverDelivery>()) {
        if (TestLogEnabled()) TestLogLine("copydata\t" + std::to_string(d->message.marker) + "\t" + d->message.path);
        receiver_.receive(d->message.marker, d->message.path);
        d->complete();
    } else {
        DeliverToDialog(m);
    }
    mpris_.refresh();
}

int MainWindow::messageBox(const std::string& text, const std::string& caption, BoxIcon icon,
                           BoxButtons buttons) {
    long style = 0;
    switch (buttons) {
        case BoxButtons::Ok: style = wxOK; break;
        case BoxButtons::OkCancel: style = wxOK | wxCANCEL; break;
        case BoxButtons::YesNo: style = wxYES_NO; break;
        case BoxButtons::YesNoCancel: style = wxYES_NO | wxCANCEL; break;
    }
    switch (icon) {
        case BoxIcon::Error: style |= wxICON_ERROR; break;
        case BoxIcon::Warning: style |= wxICON_WARNING; break;
        case BoxIcon::Information: style |= wxICON_INFORMATION; break;
        case BoxIcon::Question: style |= wxICON_QUESTION; break;
    }
    wxWindow* owner = wxGetActiveWindow();
    if (!owner || destroyed_) owner = destroyed_ ? nullptr : this;
    const int answer = wxMessageBox(Wx(text), Wx(caption.empty() ? std::string("Tavrolune") : caption), style, owner);
    switch (answer) {
        case wxYES: return kBoxYes;
        case wxNO: return kBoxNo;
        case wxCANCEL: return kBoxCancel;
        default: return kBoxOk;
    }
}

void MainWindow::playerEndOfTrack(MediaKind kind) {
    // The sleep timer waiting for this end takes it: the next entry waits paused.
    if (sleepTimer_.takeEndOfTrack()) {
        statusLine_.update();
        return;
    }
    // Dispatched as the Next command, so the test log and the menu's own
    // path see it: the audio engine's end leaves playing on to the settings,
    // a video's end plays the next entry.
    commands_.dispatch(Command::Next, kind == MediaKind::Video ? 0 : kEndOfTrackDetail);
}
bool MainWindow::videoHostVisible() { return video_ && video_->visible(); }

void MainWindow::hideVideoHost() {
    if (video_) video_->hide();
}

void MainWindow::showDeviceMenu() {
    const std::vector<DeviceMenuItem> items = DeviceMenuItems(core_.player);
    if (items.empty()) {
        Speak(Translate("No audio devices found"));
        return;
    }
    wxMenu menu;
    NamePopupMenu(&menu, Translate("Output device"));
    for (const DeviceMenuItem& item : items) {
        const int id = MenuItemIdForCommand(item.command);
        menu.AppendCheckItem(id, Wx(item.name));
        menu.Check(id, item.checked);
    }
    // A window hidden in the tray is shown for the menu, and hidden again after.
    const bool wasShown = IsShown();
    if (!wasShown) Show();
    Raise();
    const Command chosen = CommandOf(CommandForMenuItemId(GetPopupMenuSelectionFromUser(menu)));
    if (InRange(chosen, Command::DeviceFirst, Command::DeviceLast))
        SwitchToDevice(core_, OffsetIn(chosen, Command::DeviceFirst));
    if (!wasShown) Hide();
}

void MainWindow::showSleepMenu() {
    wxMenu menu;
    NamePopupMenu(&menu, Translate("Sleep timer"));
    for (int i = 0; i < kSleepChoiceCount; ++i) {
        if (SleepChoiceAt(i) == SleepChoice::Off) menu.AppendSeparator();
        menu.Append(MenuItemIdForCommand(Id(Offset(Command::SleepChoiceFirst, i))), Tr(SleepChoiceLabel(SleepChoiceAt(i))));
    }
    // A window hidden in the tray is shown for the menu, and hidden again after.
    const bool wasShown = IsShown();
    if (!wasShown) Show();
    Raise();
    const Command chosen = CommandOf(CommandForMenuItemId(GetPopupMenuSelectionFromUser(menu)));
    if (InRange(chosen, Command::SleepChoiceFirst, Command::SleepChoiceLast)) commands_.dispatch(chosen);
    if (!wasShown) Hide();
}

void MainWindow::bindWindowCommands() {
    using C = Command;
    const std::pair<const char*, CommandHandler> ops[] = {
        {"SleepTimerKey",
         [this](C, intptr_t) {
             // While a timer runs the key says what is left; the menu item changes it.
             if (sleepTimer_.running())
                 sleepTimer_.speakRemaining();
             else
                 showSleepMenu();
         }},
        {"ShowSleepTimerMenu", [this](C, intptr_t) { showSleepMenu(); }},
        {"ChooseSleepTimer",
         [this](C id, intptr_t) {
             sleepTimer_.choose(SleepChoiceAt(OffsetIn(id, C::SleepChoiceFirst)));
             statusLine_.update();
         }},
        {"ShowDeviceMenu", [this](C, intptr_t) { showDeviceMenu(); }},
        {"ShowPresetMenu",
         [this](C, intptr_t) {
             if (const Command chosen = ShowPresetMenu(this); chosen != C::Nothing) commands_.dispatch(chosen);
         }},
        {"SavePresetAsNew", [this](C, intptr_t) { AskAndSavePreset(this, core_.player); }},
        {"OpenFilesCommand", [this](C, intptr_t) { openFilesDialog(); }},
        {"DestroyMainWindow", [this](C, intptr_t) { Close(true); }},
        {"OpenUrlDialog", [this](C, intptr_t) { openUrlDialog(); }},
        {"ShowLoadedPlugins", [this](C, intptr_t) { showLoadedPlugins(); }},
        {"ShowOptionsDialog", [this](C, intptr_t) { ShowOptionsDialog(this, core_, [this] { translateMenuBar(); }); }},
        {"OpenReadme", [this](C, intptr_t) { openReadme(); }},
        {"ShowJumpToTimeDialog", [this](C, intptr_t) { ShowJumpToTimeDialog(this, core_.player); }},
        {"ShowTagDialog", [this](C id, intptr_t) { ShowTagDialog(core_, id); }},
        {"ToggleFullscreen", [this](C, intptr_t) { video_->toggleFullscreen(); }},
        {"LoadSubtitleFile", [this](C, intptr_t) { video_->loadSubtitleFile(); }},
        {"ShowBookmarksDialog", [this](C, intptr_t) { ShowBookmarksDialog(this, core_); }},
        {"ShowSongHistoryDialog", [this](C, intptr_t) { ShowSongHistoryDialog(this); }},
        {"ShowRadioDialog", [this](C, intptr_t) { ShowRadioDialog(this, core_); }},
        {"AddStreamToFavorites", [this](C, intptr_t) { AddCurrentStreamToFavorites(this, core_.playlist); }},
        {"ShowPodcastsDialog", [this](C, intptr_t) { ShowPodcastsDialog(this, core_, *downloads_); }},
        {"HideToTray", [this](C, intptr_t) { HideToTray(*this); }},
        {"RestoreFromTray", [this](C, intptr_t) { RestoreFromTray(*this); }},
        {"ToggleWindow", [this](C, intptr_t) { ToggleWindow(*this); }},
        {"ShowSchedulerDialog", [this](C, intptr_t) { ShowSchedulerDialog(this, core_.playlist); }},
        {"ShowYouTubeDialog", [this](C, intptr_t) { ShowYouTubeDialog(this, core_.player); }},
        {"AddFolderCommand", [this](C, intptr_t) { AddFolderCommand(this, core_); }},
        {"ShowPlaylistManager", [this](C, intptr_t) { ShowPlaylistManager(this, core_); }},
    };
    for (const auto& [name, handler] : ops) commands_.bind(name, handler);
}

void MainWindow::openFilesDialog() {
    // As for Add Folder: shown without a folder GTK's chooser lists recent
    // files, and Orca then goes to that list without saying the title.
    std::string start = UserMusicFolder();
    if (!PathExists(start)) start = wxGetHomeDir().utf8_string();
    wxFileDialog dialog(this, Tr("Open"), wxString::FromUTF8(start), wxEmptyString, OpenDialogWildcard(),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(0);
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& p : chosen) paths.push_back(p.utf8_string());
    OpenChosenFiles(core_, paths);
}

void MainWindow::openUrlDialog() { OpenUrlEntry(core_, AskForStreamUrl(this)); }

void MainWindow::openReadme() { ShowReadme(this); }

void MainWindow::showLoadedPlugins() {
    ShowMessageBox(core_.player.audio().pluginReport() + "\n\n" + VersionLine(), BoxIcon::Information,
                   Translate("Loaded Plugins"));
}

void MainWindow::setMenuCheck(int command, bool checked) {
    wxMenuBar* bar = GetMenuBar();
    wxMenuItem* item = bar ? bar->FindItem(command) : nullptr;
    if (item && item->IsCheckable()) item->Check(checked);
}

void ShowCreateWindowFailure() {
    wxMessageBox(Tr("Failed to create window."), "Tavrolune", wxOK | wxICON_ERROR, nullptr);
}

}  // namespace tav
