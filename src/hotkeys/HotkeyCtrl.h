#pragma once
// A field that records a key combination: the user presses it and the field
// shows it as text ("Ctrl+Alt+P"), which screen readers read like any text
// field; the combination is also spoken as it is recorded. Tab and Shift+Tab move on, Enter and Escape reach the dialog,
// Backspace or Delete alone empty it. Modifiers: 1 Alt, 2 Ctrl, 4 Shift (the
// Win key cannot be recorded).
#include <wx/textctrl.h>

namespace tav {

class HotkeyCtrl : public wxTextCtrl {
public:
    HotkeyCtrl(wxWindow* parent, wxWindowID id);

    void setHotkey(unsigned modifiers, unsigned vk);
    unsigned modifiers() const { return modifiers_; }
    unsigned key() const { return key_; }  // 0 = none

    // What a key press records: false when the press is not a key to record
    // (navigation, a modifier alone, the Win key).
    static bool KeyOfPress(const wxKeyEvent& event, unsigned* modifiers, unsigned* vk);

private:
    void onCharHook(wxKeyEvent& event);
    void onText(wxCommandEvent& event);
    void show(const wxString& text);
    void showStored();

    unsigned modifiers_ = 0;
    unsigned key_ = 0;
};

}  // namespace tav
