/*
 * Turns the preset menu data into a wxMenu, shows it as a popup over a window and returns the
 * chosen command. It also prompts for a name under which to save a preset. Append walks the item
 * tree recursively and escapes ampersands only in preset-name items, so fixed texts keep their
 * mnemonics.
 */
#include "controls/PresetMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include "controls/Presets.h"
#include "i18n/Translate.h"
#include "ui/Accessibility.h"
#include "ui/TextPrompt.h"

namespace tav {

namespace {

// A name is shown as stored: "&" is a character, not a mnemonic.
wxString Literal(const std::string& text) {
    wxString s = wxString::FromUTF8(text);
    // Without the doubling, a stored name "A&B" would show as "AB" with B as its mnemonic.
    s.Replace("&", "&&");
    return s;
}

void Append(wxMenu* menu, const std::vector<PresetMenuItem>& items, bool names) {
    using K = PresetMenuItem::Kind;
    for (const PresetMenuItem& item : items) {
        // Items whose ids lie from the first load id up to, but not including, the save id are
        // stored names. The Save item and the submenu titles keep their mnemonics.
        const bool isName = names && item.id >= kPresetLoadFirst && item.id < kPresetSave;
        const wxString text = isName ? Literal(item.text) : wxString::FromUTF8(item.text);
        switch (item.kind) {
            case K::Item: menu->Append(item.id, text); break;
            case K::Disabled: menu->Append(wxID_ANY, text)->Enable(false); break;
            case K::Separator: menu->AppendSeparator(); break;
            case K::Submenu: {
                // The submenu is handed to its parent by AppendSubMenu, and wxWidgets deletes it
                // with the parent menu.
                auto* sub = new wxMenu;
                Append(sub, item.children, names);
                menu->AppendSubMenu(sub, text);
                break;
            }
        }
    }
}

}  // namespace

Command ShowPresetMenu(wxWindow* window) {
    if (!window) return Command::Nothing;
    wxMenu menu;
    NamePopupMenu(&menu, Translate("Effect presets"));
    Append(&menu, PresetMenu(), true);
    const wxPoint mouse = wxGetMousePosition();
    const wxRect frame = window->GetScreenRect();
    // When the pointer is elsewhere, for example when the menu is opened from the keyboard, the
    // menu appears 20 by 40 pixels inside the window's top-left corner.
    const wxPoint at = frame.Contains(mouse) ? mouse : frame.GetTopLeft() + wxPoint(20, 40);
    window->Raise();
    const int chosen = window->GetPopupMenuSelectionFromUser(menu, window->ScreenToClient(at));
    const Command command = CommandOf(chosen);
    // Any selection outside the load-to-save range, including a dismissed menu, becomes
    // Command::Nothing.
    return InRange(command, Command::LoadPresetFirst, Command::SavePresetAsNew) ? command : Command::Nothing;
}

void AskAndSavePreset(wxWindow* parent, const Player& player) {
    TextPrompt prompt;
    prompt.dialogId = 915;
    prompt.caption = "Save Effect Preset";
    prompt.label = "Preset &name:";
    prompt.editId = 916;
    prompt.maxLength = 127;
    // Cancel yields no text, and nothing is saved.
    if (auto name = AskForText(parent, prompt)) SavePresetNamed(player, *name);
}

}  // namespace tav
