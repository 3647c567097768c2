/*
 * Turns folders, opened files and pasted lists or text into lists of audio entries, using POSIX
 * directory calls. ScanFolder opens a folder and ScanOpenFolder walks it depth-first. Each folder
 * is listed through ListFolder, with names sorted by NaturalLess, and its entries are handled
 * through fstatat and openat relative to the open folder. A Visited set of device and inode pairs,
 * shared through one scan, keeps any folder from being listed twice. A ScanBudget shared by the
 * whole operation caps entries, bytes and folders. LoadFolderOfFile lists only one file's own
 * folder, while MediaFromPaths and MediaFromText send each pasted item through AddPastedPath.
 */
#include "playlist/FolderScan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "platform/Paths.h"
#include "playlist/SupportedTypes.h"
#include "playlist/TextDecoding.h"

namespace tav {

namespace {

// Longer names are no path the system could open.
constexpr size_t kMaxPathLength = 32767;

// One directory entry: its name and the d_type readdir gave, which may be DT_LNK or DT_UNKNOWN and
// so still need resolving.
struct Named {
    std::string name;
    unsigned char type;
};

using Visited = std::set<std::pair<dev_t, ino_t>>;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Case folding covers ASCII letters only; bytes of multi-byte UTF-8 characters compare as they
// are.
unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Adds a slash only when folder lacks one. Join("/music/", "a.mp3") and Join("/music", "a.mp3")
// both give "/music/a.mp3", and an empty folder gives "/a.mp3".
std::string Join(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + name.size() + 1);
    path += folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The extension runs from the last dot, dot included, so "a.b.mp3" passes ".mp3" to
// IsAudioExtension. A name with no dot is never audio.
bool AudioName(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && IsAudioExtension(name.substr(dot));
}

// The kind of a listed entry, following a symbolic link; DT_UNKNOWN for
// anything that is neither a folder nor a regular file.
unsigned char KindOf(int dirFd, const Named& e) {
    // Types readdir already reports need no system call. Only links and unknown entries are looked
    // up, with fstatat and flags 0, which follows links.
    if (e.type == DT_DIR || e.type == DT_REG) return e.type;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return DT_UNKNOWN;
    struct stat st;
    // A broken link or a failing fstatat gives DT_UNKNOWN, so the caller skips the entry.
    if (fstatat(dirFd, e.name.c_str(), &st, 0) != 0) return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISREG(st.st_mode)) return DT_REG;
    return DT_UNKNOWN;
}

// Lists an open folder (taking the descriptor) in natural order; false when
// it cannot be listed.
bool ListFolder(int fd, DIR** out, std::vector<Named>& entries) {
    // On failure fdopendir leaves fd open, so it is closed here. On success dir owns fd, and the
    // caller's closedir releases both.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (const dirent* e = readdir(dir)) {
        // Reading stops at kMaxListEntries names, so a huge folder keeps the first names readdir
        // returns, which need not be the first in natural order.
        if (entries.size() >= kMaxListEntries) break;
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), e->d_type});
    }
    // Sorting happens once, after all names are read.
    std::sort(entries.begin(), entries.end(), [](const Named& a, const Named& b) { return NaturalLess(a.name, b.name); });
    *out = dir;
    return true;
}

