/*
 * Walks PATH from left to right and returns the first yt-dlp in an absolute directory that is a
 * regular, executable file, so PATH order decides which copy wins.
 */
#include "video/YtdlpPath.h"

#include <cstdlib>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace tav {

std::string YtdlpPathForVideo() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        const size_t colon = rest.find(':');
        // With no colon left, substr takes the rest: "/usr/bin:/bin" yields "/usr/bin" and then
        // "/bin".
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry (the current folder) is never trusted.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate(dir);
            candidate += "/yt-dlp";
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace tav
