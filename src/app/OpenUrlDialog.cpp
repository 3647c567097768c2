/*
 * Asks for a stream URL in a text prompt. The prompt is prefilled from the clipboard when the
 * clipboard's Unicode text passes IsUrlPrefill, cut to kMaxUrlLength characters.
 */
#include "app/OpenUrlDialog.h"

#include <wx/clipbrd.h>

#include "app/ShellActions.h"
#include "ui/TextPrompt.h"

namespace tav {

namespace {

enum { kIdUrlEdit = 651 };

// Returns empty when the clipboard cannot be opened, holds no Unicode text, or its text is
// rejected. The clipboard is closed before the check.
wxString ClipboardUrl() {
    wxString text;
    wxClipboard* clip = wxTheClipboard;
    if (!clip || !clip->Open()) return text;
    if (clip->IsSupported(wxDF_UNICODETEXT)) {
        wxTextDataObject data;
        if (clip->GetData(data)) text = data.GetText();
    }
    clip->Close();
    if (!IsUrlPrefill(text.utf8_string())) return {};
    return text.Left(kMaxUrlLength);
}

}  // namespace

std::string AskForStreamUrl(wxWindow* parent) {
    TextPrompt prompt;
    prompt.dialogId = 650;
    prompt.caption = "Open URL";
    prompt.label = "Enter stream &URL (http/https):";
    prompt.editId = kIdUrlEdit;
    prompt.width = 380;
    prompt.maxLength = kMaxUrlLength;
    prompt.initial = ClipboardUrl().utf8_string();
    // An empty result from AskForText becomes an empty string.
    return AskForText(parent, prompt).value_or("");
}

}  // namespace tav
