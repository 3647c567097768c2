#include "app/ShutdownSignals.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <wx/dialog.h>
#include <wx/evtloop.h>

#include "platform/Log.h"

namespace tav {

namespace {

constexpr std::chrono::milliseconds kNestedLoopPatience{1500};

std::function<void()> gClose, gSaveNow;
bool gEnding = false;
std::chrono::steady_clock::time_point gGiveUp;

void DismissModalLoops() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = wxDynamicCast(w, wxDialog); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    // Message boxes and file choosers are GTK's own dialogs, run by gtk_dialog_run.
    GList* all = gtk_window_list_toplevels();
    for (GList* i = all; i; i = i->next)
        if (GTK_IS_DIALOG(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data)))
            gtk_dialog_response(GTK_DIALOG(i->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(all);
}

gboolean CloseWhenUnwound(gpointer) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->IsMain()) {
        // A copy: the close itself lets go of the callbacks.
        if (auto close = gClose) close();
        return G_SOURCE_REMOVE;
    }
    // No loop yet: the window is still being made; it closes once the main
    // loop runs. A nested loop is given a little time to end.
    if (!loop) {
        gGiveUp = std::chrono::steady_clock::now() + kNestedLoopPatience;
    } else if (std::chrono::steady_clock::now() >= gGiveUp) {
        WriteLog("EXIT", "A nested loop did not end: saving and ending in place");
        if (auto save = gSaveNow) save();
        std::_Exit(0);
    }
    DismissModalLoops();
    return G_SOURCE_CONTINUE;
}

gboolean OnSignal(gpointer data) {
    const int sig = GPOINTER_TO_INT(data);
    if (!gEnding) {
        gEnding = true;
        WriteLog("EXIT", std::string("Ending on signal ") + (sigabbrev_np(sig) ? sigabbrev_np(sig) : "?"));
        gGiveUp = std::chrono::steady_clock::now() + kNestedLoopPatience;
        DismissModalLoops();
        // From a fresh main-loop iteration, after the dismissed loops unwind.
        g_timeout_add(50, CloseWhenUnwound, nullptr);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

void HandleTerminationSignals(std::function<void()> close, std::function<void()> saveNow) {
    gClose = std::move(close);
    gSaveNow = std::move(saveNow);
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, OnSignal, GINT_TO_POINTER(sig));
}

}  // namespace tav
