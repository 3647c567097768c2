#pragma once
// The "Assign Global Hotkey" dialog and the Global Hotkeys page that lists the
// assignments (the Options dialog shows the page on its tab).
#include <optional>
#include <string>

#include <wx/panel.h>

#include "storage/Settings.h"

class wxCheckBox;
class wxListBox;

namespace tav {

struct HotkeyChoice {
    int action = 0;
    unsigned modifiers = 0;  // 1 Alt, 2 Ctrl, 4 Shift
    unsigned key = 0;
};

// Modal over parent. edit: the title is "Edit Global Hotkey", else "Add
// Global Hotkey". The choice on OK; nothing on Cancel.
std::optional<HotkeyChoice> ShowAssignHotkeyDialog(wxWindow* parent, const HotkeyChoice& initial, bool edit);

// Check box 544, list 540, buttons 541 Add, 542 Edit, 543 Remove: every
// change takes effect and is saved at once.
class GlobalHotkeysPage : public wxPanel {
public:
    GlobalHotkeysPage(wxWindow* parent, HotkeyList& hotkeys);

private:
    void fill(int select);
    void onAdd();
    void onEdit();
    void onRemove();
    void onEnabled();
    // said: the translated result, "%s" standing for the entry.
    void showResult(int index, std::string said);

    HotkeyList& hotkeys_;
    wxCheckBox* enabled_ = nullptr;
    wxListBox* list_ = nullptr;
};

}  // namespace tav
