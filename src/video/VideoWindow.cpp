/*
 * Gives the main window its video picture: a black panel that never takes the focus and registers
 * the window as the engine's host. showForVideo grows the frame around it, and hide shrinks the
 * frame to 500 x 150. Mouse events from the panel, its parent and the frame all reach onMouse. A
 * double click posts Fullscreen, a right click opens a popup built from VideoPopupItems, and
 * motion in full screen shows the pointer and restarts the hide timer. toggleFullscreen and the
 * cursor handling share the session's fullScreen flag, and cursorHidden_ tracks what the three
 * windows currently show.
 */
#include "video/VideoWindow.h"

#include <wx/cursor.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "ui/Accessibility.h"
#include "ui/WxText.h"
#include "platform/WindowTimers.h"
#include "i18n/Translate.h"
#include "playback/PlaybackSession.h"
#include "commands/KeyBindings.h"
#include "commands/PostCommand.h"
#include "speech/AnnouncementQueue.h"
#include "video/NativeWindow.h"
#include "video/VideoEngine.h"

namespace tav {

namespace {

// Milliseconds the pointer must rest in full screen before it hides; each motion restarts the
// count.
constexpr int kCursorDelayMs = 3000;

// The picture: black until the engine draws into it; it never takes the
// keyboard, so every key reaches the main window.
class VideoHostPanel : public wxWindow {
public:
    explicit VideoHostPanel(wxWindow* parent) : wxWindow(parent, wxID_ANY) { SetBackgroundColour(*wxBLACK); }
    // Refusing focus both ways keeps the keys with the client area, which holds the keyboard
    // focus.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
};

}  // namespace

const std::vector<VideoPopupItem>& VideoPopupItems() {
    // A Nothing entry becomes a separator; only Fullscreen shows its key binding.
    static const std::vector<VideoPopupItem> items = {
        {Command::Fullscreen, "Fullscreen", true},
        {Command::Nothing, ""},
        {Command::CycleSubtitles, "Cycle Subtitles"},
        {Command::LoadSubtitleFile, "Load Subtitle File..."},
        {Command::CycleAudioTrack, "Cycle Audio Track"},
        {Command::CycleAspectRatio, "Cycle Aspect Ratio"},
        {Command::Nothing, ""},
        {Command::TakeScreenshot, "Take Screenshot"},
    };
    return items;
}

VideoWindow::VideoWindow(wxFrame* frame, wxWindow* parent, PlaybackSession& session,
                         std::function<void()> focusClientArea)
    : frame_(frame),
      host_(new VideoHostPanel(parent)),
      session_(session),
      focusClientArea_(std::move(focusClientArea)) {
    SetAccessibleName(host_, Translate("Video"));
    KeepFocusAway(host_);
    // Hidden until showForVideo, so playback without a picture has no picture area.
    host_->Hide();
    // The whole main window: during a change of layout (full screen) the
    // pointer may rest on a part the picture does not cover yet.
    for (wxWindow* w : {host_, parent, static_cast<wxWindow*>(frame)}) {
        w->Bind(wxEVT_LEFT_DCLICK, &VideoWindow::onMouse, this);
        w->Bind(wxEVT_RIGHT_UP, &VideoWindow::onMouse, this);
        w->Bind(wxEVT_MOTION, &VideoWindow::onMouse, this);
    }
    // The destructor clears the registration only while it still points here, so a host registered
    // later stays.
    SetVideoHostWindow(this);
}

VideoWindow::~VideoWindow() {
    if (GetVideoHostWindow() == this) SetVideoHostWindow(nullptr);
}

bool VideoWindow::visible() const { return host_->IsShown(); }

int64_t VideoWindow::nativeWindowId() { return NativeX11WindowOf(host_); }

void VideoWindow::showForVideo() {
    host_->Show();
    const wxSize size = frame_->GetSize();
    // Example: a 500 x 150 frame becomes 854 x 530, while a 1024 x 768 frame keeps its size. There
    // is no resize in full screen.
    const WindowSize wanted = VideoWindowSizeFor({size.GetWidth(), size.GetHeight()});
    if (!frame_->IsFullScreen() && (wanted.width != size.GetWidth() || wanted.height != size.GetHeight()))
        frame_->SetSize(wxSize(wanted.width, wanted.height));
    host_->GetParent()->Layout();
}

void VideoWindow::hide() {
    // Without a video there is nothing to leave full screen with.
    if (session_.fullScreen) toggleFullscreen();
    host_->Hide();
    // 500 is narrower than 640, so the next showForVideo grows the frame again.
    frame_->SetSize(wxSize(500, 150));
    host_->GetParent()->Layout();
}

void VideoWindow::toggleFullscreen() {
    PlaybackSession& s = session_;
    const bool entering = !s.fullScreen;
    // wx keeps the window's place and size and brings them back; the menu
    // bar and the status bar are hidden and shown again, still translated.
    frame_->ShowFullScreen(entering, wxFULLSCREEN_ALL);
    if (wxStatusBar* bar = frame_->GetStatusBar()) bar->Show(!entering);
    s.fullScreen = entering;
    if (!entering) {
        // Leaving full screen stops the pending hide and shows the pointer, which is hidden only
        // in full screen.
        KillWindowTimer(kTimerHideFullscreenCursor);
        setCursorHidden(false);
    }
    Speak(Translate(entering ? "Fullscreen" : "Windowed"));
    // The frame's new size may settle only after ShowFullScreen returns, so a size event, layout
    // and the focus are repeated once the event loop runs again.
    frame_->CallAfter([this] {
        frame_->SendSizeEvent();
        host_->GetParent()->Layout();
        if (focusClientArea_) focusClientArea_();
    });
    if (focusClientArea_) focusClientArea_();
}

void VideoWindow::loadSubtitleFile() {
    wxFileDialog dialog(frame_, Tr("Load Subtitle File"), wxEmptyString, wxEmptyString,
                        Tr("Subtitle Files") + "|*.srt;*.ass;*.ssa;*.sub;*.vtt|" + Tr("All Files") + "|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    // A cancelled dialog changes nothing; the chosen path goes to the engine as UTF-8.
    AddSubtitleFile(dialog.GetPath().utf8_string());
}

void VideoWindow::hideCursorIfStill() {
    KillWindowTimer(kTimerHideFullscreenCursor);
    // The pointer hides only while still in full screen and inside the frame, so a timer firing
    // after full screen ended, or with the pointer elsewhere, does nothing.
    if (session_.fullScreen && frame_->GetScreenRect().Contains(wxGetMousePosition())) setCursorHidden(true);
}

void VideoWindow::onMouse(wxMouseEvent& event) {
    // Skip lets the windows' own handling of the event go on as well.
    event.Skip();
    const PlaybackSession& s = session_;
    // Without a loaded video the mouse does nothing here, and the pointer stays as it is.
    if (!s.videoLoaded) return;
    if (event.GetEventType() == wxEVT_LEFT_DCLICK) {
        // Posted rather than called, so the double click takes the same command path as the key.
        PostCommand(Command::Fullscreen);
    } else if (event.GetEventType() == wxEVT_RIGHT_UP) {
        showPopupMenu();
    } else if (event.GetEventType() == wxEVT_MOTION && s.fullScreen) {
        setCursorHidden(false);
        StartWindowTimer(kTimerHideFullscreenCursor, kCursorDelayMs);
    }
}

void VideoWindow::showPopupMenu() {
    wxMenu menu;
    for (const VideoPopupItem& item : VideoPopupItems()) {
        if (item.command == Command::Nothing) {
            menu.AppendSeparator();
            continue;
        }
        const std::string keys = item.showsShortcut ? MenuShortcutText(item.command) : std::string();
        // A tab before the keys puts them in the menu's shortcut column, e.g. "Fullscreen", a tab,
        // then the bound keys; an unbound command shows its text alone.
        menu.Append(Id(item.command), wxString::FromUTF8(keys.empty() ? item.text : std::string(item.text) + "\t" + keys));
    }
    // The pointer must be visible to choose from the menu.
    setCursorHidden(false);
    const int chosen = frame_->GetPopupMenuSelectionFromUser(menu);
    // wxID_NONE means the menu was dismissed without a choice.
    if (chosen != wxID_NONE) PostCommand(CommandOf(chosen));
}

void VideoWindow::setCursorHidden(bool hidden) {
    // The flag spares setting the same cursor again on every motion event.
    if (hidden == cursorHidden_) return;
    cursorHidden_ = hidden;
    const wxCursor cursor = hidden ? wxCursor(wxCURSOR_BLANK) : wxNullCursor;
    // All three windows get the cursor because the pointer may rest over any of them.
    for (wxWindow* w : {static_cast<wxWindow*>(frame_), host_->GetParent(), host_}) w->SetCursor(cursor);
}

}  // namespace tav
