#include "i18n/TranslateWindows.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "i18n/Translate.h"
#include "resources/MainMenu.h"

namespace tav {

namespace {

wxString Translated(const std::string& english) { return wxString::FromUTF8(Translate(english)); }
wxString Translated(const wxString& english) {
    if (english.empty()) return english;
    return Translated(english.utf8_string());
}

// Only controls whose text the program wrote: never an edit's content.
bool HasAuthoredLabel(wxWindow* w) {
    return dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
           dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w);
}

void TranslateChildren(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (HasAuthoredLabel(child)) {
            const wxString label = child->GetLabel();
            const wxString translated = Translated(label);
            if (translated != label) child->SetLabel(translated);
        }
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child)) {
            for (size_t i = 0; i < book->GetPageCount(); ++i) {
                const wxString text = book->GetPageText(i);
                const wxString translated = Translated(text);
                if (translated != text) book->SetPageText(i, translated);
            }
        }
        if (!dynamic_cast<wxTopLevelWindow*>(child)) TranslateChildren(child);
    }
}

}  // namespace

void TranslateDialog(wxWindow* window) {
    if (!window) return;
    TranslateChildren(window);
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
        const wxString title = top->GetTitle();
        const wxString translated = Translated(title);
        if (translated != title) top->SetTitle(translated);
    }
}

// Sets every label of menu from the resource entries, so the menu can be
// translated again into either language: items by their id, submenus in
// their order (the items made at run time inside them are left alone).
void TranslateMenu(wxMenu* menu, const std::vector<MenuEntry>& entries) {
    if (!menu) return;
    wxLogNull quiet;  // GTK's complaints about shortcuts it will not bind
    std::vector<wxMenuItem*> submenus;
    for (wxMenuItem* item : menu->GetMenuItems())
        if (item->IsSubMenu()) submenus.push_back(item);
    size_t nextSubmenu = 0;
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Submenu) {
            if (nextSubmenu >= submenus.size()) continue;
            wxMenuItem* item = submenus[nextSubmenu++];
            item->SetItemLabel(Translated(e.text));
            TranslateMenu(item->GetSubMenu(), e.children);
        } else if (e.kind != MenuEntry::Kind::Separator) {
            if (wxMenuItem* item = menu->FindItem(MenuItemIdForCommand(e.id)))
                item->SetItemLabel(Translated(e.text));
        }
    }
}

}  // namespace tav
