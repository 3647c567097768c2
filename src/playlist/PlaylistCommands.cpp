/*
 * Runs the playlist commands that need a window or the clipboard. Add Folder opens a folder
 * chooser and hands the chosen folder to StartAddFolderScan. Save asks for a file name and writes
 * the playlist with WriteM3uFile. Paste reads file names or text off the clipboard as media
 * locations. The Open dialog's filter string is built from the same filter tables as the save
 * dialog's. Each command returns without change on Cancel or an empty answer.
 */
#include "playlist/PlaylistCommands.h"

#include <gtk/gtk.h>

#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Ui.h"
#include "playlist/AddFolder.h"
#include "playlist/FolderScan.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistFiles.h"
#include "playlist/PlaylistManagerDialog.h"
#include "playlist/SupportedTypes.h"
#include "speech/AnnouncementQueue.h"
#include "ui/WxText.h"

namespace tav {

namespace {

// Joins the filters into the wxWidgets wildcard form of alternating name and pattern fields. For
// example, filters A with "*.m3u" and B with "*" give "A|*.m3u|B|*". Names are translated and
// patterns kept as given; no filters give an empty string.
wxString Wildcard(std::span<const FileFilter> filters) {
    wxString wildcard;
    for (const FileFilter& f : filters) {
        if (!wildcard.empty()) wildcard += "|";
        wildcard += Tr(f.name) + "|" + f.patterns;
    }
    return wildcard;
}

}  // namespace

void AddFolderCommand(wxWindow* owner, Core& core) {
    // The chooser opens in a real folder: shown without one it lists recent
    // files, where no folder can be chosen and its Open button stays off.
    std::string start = UserMusicFolder();
    // Falls back to the home folder so the chooser always starts in a folder that exists.
    if (!PathExists(start)) start = wxGetHomeDir().utf8_string();
    wxDirDialog dialog(owner, Tr("Select folder to add to playlist"), wxString::FromUTF8(start),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    // Only existing folders can be chosen: no new-folder button.
    if (GtkWidget* chooser = static_cast<GtkWidget*>(dialog.GetHandle()); chooser && GTK_IS_FILE_CHOOSER(chooser))
        gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), FALSE);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string folder = dialog.GetPath().utf8_string();
    // An OK with no path is treated as a cancel, so no scan starts.
    if (folder.empty()) return;
    StartAddFolderScan(core, folder);
}

void SavePlaylistFile(wxWindow* owner, const Playlist& pl) {
    // An empty playlist is refused before any dialog opens, so an empty file is never written.
    if (pl.entries.empty()) {
        ShowMessageBox(Translate("Playlist is empty."), BoxIcon::Information, Translate("Save Playlist"));
        return;
    }
    wxFileDialog dialog(owner, Tr("Save Playlist"), wxEmptyString, "playlist.m3u", Wildcard(SaveDialogFilters()),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path = dialog.GetPath().utf8_string();
    if (path.empty()) return;
    // The dialog's own overwrite question only covered the name as typed, so the name with an
    // extension added needs it asked again.
    if (LowerExtension(path).empty()) {
        // A name typed without extension gets the chosen type's, and the
        // question the dialog asked for the name as typed.
        path += dialog.GetFilterIndex() == 1 ? ".m3u8" : ".m3u";
        if (PathExists(path) &&
            ShowMessageBox(FileNameOf(path) + " " + Translate("already exists.\nDo you want to replace it?"),
                           BoxIcon::Warning, Translate("Save Playlist"), BoxButtons::YesNo) != kBoxYes)
            return;
    }
    // A failed write leaves any earlier file unchanged, so only the message is needed here.
    if (!WriteM3uFile(path, pl.entries)) {
        ShowMessageBox(Translate("Failed to save playlist."), BoxIcon::Error, Translate("Error"));
        return;
    }
    Speak(Translate("Playlist saved"));
}

std::vector<std::string> PasteMediaFromClipboard() {
    wxClipboard* clip = wxTheClipboard;
    if (!clip || !clip->Open()) return {};
    std::vector<std::string> list;
    if (clip->IsSupported(wxDF_FILENAME)) {
        wxFileDataObject files;
        if (clip->GetData(files)) {
            std::vector<std::string> paths;
            for (const wxString& f : files.GetFilenames()) paths.push_back(f.utf8_string());
            list = MediaFromPaths(paths);
        }
    }
    // Text is read only when the file names gave nothing, so a clipboard holding both is taken as
    // files.
    if (list.empty() && clip->IsSupported(wxDF_UNICODETEXT)) {
        wxTextDataObject text;
        if (clip->GetData(text)) list = MediaFromText(text.GetText().utf8_string());
    }
    // Pairs with the successful Open above; every path after it comes here.
    clip->Close();
    return list;
}

wxString OpenDialogWildcard() { return Wildcard(OpenDialogFilters()); }

}  // namespace tav
