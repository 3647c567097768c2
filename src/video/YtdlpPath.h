#pragma once
#include <string>

namespace tav {

// The yt-dlp program the player's address resolver is pointed at: the first
// executable "yt-dlp" on PATH, empty when there is none. (The YouTube
// subsystem's own search for yt-dlp takes this over when it lands.)
std::string YtdlpPathForVideo();

}  // namespace tav
