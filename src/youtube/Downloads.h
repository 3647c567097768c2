#pragma once
// Saving a video's audio in the user's Downloads folder, and listing the
// videos of a playlist. Both run yt-dlp and block their thread.
#include <string>
#include <string_view>
#include <vector>

#include "youtube/YoutubeJson.h"

namespace tav {

// <XDG download folder>/Tavrolune/YouTube; YoutubeDownloadsFolder creates it.
std::string YoutubeDownloadsFolderPath();
std::string YoutubeDownloadsFolder();

// A title as a file name: no path separators or characters other systems
// refuse (" * / : < > ? \ | become spaces), no control characters, no ".."
// and no leading dot, at most 150 characters and 200 bytes; "video" when
// nothing is left.
std::string SafeTitle(std::string_view title);

// yt-dlp's arguments for saving the video as base + its extension.
std::vector<std::string> DownloadArguments(const std::string& base, const std::string& id);
// Downloads the audio (an existing file of that name stays and counts);
// path: the file. False when no file came.
bool DownloadVideo(const std::string& videoId, const std::string& title, std::string& path);

// The videos of a playlist, in one run; false when none came.
bool ListPlaylist(const std::string& playlistId, std::vector<VideoEntry>& entries);

}  // namespace tav
