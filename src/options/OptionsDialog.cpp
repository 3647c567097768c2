/*
 * Builds the options dialog from the option table: one notebook page per tab, one control per row
 * keyed by the row's id, and a separate hotkeys page. The constructor captures the program's
 * state, turns it into a form and shows it. On OK the controls are read back into a copy of that
 * form, stored over a fresh capture, and both captures go to ApplyOptionsState with the program's
 * actions plus a language action that only the dialog can supply. A drop-down list that another
 * list enables is checked again whenever values are shown or that list's choice changes.
 */
#include "options/OptionsDialog.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/Accessibility.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "effects/Effects.h"
#include "hotkeys/HotkeyDialog.h"
#include "commands/Command.h"
#include "playlist/Core.h"
#include "i18n/Translate.h"
#include "options/OptionsApply.h"
#include "options/OptionsTable.h"
#include "platform/Ui.h"
#include "controls/Volume.h"
#include "storage/Settings.h"

namespace tav {

namespace {

constexpr int kIdDialog = 500;
constexpr int kIdOk = 1;        // the resource's IDOK and IDCANCEL
constexpr int kIdCancel = 2;
// The one spacing, in pixels, used around every control and button.
constexpr int kMargin = 6;

// Shows a choice item verbatim, translated, or as a translated format filled with the item's
// value.
std::string ItemText(const ChoiceItem& item) {
    switch (item.show) {
        case ChoiceItem::Show::Verbatim: return item.text;
        case ChoiceItem::Show::Number: {
            // Translate keeps the key's conversions, so the text asks for one int.
            char text[128];
            // Example: a key such as "%d seconds" with value 5 gives "5 seconds"; snprintf cuts
            // longer results to 127 bytes.
            std::snprintf(text, sizeof text, Translate(item.text).c_str(), item.value);
            return text;
        }
        case ChoiceItem::Show::Translated: break;
    }
    return Translate(item.text);
}

std::string FileNamePart(const std::string& path) {
    // Only "/" separates directories: "a/b/room.wav" gives "room.wav", and a path without a slash
    // is returned whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A modal dialog that owns no settings itself: it shows a form made from a capture of the core and
// on OK passes what the user changed to ApplyOptionsState.
class OptionsDialog : public wxDialog {
public:
    OptionsDialog(wxWindow* owner, Core& core, std::function<void()> languageChanged)
        : wxDialog(owner, kIdDialog, Tr("Options"), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          core_(core),
          languageChanged_(std::move(languageChanged)) {
        shownState_ = CaptureOptionsState(core_);
        // Built before show, since show finds each control by its row id in controls_.
        build();
        GetSizer()->SetSizeHints(this);
        // The natural size from the sizers becomes the minimum, so resizing never cuts controls
        // off.
        SetMinSize(GetSize());
        shown_ = LoadOptionsForm(shownState_);
        show(shown_);
        MarkAsDialog(this);
        PressDefaultOnEnterInDropDowns(this);
        // Made only now, after build has filled edits_, which it is given.
        selecting_.emplace(edits_);
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
            nameDropDowns();
            // The first control of the first tab, once the dialog is shown.
            CallAfter([this] { focusFirstOf(notebook_->GetPage(0)); });
            // Skip lets the default init-dialog handling run as well.
            e.Skip();
        });
        Bind(wxEVT_CHAR_HOOK, &OptionsDialog::onKey, this);
        // OK is bound by id here; Cancel gets its own handler in build.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, kIdOk);
        CentreOnParent();
    }

private:
    // ---- Building, from the table ----
    void build() {
        notebook_ = new wxNotebook(this, wxID_ANY);
        std::array<wxWindow*, kOptionTabCount> pages{};
        std::array<wxBoxSizer*, kOptionTabCount> sizers{};
        for (int t = 0; t < kOptionTabCount; ++t) {
            // The hotkeys page brings its own layout, so its sizer stays null and is not set
            // below.
            if (static_cast<OptionTab>(t) == OptionTab::GlobalHotkeys) {
                pages[t] = new GlobalHotkeysPage(notebook_, core_.hotkeys);
                continue;
            }
            pages[t] = new wxPanel(notebook_, wxID_ANY);
            sizers[t] = new wxBoxSizer(wxVERTICAL);
        }
        for (const OptionRow& row : OptionRows()) {
            const int t = static_cast<int>(row.tab);
            if (row.kind == OptionKind::HotkeysPage) continue;
            addControl(row, pages[t], sizers[t]);
        }
        // A list enabled by another control's choice follows it.
        for (int id : dependents_)
            controls_[FindOptionRow(id)->enabledBy]->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
                updateDependents();
                e.Skip();
            });
        for (int t = 0; t < kOptionTabCount; ++t) {
            if (sizers[t]) pages[t]->SetSizer(sizers[t]);
            // Pages are added in tab order, so a page's index equals its OptionTab value.
            notebook_->AddPage(pages[t], Tr(OptionTabName(static_cast<OptionTab>(t))));
        }
        QuietTabsOnClose(this, notebook_);

