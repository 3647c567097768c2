#include "hotkeys/HotkeyCtrl.h"

#include <gdk/gdk.h>

#include "i18n/Translate.h"
#include "platform/KeyMap.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

bool IsModifierKey(int code) {
    return code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL ||
           code == WXK_WINDOWS_LEFT || code == WXK_WINDOWS_RIGHT || code == WXK_MENU || code == WXK_CAPITAL ||
           code == WXK_NUMLOCK;
}

unsigned ModifiersOf(const wxKeyEvent& e) {
    unsigned m = 0;
    if (e.AltDown()) m |= kModAlt;
    if (e.ControlDown()) m |= kModCtrl;
    if (e.ShiftDown()) m |= kModShift;
    return m;
}

// The key's own keysym (level 0 of its first group), so Shift+1 is the 1 key.
unsigned long BaseKeysym(const wxKeyEvent& event) {
    const guint hardware = event.GetRawKeyFlags();
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    unsigned long found = 0;
    if (keymap && hardware && gdk_keymap_get_entries_for_keycode(keymap, hardware, &keys, &keyvals, &n)) {
        for (gint i = 0; i < n && !found; ++i)
            if (keys[i].group == 0 && keys[i].level == 0) found = keyvals[i];
        g_free(keys);
        g_free(keyvals);
    }
    return found ? found : event.GetRawKeyCode();
}

}  // namespace

HotkeyCtrl::HotkeyCtrl(wxWindow* parent, wxWindowID id)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(220, -1), wxTE_PROCESS_ENTER) {
    Bind(wxEVT_CHAR_HOOK, &HotkeyCtrl::onCharHook, this);
    Bind(wxEVT_TEXT, &HotkeyCtrl::onText, this);
    // Enter belongs to the dialog (its OK button).
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        wxWindow* top = wxGetTopLevelParent(this);
        if (wxWindow* ok = top ? top->FindWindow(wxID_OK) : nullptr) {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        }
    });
    showStored();
}

bool HotkeyCtrl::KeyOfPress(const wxKeyEvent& event, unsigned* modifiers, unsigned* vk) {
    const int code = event.GetKeyCode();
    if (IsModifierKey(code) || event.MetaDown() || (event.GetModifiers() & wxMOD_META)) return false;
    const unsigned m = ModifiersOf(event);
    // Moving on and the dialog's own keys stay theirs when no other modifier is held.
    if ((m & ~kModShift) == 0 && code == WXK_TAB) return false;
    if (m == 0 && (code == WXK_ESCAPE || code == WXK_RETURN || code == WXK_NUMPAD_ENTER)) return false;
    const unsigned key = VirtualKeyOfKeysym(BaseKeysym(event));
    if (key == 0) return false;
    *modifiers = m;
    *vk = key;
    return true;
}

void HotkeyCtrl::setHotkey(unsigned modifiers, unsigned vk) {
    // The field cannot show the Win key: a stored Win+key keeps its other parts.
    modifiers_ = modifiers & (kModAlt | kModCtrl | kModShift);
    key_ = vk;
    showStored();
}

void HotkeyCtrl::onCharHook(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const unsigned m = ModifiersOf(event);
    if (m == 0 && (code == WXK_BACK || code == WXK_DELETE)) {
        setHotkey(0, 0);
        Speak(Translate("None"));
        return;
    }
    unsigned mods = 0, vk = 0;
    if (KeyOfPress(event, &mods, &vk)) {
        setHotkey(mods, vk);
        // Screen readers do not read a field's new text by themselves: say it.
        Speak(FormatHotkeyName(modifiers_, key_));
        return;
    }
    // A modifier alone waits for its key; the field says nothing yet.
    if (IsModifierKey(code)) return;
    event.Skip();
}

void HotkeyCtrl::onText(wxCommandEvent&) {
    // Nothing is typed or pasted into the field: it shows the combination.
    const wxString expected = key_ ? wxString::FromUTF8(FormatHotkeyName(modifiers_, key_))
                                   : wxString::FromUTF8(Translate("None"));
    if (GetValue() != expected) CallAfter([this] { showStored(); });
}

void HotkeyCtrl::show(const wxString& text) {
    if (GetValue() == text) return;
    ChangeValue(text);
    SetInsertionPointEnd();
}

void HotkeyCtrl::showStored() {
    show(key_ ? wxString::FromUTF8(FormatHotkeyName(modifiers_, key_)) : wxString::FromUTF8(Translate("None")));
}

}  // namespace tav
