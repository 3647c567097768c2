#include "resources/TranslateMenu.h"

#include <wx/log.h>
#include <wx/menu.h>

#include "i18n/Translate.h"
#include "resources/MainMenu.h"

namespace tav {

namespace {

wxString Translated(const std::string& english) { return wxString::FromUTF8(Translate(english)); }

}  // namespace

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
                item->SetItemLabel(wxString::FromUTF8(MenuItemLabel(Translate(e.text), e)));
        }
    }
}

}  // namespace tav
