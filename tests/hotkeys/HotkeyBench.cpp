// A small window for testing the Assign Global Hotkey dialog and the Global
// Hotkeys page on their own, with the real registration behind them. Its
// settings file is Tavrolune.ini beside it, as the portable program's is.
//   a  the Add Global Hotkey dialog (an OK adds the assignment)
//   e  the Edit Global Hotkey dialog for the first assignment
//   g  the Global Hotkeys page in a dialog of its own
// What happens goes to the test log (TAVROLUNE_COMMAND_LOG):
//   assign<TAB>action<TAB>modifiers<TAB>key, or assign<TAB>cancel
//   press<TAB>id<TAB>command  for each press of a registered combination
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "ui/Accessibility.h"
#include "hotkeys/HotkeyDialog.h"
#include "hotkeys/Hotkeys.h"
#include "platform/TestLog.h"
#include "app/Tray.h"
#include "platform/GlobalKeys.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Settings.h"

namespace {

using namespace tav;

// The bench is its own program: it owns the list it edits.
HotkeyList gHotkeys;

void LogPress(int id) { TestLogLine("press\t" + std::to_string(id) + "\t" + std::to_string(Id(HotkeyCommand(gHotkeys, id)))); }

void LogChoice(const std::optional<HotkeyChoice>& c) {
    if (!c) TestLogLine("assign\tcancel");
    else TestLogLine("assign\t" + std::to_string(c->action) + "\t" + std::to_string(c->modifiers) + "\t" +
                     std::to_string(c->key));
}

// Speech reaches the screen reader when the UI thread drains the queue.
class BenchPoster : public Poster {
public:
    void post(PostedMessage m) override {
        if (!m.is<msg::Announce>() || !wxTheApp) return;
        wxTheApp->CallAfter([] { AnnouncementQueue::instance().drain(); });
    }
};
BenchPoster gPoster;

class Area : public wxWindow {
public:
    explicit Area(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

class Bench : public wxFrame {
public:
    Bench() : wxFrame(nullptr, wxID_ANY, "Tavrolune", wxDefaultPosition, wxSize(400, 150)) {
        SetIcons(AppIcons());
        area_ = new Area(this);
        SetAccessibleName(area_, "Tavrolune");
        MarkAsFiller(area_);
        area_->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) { onKey(e); });
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
            if (e.GetActive()) CallAfter([this] { area_->SetFocus(); });
            e.Skip();
        });
    }
    void focusArea() { area_->SetFocus(); }

private:
    void onKey(wxKeyEvent& e) {
        switch (e.GetKeyCode()) {
            case 'a': {
                const auto c = ShowAssignHotkeyDialog(this, HotkeyChoice{}, false);
                LogChoice(c);
                if (c) AddHotkey(gHotkeys, c->modifiers, c->key, c->action);
                break;
            }
            case 'e': {
                if (gHotkeys.items.empty()) break;
                const HotkeyAssignment h = gHotkeys.items.front();
                const auto c = ShowAssignHotkeyDialog(this, HotkeyChoice{h.action, h.modifiers, h.key}, true);
                LogChoice(c);
                if (c) EditHotkey(gHotkeys, 0, c->modifiers, c->key, c->action);
                break;
            }
            case 'g': {
                wxDialog dialog(this, wxID_ANY, "Global Hotkeys");
                auto* sizer = new wxBoxSizer(wxVERTICAL);
                sizer->Add(new GlobalHotkeysPage(&dialog, gHotkeys), 1, wxEXPAND);
                sizer->Add(new wxButton(&dialog, wxID_CANCEL, "Close"), 0, wxALL | wxALIGN_RIGHT, 8);
                dialog.SetSizerAndFit(sizer);
                MarkAsDialog(&dialog);
                dialog.ShowModal();
                TestLogLine("page\tclosed");
                break;
            }
            default: e.Skip(); return;
        }
        area_->SetFocus();
    }
    wxWindow* area_ = nullptr;
};

class BenchApp : public wxApp {
public:
    bool OnInit() override {
        UseSettingsFile(ExecutableFolder() + "Tavrolune.ini");
        LoadHotkeys(gHotkeys);
        SetHotkeyPressHandler(&LogPress);
        NameMessageBoxesByCaption();
        SetPoster(&gPoster);
        AnnouncementQueue::instance().init();
        auto* frame = new Bench;
        frame->Show();
        frame->focusArea();
        RegisterAllHotkeys(gHotkeys);
        return true;
    }
    int OnExit() override {
        UnregisterAllHotkeys(gHotkeys);
        GlobalKeys::instance().close();
        AnnouncementQueue::instance().shutdown();
        SetPoster(nullptr);
        return 0;
    }
};

}  // namespace

wxIMPLEMENT_APP(BenchApp);
