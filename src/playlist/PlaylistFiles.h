#pragma once
// M3U, M3U8 and PLS playlist files: read into media locations, and the
// playlist written as M3U.
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// ".m3u", ".m3u8" or ".pls" by the extension, in any case; the file is not
// opened.
bool IsPlaylistFile(const std::string& path);

// The media locations a playlist file names, in order: addresses and
// absolute paths as they stand, other entries relative to the list's own
// folder ("\" read as "/"), a folder replaced by the audio files below it.
// ".pls" reads File1, File2, ... of the [playlist] section; anything else
// reads as M3U. An unreadable or unusable file gives an empty list; broken
// lines are skipped. An M3U file that is mostly binary data (a zero byte, or
// more lines with control characters than entries) gives only the entries
// that exist or are web addresses. Entries that are playlists stay entries:
// one list never pulls in another, so lists that name themselves or each
// other end.
std::vector<std::string> ReadPlaylistFile(const std::string& path);

// The entry texts of a list file's bytes, decoded, in order, before they are
// resolved against the list's folder (what ReadPlaylistFile does with each).
std::vector<std::string> ParseM3u(std::string_view bytes);
std::vector<std::string> ParsePls(std::string_view bytes);

// The file a saved playlist is: UTF-8 with byte-order mark, "#EXTM3U", then
// one entry per line, CR LF line ends. Entries holding a line break cannot be
// written as one line and are left out.
std::string M3uText(const std::vector<std::string>& entries);
// Writes M3uText through a temporary file beside path and a rename, so a
// failure leaves any earlier file as it was. False when it could not.
bool WriteM3uFile(const std::string& path, const std::vector<std::string>& entries);

// Upper bounds of one read: a larger file is read up to here, a longer line
// or value is skipped.
inline constexpr size_t kMaxPlaylistFileBytes = size_t{256} << 20;
inline constexpr size_t kMaxPlaylistLineBytes = 4095;
inline constexpr int kMaxPlsEntries = 1000;
// Folder entries are rare in lists: all of one list's together list at most
// this many folders, so a file naming "/" again and again does not walk the
// whole disk.
inline constexpr size_t kMaxListFolders = 10000;

}  // namespace tav
