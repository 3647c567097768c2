#pragma once
// Folders into lists of audio files: the recursive scan, the folder of one
// opened file, and the files, folders and addresses a paste names.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/Playlist.h"

namespace tav {

// Folders down to this many levels below the chosen one are scanned.
inline constexpr int kMaxScanDepth = 32;
// No operation builds a longer list than this, or one whose entries hold
// more bytes.
inline constexpr size_t kMaxListEntries = 1000000;
inline constexpr size_t kMaxListBytes = size_t{256} << 20;

// What one operation (one Add Folder, one playlist file, one paste) may still
// do: a list that names the same huge folder many times, or a folder tree of
// millions of folders, ends within bounded time and memory.
struct ScanBudget {
    size_t entries = kMaxListEntries;  // entries that may still be appended
    size_t bytes = kMaxListBytes;      // bytes of entry text that may still be appended
    size_t folders = 200000;           // folders that may still be listed
    const std::atomic<bool>* cancel = nullptr;

    // No entry may be added any more.
    bool exhausted() const {
        return entries == 0 || bytes == 0 || (cancel && cancel->load(std::memory_order_relaxed));
    }
    // Appends entry unless the budget is spent.
    void append(std::vector<std::string>& list, std::string entry) {
        if (exhausted()) return;
        if (entry.size() >= bytes) {
            bytes = 0;
            return;
        }
        bytes -= entry.size();
        --entries;
        list.push_back(std::move(entry));
    }
};

// Appends the audio files below folder, depth levels below where the scan
// began (the first call passes 0). Within a folder names come in natural
// order ("track2" before "track10"); a subfolder's files come at the
// subfolder's place. Symbolic links are followed, but no folder is listed
// twice in one scan, so a link back up the tree neither hangs nor repeats.
// Only regular files count. A folder that cannot be listed adds nothing.
void ScanFolder(const std::string& folder, std::vector<std::string>& list, int depth, ScanBudget& budget);
void ScanFolder(const std::string& folder, std::vector<std::string>& list);

// Replaces list with the audio files of the file's own folder (not its
// subfolders), in natural order, and returns the file's index among them. A
// file whose type scans do not pick up is placed among them in order, so the
// file opened is the file that plays. A location with no folder, or whose
// folder cannot be listed, becomes the only entry.
int LoadFolderOfFile(const std::string& path, std::vector<std::string>& list);
// The same into the playlist, which then has no current entry.
int LoadFolderOfFile(const std::string& path, Playlist& pl);

// Natural order: digit runs compare by value, letters without regard to
// ASCII case; names equal that way fall back to byte order.
bool NaturalLess(std::string_view a, std::string_view b);

// A pasted file list: existing folders are scanned, existing audio files
// taken; anything else is dropped.
std::vector<std::string> MediaFromPaths(const std::vector<std::string>& paths);
// Pasted text, one location per line: http://, https://, mms:// and rtsp://
// addresses (exact case) are taken as they stand; other lines are looked up
// like pasted files.
std::vector<std::string> MediaFromText(std::string_view text);

}  // namespace tav
