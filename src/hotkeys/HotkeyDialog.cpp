/*
 * Builds the Global Hotkeys settings page and the modal dialog that adds or edits one assignment.
 * The page lists hotkeys_.items as text lines, and Add or Edit open the assign dialog, which
 * yields an action and key combination only after a valid OK. The page then changes the HotkeyList
 * through AddHotkey, EditHotkey or RemoveHotkey, refills the list and speaks the result. The
 * enable box writes straight through SetHotkeysEnabled. The page keeps a reference to the
 * HotkeyList, which must outlive it.
 */
#include "hotkeys/HotkeyDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "hotkeys/HotkeyCtrl.h"
#include "hotkeys/Hotkeys.h"
#include "ui/Accessibility.h"
#include "ui/DialogAccess.h"
#include "ui/WxText.h"
#include "i18n/Translate.h"
#include "platform/KeyMap.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

enum : int {
    kHotkeyControlId = 601,
    kActionComboId = 602,
    kListId = 540,
    kAddId = 541,
    kEditId = 542,
    kRemoveId = 543,
    kEnabledId = 544,
};

class AssignDialog : public wxDialog {
public:
    AssignDialog(wxWindow* parent, const HotkeyChoice& initial, bool edit)
        : wxDialog(parent, 600, Tr(edit ? "Edit Global Hotkey" : "Add Global Hotkey")) {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Each label comes right before its control, so it names it.
        auto* actionLabel = new wxStaticText(this, wxID_ANY, Tr("&Action:"));
        action_ = new wxChoice(this, kActionComboId);
        for (const HotkeyAction& a : HotkeyActions()) action_->Append(wxString::FromUTF8(a.name));
        // Actions are appended in HotkeyActions() order, so the selection index is the action
        // number. An action outside 0 to kActionCount-1 falls back to the first.
        action_->SetSelection(initial.action >= 0 && initial.action < HotkeyList::kActionCount ? initial.action : 0);
        auto* keyLabel = new wxStaticText(this, wxID_ANY, Tr("&Hotkey:"));
        hotkey_ = new HotkeyCtrl(this, kHotkeyControlId);
        // A zero key means no hotkey yet, so the field keeps its empty state.
        if (initial.key) hotkey_->setHotkey(initial.modifiers, initial.key);
        wxSizer* buttons = OkCancelRow(this);

        sizer->Add(actionLabel, 0, wxLEFT | wxRIGHT | wxTOP, 12);
        sizer->Add(action_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
        sizer->Add(keyLabel, 0, wxLEFT | wxRIGHT | wxTOP, 12);
        sizer->Add(hotkey_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
        sizer->Add(buttons, 0, wxEXPAND | wxALL, 12);
        SetSizerAndFit(sizer);
        MarkAsDialog(this);
        PressDefaultOnEnterInDropDowns(this);
        NameChoice(action_, Translate("Action:"));
        CentreOnParent();
        action_->SetFocus();
        // Binding OK here takes over the dialog's closing, so onOk can keep it open while the
        // hotkey is invalid.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
    }

    HotkeyChoice choice() const {
        // No selection (-1) is returned as action 0.
        return {action_->GetSelection() < 0 ? 0 : action_->GetSelection(), hotkey_->modifiers(), hotkey_->key()};
    }

private:
    void onOk() {
        if (hotkey_->key() == 0) {
            wxMessageBox(Tr("Please enter a hotkey."), Tr("Error"), wxOK | wxICON_WARNING, this);
            hotkey_->SetFocus();
            return;
        }
        // A key alone is refused. setHotkey keeps only the Alt, Ctrl and Shift bits, so these are
        // the only modifiers that count.
        if (hotkey_->modifiers() == 0) {
            wxMessageBox(Tr("Global hotkeys require at least one modifier key (Ctrl, Alt, or Shift)."), Tr("Error"),
                         wxOK | wxICON_WARNING, this);
            hotkey_->SetFocus();
            return;
        }
        // This is the only place the dialog closes with wxID_OK, so a returned choice always has a
        // key and a modifier.
        EndModal(wxID_OK);
    }

    wxChoice* action_ = nullptr;
    HotkeyCtrl* hotkey_ = nullptr;
};

}  // namespace

// Any result but OK gives nullopt; otherwise the dialog's action and combination.
std::optional<HotkeyChoice> ShowAssignHotkeyDialog(wxWindow* parent, const HotkeyChoice& initial, bool edit) {
    AssignDialog dialog(parent, initial, edit);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.choice();
}

GlobalHotkeysPage::GlobalHotkeysPage(wxWindow* parent, HotkeyList& hotkeys)
    : wxPanel(parent, wxID_ANY), hotkeys_(hotkeys) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    enabled_ = new wxCheckBox(this, kEnabledId, Tr("&Enable global hotkeys"));
    enabled_->SetValue(hotkeys_.Enabled);
    auto* listLabel = new wxStaticText(this, wxID_ANY, Tr("Global &hotkeys:"));
    list_ = new wxListBox(this, kListId, wxDefaultPosition, wxSize(360, 160));
    NameListBox(list_, Translate("Global hotkeys:"));
    auto* add = new wxButton(this, kAddId, Tr("&Add..."));
    auto* edit = new wxButton(this, kEditId, Tr("E&dit..."));
    auto* remove = new wxButton(this, kRemoveId, Tr("&Remove"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(add, 0, wxRIGHT, 8);
    buttons->Add(edit, 0, wxRIGHT, 8);
    buttons->Add(remove, 0);
    sizer->Add(enabled_, 0, wxALL, 8);
    sizer->Add(listLabel, 0, wxLEFT | wxRIGHT, 8);
    sizer->Add(list_, 1, wxEXPAND | wxALL, 8);
    sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizer(sizer);
    // The checkbox starts from hotkeys_.Enabled and the list from hotkeys_.items with the first
    // row selected.
    fill(0);
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onAdd(); });
    edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onEdit(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onRemove(); });
    enabled_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { onEnabled(); });
    // The list's own keys: Enter edits, Delete removes.
    list_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        // Enter and Delete act only with no modifier held; other keys are skipped on so the list
        // box keeps its usual navigation.
        if (e.GetModifiers() == wxMOD_NONE && (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER))
            onEdit();
        else if (e.GetModifiers() == wxMOD_NONE && e.GetKeyCode() == WXK_DELETE)
            onRemove();
        else
            e.Skip();
    });
}

