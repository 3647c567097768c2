#pragma once
// The main window's video picture: the host window the engine draws into, its
// place in the layout, full screen, the mouse over the picture (double click,
// the popup menu, the pointer hidden in full screen) and the dialog of Load
// Subtitle File.
#include <functional>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "video/VideoHost.h"

class wxFrame;
class wxWindow;
class wxMouseEvent;

namespace tav {

struct PlaybackSession;

struct VideoPopupItem {
    Command command = Command::Nothing;  // Nothing: a separator
    const char* text = "";
    bool showsShortcut = false;          // from the key bindings
};
// The popup menu over the picture; its texts stay English.
const std::vector<VideoPopupItem>& VideoPopupItems();

class VideoWindow : public VideoHostWindow {
public:
    // parent: the client area that holds the keyboard focus; focusClientArea
    // gives the focus back to it after full screen changes.
    VideoWindow(wxFrame* frame, wxWindow* parent, PlaybackSession& session, std::function<void()> focusClientArea);
    ~VideoWindow() override;

    wxWindow* host() const { return host_; }
    bool visible() const;

    // VideoHostWindow
    int64_t nativeWindowId() override;
    void showForVideo() override;

    // The picture goes away (audio plays, playback stopped): full screen
    // ends, the host is hidden and the main window gets its small size back.
    void hide();
    // Command 1200: enters or leaves full screen, speaking the result.
    void toggleFullscreen();
    // Command 1202: the open-file dialog, then the file is added.
    void loadSubtitleFile();
    // Timer 410: the pointer disappears while it rests over the full-screen
    // picture.
    void hideCursorIfStill();
    // Mouse events of the client area and the picture.
    void onMouse(wxMouseEvent& event);

private:
    void showPopupMenu();
    void setCursorHidden(bool hidden);

    wxFrame* frame_;
    wxWindow* host_;
    PlaybackSession& session_;
    std::function<void()> focusClientArea_;
    bool cursorHidden_ = false;
};

}  // namespace tav
