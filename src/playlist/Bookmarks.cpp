/*
 * Adds a bookmark at the current place, and opens a bookmark by switching to its playlist entry or
 * by making it the only entry. BookmarkChooser keeps two lists: every bookmark read, and the ones
 * shown under the current filter. refill rebuilds the shown list from the full one. remove deletes
 * from the database first and touches neither list if that fails.
 */
#include "playlist/Bookmarks.h"

#include <algorithm>

#include "i18n/Translate.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

void AddBookmarkHere(Core& core) {
    // An empty name means there is no valid current entry.
    const std::string file = CurrentBookmarkFile(core);
    if (file.empty()) return;
    // Silence would leave the user believing the place is kept.
    if (AddBookmark(file, core.player.position()) >= 0)
        Speak(Translate("Bookmark added"));
    else
        Speak(Translate("Bookmark not saved"));
}

std::string CurrentBookmarkFile(const Core& core) {
    const Playlist& pl = core.playlist;
    return pl.validIndex(pl.current) ? pl.entries[static_cast<size_t>(pl.current)] : std::string();
}

bool OpenBookmark(Core& core, const Bookmark& bookmark) {
    Playlist& pl = core.playlist;
    const auto found = std::find(pl.entries.begin(), pl.entries.end(), bookmark.path);
    int index = 0;
    if (found != pl.entries.end()) {
        index = static_cast<int>(found - pl.entries.begin());
        // An entry that is already current is not restarted, only seeked.
        if (index != pl.current) StartTrack(core, index, true);
    } else {
        // Nothing is left, so no resume position is saved for what played.
        pl.entries = {bookmark.path};
        pl.current = -1;
        StartTrack(core, 0, true);
    }
    // A file that cannot be opened leaves nothing loaded, or another entry
    // current: its place is not the bookmark's.
    const PlaybackSession& s = core.player.session();
    // The seek happens only if the intended index became current and either an audio stream or a
    // video actually loaded.
    if (pl.current != index || (s.playStream == 0 && !s.videoLoaded)) return false;
    core.player.seekTo(bookmark.position);
    return true;
}

BookmarkChooser::BookmarkChooser(std::string currentFile, std::vector<Bookmark> all)
    : currentFile_(std::move(currentFile)), all_(std::move(all)), showAll_(currentFile_.empty()) {
    refill();
}

void BookmarkChooser::setShowAll(bool all) {
    showAll_ = all;
    refill();
}

void BookmarkChooser::refill() {
    shown_.clear();
    // Keeps the order of the full list.
    for (const Bookmark& b : all_)
        if (showAll_ || b.path == currentFile_) shown_.push_back(b);
}

std::vector<std::string> BookmarkChooser::lines() const {
    std::vector<std::string> out;
    for (const Bookmark& b : shown_) out.push_back(b.display);
    return out;
}

const Bookmark* BookmarkChooser::at(int index) const {
    return index >= 0 && index < static_cast<int>(shown_.size()) ? &shown_[static_cast<size_t>(index)] : nullptr;
}

std::optional<int> BookmarkChooser::remove(int index) {
    const Bookmark* b = at(index);
    if (!b) return std::nullopt;
    const int id = b->id;
    // If the database keeps the row, both lists stay unchanged.
    if (!DeleteBookmark(id)) return std::nullopt;
    shown_.erase(shown_.begin() + index);
    // The bookmark is also erased by id from the full list, so switching the filter cannot bring
    // it back.
    std::erase_if(all_, [id](const Bookmark& x) { return x.id == id; });
    if (shown_.empty()) return -1;
    return std::min(index, static_cast<int>(shown_.size()) - 1);
}

}  // namespace tav