        // "BTN_OK" and "BTN_CANCEL": the table's keys of the two buttons. Not the stock ids: wxGTK would
        // make them GTK's stock buttons, whose Alt+O and Alt+C would take
        // the letters of the tabs' own controls.
        auto* ok = new wxButton(this, kIdOk, Tr("BTN_OK"));
        auto* cancel = new wxButton(this, kIdCancel, Tr("BTN_CANCEL"));
        ok->SetDefault();
        SetAffirmativeId(kIdOk);
        // Enter and Escape resolve to these ids rather than the stock ones.
        SetEscapeId(kIdCancel);
        // Cancel ends the dialog without reading the controls, so nothing in the form is applied;
        // an impulse response picked meanwhile has already taken effect.
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(ok, 0, wxRIGHT, kMargin);
        buttons->Add(cancel, 0);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(notebook_, 1, wxEXPAND | wxALL, kMargin);
        sizer->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, kMargin);
        SetSizer(sizer);
    }

    void addControl(const OptionRow& row, wxWindow* page, wxBoxSizer* sizer) {
        wxWindow* control = nullptr;
        switch (row.kind) {
            case OptionKind::Check:
                control = new wxCheckBox(page, row.id, Tr(row.label));
                sizer->Add(control, 0, wxLEFT | wxRIGHT | wxTOP, kMargin);
                break;
            case OptionKind::Choice:
            case OptionKind::Device: {
                // Made after the label, so the label precedes it.
                auto* label = new wxStaticText(page, wxID_ANY, Tr(row.label));
                auto* choice = new wxChoice(page, row.id);
                // devices_ records each item's device index in list order, letting show and read
                // map between list positions and device indices.
                if (row.kind == OptionKind::Device) {
                    for (const DeviceMenuItem& d : DeviceMenuItems(core_.player)) {
                        choice->Append(Wx(d.name));
                        devices_.push_back(d.command - Id(Command::DeviceFirst));
                    }
                } else {
                    for (const ChoiceItem& item : row.items) choice->Append(Wx(ItemText(item)));
                }
                auto* line = new wxBoxSizer(wxHORIZONTAL);
                line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kMargin);
                line->Add(choice, 1, wxALIGN_CENTER_VERTICAL);
                sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kMargin);
                labels_[row.id] = label;
                control = choice;
                // Only choice rows can depend on another control.
                if (row.enabledBy) dependents_.push_back(row.id);
                break;
            }
            case OptionKind::Number:
            case OptionKind::Decimal:
            case OptionKind::Text:
            case OptionKind::Password:
            case OptionKind::ReadOnly: {
                long style = row.kind == OptionKind::Password ? wxTE_PASSWORD
                             : row.kind == OptionKind::ReadOnly ? wxTE_READONLY
                                                                : 0;
                auto* label = new wxStaticText(page, wxID_ANY, Tr(row.label));
                auto* edit = new wxTextCtrl(page, row.id, "", wxDefaultPosition, wxSize(280, -1), style);
                auto* line = new wxBoxSizer(wxHORIZONTAL);
                line->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kMargin);
                line->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
                sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, kMargin);
                // Collected for the select-on-focus helper made in the constructor.
                edits_.push_back(edit);
                control = edit;
                break;
            }
            case OptionKind::Button: {
                auto* button = new wxButton(page, row.id, Tr(row.label));
                sizer->Add(button, 0, wxLEFT | wxRIGHT | wxTOP, kMargin);
                button->Bind(wxEVT_BUTTON, [this, id = row.id](wxCommandEvent&) { onButton(id); });
                control = button;
                break;
            }
            // A note gets no entry in controls_, so show and read never touch it.
            case OptionKind::Note:
                sizer->Add(new wxStaticText(page, wxID_ANY, Tr(row.label)), 0, wxALL, kMargin);
                break;
            case OptionKind::HotkeysPage: break;
        }
        if (control) controls_[row.id] = control;
    }

    // A drop-down list takes the focus on an inner button, which gets the
    // label's name (done once the list is realized).
    void nameDropDowns() {
        for (const auto& [id, label] : labels_)
            NameDropDown(controls_[id], LabelName(label->GetLabel().utf8_string()));
    }

    // ---- Values ----
    void show(const OptionsForm& form) {
        // Form entries without a table row or a control are skipped.
        for (const auto& [id, value] : form) {
            const OptionRow* row = FindOptionRow(id);
            wxWindow* w = controls_.count(id) ? controls_[id] : nullptr;
            if (!row || !w) continue;
            if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
                check->SetValue(value.on);
            } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
                int index = value.choice;
                if (row->kind == OptionKind::Device) {
                    // A device that is not in the list selects the first item.
                    index = 0;
                    for (size_t i = 0; i < devices_.size(); ++i)
                        if (devices_[i] == value.choice) index = static_cast<int>(i);
                }
                // An index out of range leaves the list's selection as it was.
                if (index >= 0 && index < static_cast<int>(choice->GetCount())) choice->SetSelection(index);
            } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
                // ChangeValue sets the text without sending a text-changed event.
                edit->ChangeValue(Wx(value.text));
            }
        }
        updateDependents();
    }

    OptionsForm read() {
        // Starts from the form as shown, so entries without a control keep their shown values.
        OptionsForm form = shown_;
        for (auto& [id, value] : form) {
            const OptionRow* row = FindOptionRow(id);
            wxWindow* w = controls_.count(id) ? controls_[id] : nullptr;
            if (!row || !w) continue;
            if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
                value.on = check->GetValue();
            } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
                const int sel = choice->GetSelection();
                if (row->kind != OptionKind::Device) value.choice = sel;
                else if (sel >= 0 && sel < static_cast<int>(devices_.size())) value.choice = devices_[static_cast<size_t>(sel)];
            } else if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
                value.text = edit->GetValue().utf8_string();
            }
        }
        return form;
    }

    void updateDependents() {
        for (int id : dependents_) {
            const OptionRow* row = FindOptionRow(id);
            auto* by = dynamic_cast<wxChoice*>(controls_[row->enabledBy]);
            if (!by) continue;
            bool on = false;
            // Enabled only when the enabling list's selection is one of the listed choices; an
            // empty list of choices leaves it disabled.
            for (int c : row->enablingChoices) on = on || by->GetSelection() == c;
            controls_[id]->Enable(on);
            // The label is greyed together with its list.
            labels_[id]->Enable(on);
        }
    }

    // ---- Buttons ----
    void onButton(int id) {
        const OptionRow* row = FindOptionRow(id);
        if (!row) return;
        // Only a text edit can be a target; any other kind of control gives null and the picked
        // value is not shown.
        auto* target = dynamic_cast<wxTextCtrl*>(controls_.count(row->target) ? controls_[row->target] : nullptr);
        switch (row->action) {
            case ButtonAction::PickFolder: {
                wxDirDialog picker(this, Tr(row->title), target ? target->GetValue() : wxString(),
                                   wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
                if (picker.ShowModal() == wxID_OK && target) target->ChangeValue(picker.GetPath());
                break;
            }
            case ButtonAction::PickFile:
            case ButtonAction::PickImpulse: {
                const std::string filter = row->filter;
                const size_t bar = filter.find('|');
                // The part before the first "|" is a description to translate and the rest, bar
                // included, stays as written: "Audio files|*.wav" becomes the translated
                // description plus "|*.wav".
                const wxString shown = Tr(filter.substr(0, bar).c_str()) + Wx(filter.substr(bar));
                wxFileDialog picker(this, Tr(row->title), "", "", shown, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                if (picker.ShowModal() != wxID_OK) break;
                const std::string path = picker.GetPath().utf8_string();
                if (row->action == ButtonAction::PickFile) {
                    if (target) target->ChangeValue(Wx(path));
                    break;
                }
                // Takes effect at once, whatever becomes of the dialog. A file
                // the engine refuses is still remembered; the previous room stays.
                Effects& fx = core_.player.effects();
                // The cleaned path is both stored and loaded, so the two always agree.
                fx.stored().ConvolutionIR = CleanSettingText(path, kPathChars);
                fx.convolution().load(fx.stored().ConvolutionIR);
                // The edit shows only the file name of the stored path.
                if (target) target->ChangeValue(Wx(FileNamePart(fx.stored().ConvolutionIR)));
                break;
            }
            case ButtonAction::ResetOrder: ResetListOrders(); break;
            case ButtonAction::None: break;
        }
    }

    void onOk() {
        // Before and after start as the same fresh capture, so a change made while the dialog was
        // open, such as a picked impulse response, is already in before.
        OptionsState after = CaptureOptionsState(core_);
        const OptionsState before = after;
        StoreOptionsForm(shown_, read(), after);  // refused entries keep their setting
        OptionsActions actions = ProgramOptionsActions(core_);
        actions.languageChanged = [this](const std::string& code) {
            SetLanguage(code);
            if (languageChanged_) languageChanged_();
            // SetLanguage alters only the flag; texts already on screen change only through the
            // caller's callback or a restart.
            ShowMessageBox(Translate("Language change will fully apply after restart."), BoxIcon::Information,
                           "Tavrolune");
        };
        ApplyOptionsState(core_.settings, before, after, actions);
        EndModal(wxID_OK);
    }

    // ---- Keys ----
    void onKey(wxKeyEvent& e) {
        if (const int direction = TabSwitchDirection(e.GetKeyCode(), e.GetModifiers()); direction != 0) {
            const int count = static_cast<int>(notebook_->GetPageCount());
            // Wraps around: with 5 tabs, on tab 0 with direction -1, (0 - 1 + 5) % 5 selects tab
            // 4.
            const int next = (notebook_->GetSelection() + direction + count) % count;
            notebook_->SetSelection(static_cast<size_t>(next));
            focusFirstOf(notebook_->GetPage(static_cast<size_t>(next)));
            // Returns without Skip, so the key is consumed.
            return;
        }
        e.Skip();
    }

    // The first control of a tab takes the focus, as a click on the tab would leave it.
    static bool focusFirstOf(wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard() &&
                !dynamic_cast<wxStaticText*>(child)) {
                child->SetFocus();
                return true;
            }
            if (focusFirstOf(child)) return true;
        }
        return false;
    }

    Core& core_;
    std::function<void()> languageChanged_;
    wxNotebook* notebook_ = nullptr;
    OptionsState shownState_;
    // The form as first shown: the base that read copies and the comparison StoreOptionsForm
    // receives on OK.
    OptionsForm shown_;
    // Every made control by its row id; notes and the hotkeys page have none.
    std::map<int, wxWindow*> controls_;
    std::map<int, wxStaticText*> labels_;  // of the drop-down lists
    std::vector<int> devices_;             // device index of each item of the device list
    // Ids of choice rows that another control enables.
    std::vector<int> dependents_;
    std::vector<wxWindow*> edits_;
    // Optional because it can only be made once edits_ has been filled.
    std::optional<SelectAfterFocus> selecting_;
};

}  // namespace

void ShowOptionsDialog(wxWindow* owner, Core& core, std::function<void()> languageChanged) {
    // A stack object: the dialog lives only as long as the modal loop and is destroyed when this
    // returns.
    OptionsDialog dialog(owner, core, std::move(languageChanged));
    dialog.ShowModal();
}

}  // namespace tav
