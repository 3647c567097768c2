#pragma once
// Making the player the program that opens the supported types, for this
// user only and reversibly: a desktop entry in $XDG_DATA_HOME/applications,
// our defaults in $XDG_CONFIG_HOME/mimeapps.list (other programs' entries are
// kept), a MIME package for the few extensions the shared database lacks.
#include <string>
#include <vector>

namespace tav {

// The MIME types of a supported extension (any case), empty for another.
std::vector<std::string> MimeTypesOf(const std::string& extension);
// Every MIME type of the supported types once, in their table's order.
std::vector<std::string> AllSupportedMimeTypes();

inline constexpr const char* kDesktopId = "tavrolune.desktop";

// The desktop entry that starts exec (a path, quoted as the entry format
// wants, or a bare command name).
std::string DesktopEntryText(const std::string& exec);
// The MIME package for the extensions the shared database does not know.
std::string MimePackageText();

// Where the files live: $XDG_DATA_HOME/applications/tavrolune.desktop,
// $XDG_CONFIG_HOME/mimeapps.list, $XDG_DATA_HOME/mime/packages/tavrolune.xml.
std::string UserDesktopEntryPath();
std::string UserMimeAppsPath();
std::string UserMimePackagePath();

// Our desktop entry is the default for every type of the extension.
bool IsFileTypeRegistered(const std::string& extension);
// Writes the desktop entry (when it differs) and makes it the default for
// every type of the extension. Failures are ignored: the state is read
// again next time.
void RegisterFileType(const std::string& extension);
// Takes our entry out of the extension's types where it is the default;
// a type another program has taken since stays as it is.
void UnregisterFileType(const std::string& extension);
// Every extension not registered yet; nothing is written when all are.
void RegisterAllFileTypes();
// Our entry out of every type where it is the default; another program's
// defaults stay.
void UnregisterAllFileTypes();

}  // namespace tav
