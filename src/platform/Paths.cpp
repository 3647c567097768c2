/*
 * Works out where the program keeps its files on Linux. XDG folders come from their environment
 * variables when these hold absolute paths, and otherwise from defaults under $HOME. User media
 * folders are read from user-dirs.dirs in the config folder. An installed.txt beside the
 * executable switches settings and database from the executable's folder to XDG folders, and the
 * code falls back to the executable's folder when those cannot be made. Folder creation, privacy
 * checks and small name and prefix helpers complete it.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace tav {

namespace {

// An unset or empty HOME gives "/tmp", so every path built from it stays absolute.
std::string Home() {
    const char* h = std::getenv("HOME");
    return (h && *h) ? h : "/tmp";
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // The XDG rules ignore relative values.
    if (v && *v == '/') return v;
    return fallback;
}

// Reads KEY="value" lines: XDG_MUSIC_DIR="$HOME/Music" loses its quotes and becomes Home() +
// "/Music". A value that is still not absolute is passed over and the scan goes on; no match, or
// no file at all, gives $HOME/fallbackName.
std::string UserDir(const char* key, const char* fallbackName) {
    std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading "$HOME" is expanded; 5 is its length.
        if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return Home() + "/" + fallbackName;
}

}  // namespace

std::string ExecutableFolder() {
    std::vector<char> buf(4096);
    // readlink writes no terminating NUL, so only the first n bytes are taken.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "./";
    std::string p(buf.data(), static_cast<size_t>(n));
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

std::string XdgConfigHome() { return EnvOr("XDG_CONFIG_HOME", Home() + "/.config"); }
std::string XdgDataHome() { return EnvOr("XDG_DATA_HOME", Home() + "/.local/share"); }
std::string XdgStateHome() { return EnvOr("XDG_STATE_HOME", Home() + "/.local/state"); }
std::string XdgCacheHome() { return EnvOr("XDG_CACHE_HOME", Home() + "/.cache"); }
std::string XdgRuntimeDir() {
    std::string d = EnvOr("XDG_RUNTIME_DIR", "");
    if (!d.empty()) return d;
    // With TMPDIR unset and effective uid 1000 this is /tmp/tavrolune-runtime-1000.
    d = EnvOr("TMPDIR", "/tmp") + "/tavrolune-runtime-" + std::to_string(geteuid());
    return EnsurePrivateFolder(d) ? d : std::string();
}

bool EnsurePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    // ENOENT means a parent is missing, so the parents are made (mode 0755) and mkdir is tried
    // once more. Any other failure, such as the folder already existing, falls through to the
    // check, which alone decides the result.
    if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        const auto slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
        mkdir(path.c_str(), 0700);
    }
    return IsPrivateFolder(path);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    // lstat rather than stat, so a symbolic link to a folder fails S_ISDIR; mode & 077 must be
    // zero, leaving group and others no bits at all.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}
std::string UserMusicFolder() { return UserDir("XDG_MUSIC_DIR", "Music"); }
std::string UserDownloadsFolder() { return UserDir("XDG_DOWNLOAD_DIR", "Downloads"); }
std::string UserPicturesFolder() { return UserDir("XDG_PICTURES_DIR", "Pictures"); }

bool IsInstalledMode() { return PathExists(ExecutableFolder() + "installed.txt"); }

std::string SettingsFilePath() {
    if (!IsInstalledMode()) return ExecutableFolder() + "Tavrolune.ini";
    std::string dir = XdgConfigHome() + "/tavrolune";
    // When the config folder cannot be made, the portable path beside the executable is used
    // instead.
    if (!MakeFolders(dir)) return ExecutableFolder() + "Tavrolune.ini";
    return dir + "/Tavrolune.ini";
}

std::string DatabaseFilePath() {
    if (!IsInstalledMode()) return ExecutableFolder() + "Tavrolune.db";
    std::string dir = XdgDataHome() + "/tavrolune";
    if (!MakeFolders(dir)) return ExecutableFolder() + "Tavrolune.db";
    return dir + "/Tavrolune.db";
}

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    // Makes each prefix that ends before a "/", then the whole path: "/a/b" tries "" (skipped),
    // "/a" and "/a/b". EEXIST is accepted at every level, so the final stat decides whether a
    // folder rather than a file stands there.
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        i = next + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileNameOf(const std::string& location) {
    auto p = location.find_last_of("/\\");
    return p == std::string::npos ? location : location.substr(p + 1);
}

std::string LowerExtension(const std::string& location) {
    std::string name = FileNameOf(location);
    // "Song.MP3" gives ".mp3" and "a.tar.gz" gives ".gz"; a dot in a folder name is never seen
    // because FileNameOf runs first.
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    return ToLowerAscii(name.substr(dot));
}

std::string ToLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    // Folds ASCII letters only; bytes above 127 must match exactly.
    return ToLowerAscii(text.substr(0, prefix.size())) == ToLowerAscii(prefix);
}

bool IsUrl(const std::string& location) {
    return StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://") ||
           StartsWithNoCase(location, "ftp://");
}

}  // namespace tav
