/*
 * Connects the updater's UI-thread entry points to a modal "Downloading Update" dialog. One
 * WindowPresenter lives for the whole run. Its runProgress builds a ProgressDialog on the stack
 * and blocks in the modal loop. There a timer polls the job's shared progress every 250 ms. Cancel
 * and close only set the job's cancel token. The loop ends when the updater calls endProgress
 * after the download has ended.
 */
#include "updater/UpdateWindows.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "ui/Accessibility.h"
#include "ui/WxText.h"
#include "i18n/Translate.h"
#include "updater/Updater.h"

namespace tav {

namespace {

// Fixed window ids for the dialog, its bar and its status text.
enum { kIdDialog = 995, kIdGauge = 996, kIdText = 997 };
constexpr int kRefreshMs = 250;

// "Downloading Update": a progress bar (its value readable by screen readers,
// which announce it at their own pace), the state in words, and Cancel. It
// stays until the download has ended; Cancel only asks it to stop.
class ProgressDialog : public wxDialog {
public:
    // The job is held by reference, so the dialog must not outlive the call that shows it;
    // runProgress keeps both on one stack frame.
    ProgressDialog(wxWindow* parent, UpdateJob& job)
        : wxDialog(parent, kIdDialog, Tr("Downloading Update")), job_(job), timer_(this) {
        // Made in this order so the text, which follows the button, does not
        // become the button's label; shown text, bar, button.
        gauge_ = new wxGauge(this, kIdGauge, 100, wxDefaultPosition, wxSize(320, -1));
        cancel_ = new wxButton(this, wxID_CANCEL, Tr("Cancel"));
        text_ = new wxStaticText(this, kIdText, Tr("Preparing download..."));
        SetAccessibleName(gauge_, Translate("Download progress"));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(text_, 0, wxALL | wxEXPAND, 10);
        sizer->Add(gauge_, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        sizer->Add(cancel_, 0, wxALL | wxALIGN_RIGHT, 10);
        SetSizerAndFit(sizer);
        MarkAsDialog(this);
        CentreOnParent();
        cancel_->SetFocus();

        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { job_.progress.cancel.cancel(); }, wxID_CANCEL);
        // Closing the window is treated like Cancel; the veto keeps the dialog open until
        // endProgress ends it.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
            job_.progress.cancel.cancel();
            if (e.CanVeto()) e.Veto();
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { refresh(); });
        timer_.Start(kRefreshMs);
    }

private:
    // Reads the atomic counters the download worker updates. For example, 5 MB of 20 MB received
    // gives 5242880 * 100 / 20971520 = 25 %. A total of 0 gives 0 % rather than a division by
    // zero.
    void refresh() {
        const uint64_t received = job_.progress.received.load();
        const uint64_t total = job_.progress.total.load();
        const int percent = total > 0 ? static_cast<int>(std::min<uint64_t>(received * 100 / total, 100)) : 0;
        wxString text;
        switch (job_.progress.stage.load()) {
            // While preparing, nothing changes, so the constructor's "Preparing download..." text
            // stays.
            case UpdateStage::Preparing: return;
            case UpdateStage::Downloading: {
                char amounts[64];
                std::snprintf(amounts, sizeof amounts, " %.1f MB / %.1f MB (%d%%)",
                              static_cast<double>(received) / 1048576.0, static_cast<double>(total) / 1048576.0,
                              percent);
                text = Tr("Downloading:") + wxString::FromUTF8(amounts);
                break;
            }
            case UpdateStage::Checking: text = Tr("Checking the download..."); break;
            case UpdateStage::Unpacking:
            case UpdateStage::Finished: text = Tr("Unpacking the update..."); break;
        }
        // Only real changes reach the screen reader.
        if (gauge_->GetValue() != percent) gauge_->SetValue(percent);
        if (text_->GetLabel() != text) text_->SetLabel(text);
    }

    UpdateJob& job_;
    wxTimer timer_;
    wxGauge* gauge_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxStaticText* text_ = nullptr;
};

class WindowPresenter : public DownloadPresenter {
public:
    void runProgress(UpdateJob& job) override {
        ended_ = false;
        // With no application or top window, the dialog is made without a parent.
        ProgressDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, job);
        // Points at a stack object and is cleared before runProgress returns, so endProgress never
        // touches a destroyed dialog.
        dialog_ = &dialog;
        // If endProgress already ran, the modal loop is not entered, so nothing would be left to
        // end it.
        if (!ended_) dialog.ShowModal();
        dialog_ = nullptr;
    }
    void endProgress() override {
        ended_ = true;
        // Before ShowModal, only the flag is set, and runProgress then skips the modal loop.
        if (dialog_ && dialog_->IsModal()) dialog_->EndModal(wxID_OK);
    }

private:
    ProgressDialog* dialog_ = nullptr;
    bool ended_ = false;
};

// A function-local static, so the endProgress call reaches the same object whose runProgress
// opened the dialog.
WindowPresenter& Presenter() {
    static WindowPresenter presenter;
    return presenter;
}

}  // namespace

void ShowUpdateCheckResult(const ReleaseCheckResult& result) { AnswerReleaseCheck(result, &Presenter()); }

void InstallUpdate(const std::shared_ptr<UpdateJob>& job) { FinishUpdateDownload(job, &Presenter()); }

}  // namespace tav
