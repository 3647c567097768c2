/*
 * Keeps the UI services the program registers in one global pointer and forwards message boxes and
 * menu checks to it, with console fallbacks while none is set.
 */
#include "platform/Ui.h"

#include <cstdio>

namespace tav {

namespace {
UiServices* gUi = nullptr;
}

void SetUiServices(UiServices* ui) { gUi = ui; }
UiServices* GetUiServices() { return gUi; }

int ShowMessageBox(const std::string& text, BoxIcon icon, const std::string& caption, BoxButtons buttons) {
    if (gUi) return gUi->messageBox(text, caption, icon, buttons);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // Fallback answers are Yes for YesNo and YesNoCancel, and Ok for Ok and OkCancel.
    switch (buttons) {
        case BoxButtons::YesNo:
        case BoxButtons::YesNoCancel: return kBoxYes;
        default: return kBoxOk;
    }
}

void SetMenuCheck(int command, bool checked) {
    // Without UI services the check is dropped.
    if (gUi) gUi->setMenuCheck(command, checked);
}

}  // namespace tav
