#pragma once
// Bookmarks: the current place marked with one key, and the Bookmarks
// dialog's lists and jump. Rows live in the database.
#include <optional>
#include <string>
#include <vector>

#include "storage/Database.h"

namespace tav {

struct Core;

// Command 800 (M): bookmarks the current entry at the current position and
// says "Bookmark added", or "Bookmark not saved" when the database cannot
// take it. Without a current entry nothing happens.
void AddBookmarkHere(Core& core);

// The current playlist entry, or empty when there is none.
std::string CurrentBookmarkFile(const Core& core);

// Opens the bookmark's file (switching to its first entry in the playlist, or
// making it the only entry) and seeks to its position. A file already
// current is only seeked. False when the file did not become current.
bool OpenBookmark(Core& core, const Bookmark& bookmark);

// What the Bookmarks dialog shows: all bookmarks as read when it opened, and
// those shown now (of the current file, or all), both newest first.
class BookmarkChooser {
public:
    BookmarkChooser(std::string currentFile, std::vector<Bookmark> all);

    // Opens on "All bookmarks" when there is no current file.
    bool showsAll() const { return showAll_; }
    void setShowAll(bool all);

    const std::vector<Bookmark>& shown() const { return shown_; }
    std::vector<std::string> lines() const;
    // The bookmark of line index, or null.
    const Bookmark* at(int index) const;
    // Deletes line index from the database and then from both lists; the
    // line to select next (-1 when none is left). Nothing when index is no
    // line or the database kept the row: the line stays.
    std::optional<int> remove(int index);

private:
    void refill();

    std::string currentFile_;
    std::vector<Bookmark> all_;
    std::vector<Bookmark> shown_;
    bool showAll_;
};

}  // namespace tav
