/*
 * Runs blocking network work on a worker thread while the UI thread keeps dispatching events, so
 * the dialog repaints but takes no input. For the length of the wait, RunNetworkWait installs a
 * WaitFilter. The filter swallows input events and turns Escape or any close request into a cancel
 * of the shared CancelToken. It also remembers non-dialog windows that were asked to close, and
 * asks them again once the worker has joined.
 */
#include "ui/NetworkWait.h"

#include <atomic>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/weakref.h>
#include <wx/evtloop.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/Http.h"

namespace tav {

namespace {

// Sees every event before its window does, for as long as the wait lasts.
class WaitFilter : public wxEventFilter {
public:
    explicit WaitFilter(CancelToken& token) : token_(token) { wxEvtHandler::AddFilter(this); }
    ~WaitFilter() override { wxEvtHandler::RemoveFilter(this); }
    WaitFilter(const WaitFilter&) = delete;
    WaitFilter& operator=(const WaitFilter&) = delete;

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_CHAR_HOOK || type == wxEVT_KEY_DOWN) {
            // Every key press is swallowed, Escape included; only Escape also cancels.
            if (static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE) token_.cancel();
            return Event_Processed;
        }
        if (type == wxEVT_CLOSE_WINDOW) {
            // The waiting dialog closes once the wait has ended; another
            // window asked to close (the main window at a signal) is asked
            // again then, so the request is not lost.
            token_.cancel();
            if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow); window && !wxDynamicCast(window, wxDialog))
                closeLater_.emplace_back(window);
            return Event_Processed;
        }
        if (type == wxEVT_KEY_UP || type == wxEVT_CHAR || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP ||
            type == wxEVT_LEFT_DCLICK || type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP ||
            type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MOUSEWHEEL ||
            type == wxEVT_BUTTON || type == wxEVT_LISTBOX || type == wxEVT_LISTBOX_DCLICK ||
            type == wxEVT_TEXT_ENTER || type == wxEVT_CHOICE || type == wxEVT_COMBOBOX || type == wxEVT_MENU ||
            type == wxEVT_CONTEXT_MENU)
            return Event_Processed;
        // All other events, paint among them, get normal handling, so the dialog still redraws.
        return Event_Skip;
    }

    void closeWindowsAskedMeanwhile() {
        for (wxWeakRef<wxWindow>& window : closeLater_)
            if (window) window->GetEventHandler()->CallAfter([w = window] {
                if (w) w->Close();
            });
    }

private:
    CancelToken& token_;
    std::vector<wxWeakRef<wxWindow>> closeLater_;
};

}  // namespace

WaitResult RunNetworkWait(const std::function<void()>& work) {
    CancelToken token;
    std::atomic<bool> done{false};
    // Captures token and done by reference; the join below keeps both alive until the thread has
    // ended.
    std::thread worker([&] {
        {
            CancelScope scope(&token);
            try {
                work();
            } catch (...) {
                // Nothing may escape the thread; the caller sees what work left.
            }
        }
        // done is set only after the CancelScope has closed, and wxWakeUpIdle wakes a loop that is
        // idling so the polling below sees it soon.
        done.store(true, std::memory_order_release);
        wxWakeUpIdle();
    });
    WaitFilter filter(token);
    {
        wxBusyCursor busy;
        while (!done.load(std::memory_order_acquire)) {
            // Blocks at most 50 ms for events, so done is checked about 20 times a second; with no
            // active loop it sleeps 20 ms instead.
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(50);
            else wxMilliSleep(20);
            if (wxTheApp) wxTheApp->ProcessPendingEvents();
        }
    }
    worker.join();
    filter.closeWindowsAskedMeanwhile();
    return token.cancelled() ? WaitResult::Cancelled : WaitResult::Done;
}

}  // namespace tav