void ScanOpenFolder(int fd, const std::string& path, std::vector<std::string>& list, int depth, ScanBudget& budget,
                    Visited& visited) {
    struct stat st;
    // fd was handed over, so every early exit closes it: a spent budget, no folders left, a
    // failing fstat, or a folder already visited in this scan. Matching by device and inode stops
    // links that lead back up the tree.
    if (budget.exhausted() || budget.folders == 0 || fstat(fd, &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) {
        close(fd);
        return;
    }
    // The folder is counted before it is listed, so a folder that then fails to list still uses up
    // one from the budget.
    --budget.folders;
    DIR* dir = nullptr;
    std::vector<Named> entries;
    // ListFolder has already closed fd when it fails.
    if (!ListFolder(fd, &dir, entries)) return;
    const int dirFd = dirfd(dir);
    for (const Named& e : entries) {
        if (budget.exhausted()) break;
        const bool audio = AudioName(e.name);
        // A file that is not audio needs no look at its kind.
        if (!audio && (e.type == DT_REG || e.type == DT_FIFO || e.type == DT_SOCK || e.type == DT_CHR ||
                       e.type == DT_BLK))
            continue;
        // Links and entries of unknown type are resolved here, because a name that is not audio
        // can still be a folder.
        const unsigned char kind = KindOf(dirFd, e);
        if (kind == DT_REG && audio) {
            budget.append(list, Join(path, e.name));
        } else if (kind == DT_DIR && depth < kMaxScanDepth) {
            // Opened relative to the listed folder. A subfolder that cannot be opened is skipped,
            // and the recursive call takes ownership of sub.
            const int sub = openat(dirFd, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
            if (sub >= 0) ScanOpenFolder(sub, Join(path, e.name), list, depth + 1, budget, visited);
        }
    }
    // Closed only after every subfolder is done, so one descriptor per level stays open during the
    // walk.
    closedir(dir);
}

bool Exists(const std::string& path, struct stat& st) {
    // Paths longer than kMaxPathLength are refused before stat. stat follows links, so a pasted
    // link to a folder is scanned as a folder.
    return !path.empty() && path.size() <= kMaxPathLength && stat(path.c_str(), &st) == 0;
}

// A pasted path: a folder is scanned, an audio file taken, anything else
// dropped.
void AddPastedPath(const std::string& path, std::vector<std::string>& list, ScanBudget& budget) {
    struct stat st;
    if (!Exists(path, st)) return;
    if (S_ISDIR(st.st_mode)) {
        // Each pasted folder starts a fresh scan at depth 0 with its own visited set. Two pastes
        // of the same folder both add its files, limited only by the shared budget.
        ScanFolder(path, list, 0, budget);
    } else if (S_ISREG(st.st_mode) && HasAudioExtension(path)) {
        budget.append(list, path);
    }
}

}  // namespace

// Refuses a depth past the limit, an empty or overlong path, or a spent budget before opening
// anything. The visited set lasts for this call only.
void ScanFolder(const std::string& folder, std::vector<std::string>& list, int depth, ScanBudget& budget) {
    if (depth > kMaxScanDepth || folder.empty() || folder.size() > kMaxPathLength || budget.exhausted()) return;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    Visited visited;
    ScanOpenFolder(fd, folder, list, depth, budget, visited);
}

// Scans the whole tree below folder from depth 0, under a fresh default budget.
void ScanFolder(const std::string& folder, std::vector<std::string>& list) {
    ScanBudget budget;
    ScanFolder(folder, list, 0, budget);
}

int LoadFolderOfFile(const std::string& path, std::vector<std::string>& list) {
    list.clear();
    // Splits at the last slash: "/m/a.mp3" gives folder "/m/" and own "a.mp3". URLs, names with no
    // slash and paths ending in a slash are taken alone at index 0.
    const size_t slash = path.rfind('/');
    if (IsUrl(path) || slash == std::string::npos || slash + 1 == path.size()) {
        list.push_back(path);
        return 0;
    }
    const std::string folder = path.substr(0, slash + 1);
    const std::string own = path.substr(slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    DIR* dir = nullptr;
    std::vector<Named> entries;
    // A folder that cannot be opened or listed still lets the file play on its own.
    if (fd < 0 || !ListFolder(fd, &dir, entries)) {
        list.push_back(path);
        return 0;
    }
    int index = -1;
    const int dirFd = dirfd(dir);
    for (const Named& e : entries) {
        if (list.size() >= kMaxListEntries) break;
        const bool isOwn = e.name == own;
        // The opened file is kept whatever its type or extension; any other entry must be a
        // regular audio file.
        if (!isOwn && (!AudioName(e.name) || KindOf(dirFd, e) != DT_REG)) continue;
        if (isOwn && index < 0) index = static_cast<int>(list.size());
        // Entries are built as the folder prefix exactly as given in path, plus the listed name.
        list.push_back(folder + e.name);
    }
    closedir(dir);
    if (index >= 0) return index;
    // The opened file is not in its folder's listing (gone, or not a regular
    // file): it still comes first in line at its place.
    const auto at = std::lower_bound(list.begin(), list.end(), own, [&](const std::string& entry, const std::string& name) {
        // Every entry starts with folder, so only the name after it is compared with own, in the
        // same natural order the list is sorted by.
        return NaturalLess(std::string_view(entry).substr(folder.size()), name);
    });
    index = static_cast<int>(at - list.begin());
    // Inserted at the first entry not naturally less than own. With "a1.mp3" and "a10.mp3" listed,
    // own "a2.mp3" lands at index 1.
    list.insert(at, path);
    return index;
}

int LoadFolderOfFile(const std::string& path, Playlist& pl) {
    std::vector<std::string> list;
    const int index = LoadFolderOfFile(path, list);
    pl.entries = std::move(list);
    // Nothing is current afterwards; the caller starts the returned index.
    pl.current = -1;
    return index;
}

// Walks both names together. Where both hold a digit, the two digit runs are compared by value:
// leading zeros are skipped, a longer run is larger, and runs of equal length compare as text.
// "track2" comes before "track10" because 2 has one digit and 10 has two.
bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (IsDigit(ca) && IsDigit(cb)) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && IsDigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && IsDigit(static_cast<unsigned char>(b[ej]))) ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const unsigned char la = LowerAscii(ca), lb = LowerAscii(cb);
        if (la != lb) return la < lb;
        ++i;
        ++j;
    }
    // When one name runs out first, the shorter one is less, so "ab" comes before "abc". Names
    // equal up to this point, like "a02" and "a2" or "A" and "a", fall back to byte order, which
    // keeps the order strict.
    if (i < a.size() || j < b.size()) return j < b.size() && i >= a.size();
    return a < b;
}

