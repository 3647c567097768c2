#pragma once
// The Add Radio Station / Edit Station dialog.
#include <string>

class wxWindow;

namespace tav {

struct Playlist;

enum class StationDialogMode { Add, Edit };

struct StationDialogResult {
    bool ok = false;   // OK (1) or Cancel (2)
    std::string name;  // edit mode: what was typed, untrimmed
    std::string url;
};

// Add mode checks both fields and adds the station itself (the dialog stays
// open when that fails); edit mode hands the values back unchecked.
StationDialogResult ShowStationDialog(wxWindow* owner, StationDialogMode mode, const std::string& name,
                                      const std::string& url);

// Ctrl+D: the playing stream into the favourites, with every answer spoken.
void AddCurrentStreamToFavorites(wxWindow* owner, const Playlist& playlist);

}  // namespace tav