void GlobalHotkeysPage::fill(int select) {
    list_->Clear();
    for (const HotkeyAssignment& h : hotkeys_.items) list_->Append(wxString::FromUTF8(HotkeyListLine(h)));
    const int count = static_cast<int>(list_->GetCount());
    // Clamps select into range. After the last of 3 items is removed, fill(2) with 2 rows selects
    // row 1. An empty list gets no selection.
    if (count > 0) list_->SetSelection(std::min(std::max(select, 0), count - 1));
}

void GlobalHotkeysPage::onAdd() {
    const auto chosen = ShowAssignHotkeyDialog(this, HotkeyChoice{}, false);
    if (!chosen) return;
    // The index AddHotkey returns is used both to select the row and to announce it. A negative or
    // too-large index selects a clamped row and speaks nothing.
    const int index = AddHotkey(hotkeys_, chosen->modifiers, chosen->key, chosen->action);
    fill(index);
    showResult(index, Translate("Hotkey added: %s"));
}

// The list takes the focus on the entry just made, where the user goes on
// from (the toolkit would give it back to the first control of the page),
// and the result is said.
void GlobalHotkeysPage::showResult(int index, std::string said) {
    // Run later, after the toolkit has moved focus, so this focus change is the one that stays.
    list_->CallAfter([this, index] {
        list_->SetFocus();
        if (index >= 0 && index < static_cast<int>(list_->GetCount())) list_->SetSelection(index);
    });
    if (index < 0 || index >= static_cast<int>(hotkeys_.items.size())) return;
    // The first "%s" is replaced by the item's list line; text without it is spoken as it is.
    if (const size_t at = said.find("%s"); at != std::string::npos)
        said.replace(at, 2, HotkeyListLine(hotkeys_.items[static_cast<size_t>(index)]));
    Speak(said);
}

void GlobalHotkeysPage::onEdit() {
    const int index = list_->GetSelection();
    // Nothing happens without a selection or when the row has no matching item.
    if (index < 0 || index >= static_cast<int>(hotkeys_.items.size())) return;
    const HotkeyAssignment& h = hotkeys_.items[static_cast<size_t>(index)];
    const auto chosen = ShowAssignHotkeyDialog(this, HotkeyChoice{h.action, h.modifiers, h.key}, true);
    if (!chosen) return;
    EditHotkey(hotkeys_, index, chosen->modifiers, chosen->key, chosen->action);
    // fill and showResult reuse the row index, selecting and announcing whatever item EditHotkey
    // leaves there.
    fill(index);
    showResult(index, Translate("Hotkey updated: %s"));
}

void GlobalHotkeysPage::onRemove() {
    const int index = list_->GetSelection();
    if (index < 0 || index >= static_cast<int>(hotkeys_.items.size())) return;
    RemoveHotkey(hotkeys_, index);
    // fill(index) selects the item that moved into the removed row, or the new last row when the
    // last one went.
    fill(index);
    Speak(Translate("Hotkey removed"));
}

void GlobalHotkeysPage::onEnabled() { SetHotkeysEnabled(hotkeys_, enabled_->GetValue()); }

}  // namespace tav