std::vector<std::string> MediaFromPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> list;
    ScanBudget budget;
    for (const std::string& p : paths) {
        // One budget spans every pasted path, so the whole paste stops at once when the budget is
        // spent.
        if (budget.exhausted()) break;
        AddPastedPath(p, list, budget);
    }
    return list;
}

std::vector<std::string> MediaFromText(std::string_view text) {
    static constexpr std::string_view kUrlPrefixes[] = {"http://", "https://", "mms://", "rtsp://"};
    std::vector<std::string> list;
    ScanBudget budget;
    size_t looked = 0;
    size_t pos = 0;
    // At most kMaxListEntries non-blank lines are looked at, even when most of them are dropped.
    while (pos < text.size() && !budget.exhausted() && looked < kMaxListEntries) {
        // Lines end at CR or LF. A CRLF pair yields an empty line in between, which the blank
        // check skips.
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        // Spaces and tabs are trimmed from both ends of the line.
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        ++looked;
        // Overlong lines and lines with control characters are dropped, but they still count
        // toward looked.
        if (line.size() > kMaxPathLength || HasControlCharacters(line)) continue;
        const bool url = std::any_of(std::begin(kUrlPrefixes), std::end(kUrlPrefixes),
                                     [&](std::string_view p) { return line.starts_with(p); });
        if (url) {
            // Addresses go in as typed, without any check that they exist.
            budget.append(list, std::string(line));
        } else if (std::optional<std::string> path = FileUriPath(line)) {
            // File managers put copied files on the clipboard as file:// lines.
            AddPastedPath(*path, list, budget);
        } else {
            AddPastedPath(std::string(line), list, budget);
        }
    }
    return list;
}

}  // namespace tav
