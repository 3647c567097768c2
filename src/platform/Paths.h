#pragma once
// Where things live on Linux: the executable's folder and the XDG folders.
#include <string>

namespace tav {

// Folder of /proc/self/exe, with a trailing "/".
std::string ExecutableFolder();

// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_STATE_HOME, $XDG_CACHE_HOME with their
// standard defaults under $HOME; no trailing "/".
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgStateHome();
std::string XdgCacheHome();
// $XDG_RUNTIME_DIR; when it is unset, $TMPDIR (or /tmp) /tavrolune-runtime-UID,
// created with mode 0700. Empty when that folder exists but is not a private
// folder of ours (another local user could have made it).
std::string XdgRuntimeDir();
// A real folder (not a link), owned by this user, that nobody else may enter.
bool IsPrivateFolder(const std::string& path);
// Creates the folder with mode 0700 when it is missing (its parents as
// needed); true when it is then a private folder.
bool EnsurePrivateFolder(const std::string& path);
// XDG_MUSIC_DIR / XDG_DOWNLOAD_DIR / XDG_PICTURES_DIR from user-dirs.dirs, else
// ~/Music, ~/Downloads, ~/Pictures.
std::string UserMusicFolder();
std::string UserDownloadsFolder();
std::string UserPicturesFolder();

// "installed.txt" beside the executable chooses the installed layout.
bool IsInstalledMode();
// Tavrolune.ini: beside the executable (portable) or $XDG_CONFIG_HOME/tavrolune/.
std::string SettingsFilePath();
// Tavrolune.db: beside the executable (portable) or $XDG_DATA_HOME/tavrolune/.
std::string DatabaseFilePath();

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path);
bool PathExists(const std::string& path);

// The text after the last "/" or "\".
std::string FileNameOf(const std::string& location);
// ".ext" in lower case, from the last "." of the file name; empty when none.
std::string LowerExtension(const std::string& location);
// Starts with http://, https:// or ftp:// (any case).
bool IsUrl(const std::string& location);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
std::string ToLowerAscii(std::string text);

}  // namespace tav
