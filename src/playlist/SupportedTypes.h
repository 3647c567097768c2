#pragma once
// The fixed lists of file types: what a folder scan or a paste picks up, the
// table file-type registration walks, and the filters of the Open and Save
// dialogs.
#include <span>
#include <string>
#include <string_view>

namespace tav {

// ".mp3" and the other 16 audio extensions picked up by scans and pastes,
// compared after lower-casing. Other playable types are opened one by one.
bool IsAudioExtension(std::string_view extension);
// The extension of the location's file name (from its last ".") is an audio
// extension.
bool HasAudioExtension(const std::string& location);

struct SupportedType {
    const char* extension;  // ".mp3"
    const char* description;
};
// 49 rows, in registration order.
std::span<const SupportedType> SupportedTypes();

struct FileFilter {
    const char* name;      // English, translated where shown
    const char* patterns;  // "*.mp3;*.mp2"
};
// "All Supported" (preselected), "Audio Files", "Video Files", "Playlists",
// "All Files (*.*)".
std::span<const FileFilter> OpenDialogFilters();
// "M3U Playlist (*.m3u)", "M3U8 Playlist (*.m3u8)", "All Files (*.*)".
std::span<const FileFilter> SaveDialogFilters();

}  // namespace tav
