#pragma once
// Favourite stations: the operations behind the Favorites tab, Ctrl+D and
// import/export, without the windows. The list lives in the database; each
// caller re-reads it after a change.
#include <optional>
#include <string>
#include <vector>

#include "platform/Http.h"
#include "storage/Database.h"

namespace tav {
struct Core;
struct Playlist;
}

namespace tav {

// What Ctrl+D finds playing.
enum class CurrentStream {
    None,            // "No stream playing"
    NotAStream,      // "Not a stream"
    AlreadyKept,     // "Stream already in favorites"
    Ready,           // open the station dialog with the address
};
// url receives the current entry when it is Ready.
CurrentStream CheckCurrentStream(const Playlist& playlist, std::string* url);

// Replaces the playlist with the station alone and plays it.
void PlayStation(Core& core, const std::string& url);

struct ImportedStation {
    std::string name;
    std::string url;
    bool operator==(const ImportedStation&) const = default;
};
// The web addresses of a playlist file with their titles: a .pls file by its
// FileN/TitleN keys (N = 1 ... 1000, up to the first empty one), anything
// else as M3U lines with #EXTINF titles. A station without a title is named
// by its address. Addresses the radio code would not play (control
// characters, blanks) are left out. Unreadable file: nothing.
std::vector<ImportedStation> ReadStationsFile(const std::string& path);
// Adds each to the favourites, all in one transaction; how many were added.
int AddImportedStations(const std::vector<ImportedStation>& stations);
// The whole Import of the Favorites tab, for a worker thread: reads the
// file and adds its stations. When cancel (may be null) is set before the
// end, nothing is added.
struct StationImport {
    int added = 0;
    bool cancelled = false;
};
StationImport ImportStationsFile(const std::string& path, const CancelToken* cancel);

// The export file: UTF-8 mark, #EXTM3U, then #EXTINF:-1,name and the address
// for each station, lines ending in CR LF.
std::string FavoritesM3u(const std::vector<RadioFavorite>& list);
// Writes it through a temporary file; false when it cannot be written.
bool ExportFavorites(const std::string& path, const std::vector<RadioFavorite>& list);

// Moves the station at index one place up (delta -1) or down (+1) in list,
// saves the whole order and says where it went ("X moved to top", "X moved
// below Y"). Nothing at either end or for a bad index.
struct FavoriteMove {
    int index = -1;       // where the station is now
    std::string spoken;
};
std::optional<FavoriteMove> MoveFavorite(std::vector<RadioFavorite>& list, int index, int delta);

// After the Edit Station dialog: both values trimmed of spaces and tabs; when
// both are still non-empty the station is updated. False otherwise.
bool EditFavorite(int id, const std::string& name, const std::string& url);

// Longest name and address the station dialog takes (add, edit).
inline constexpr size_t kAddNameChars = 255, kAddUrlChars = 511;
inline constexpr size_t kEditNameChars = 511, kEditUrlChars = 4095;

}  // namespace tav
