#pragma once
// The playlist manager's edits of the shared playlist and its current index.
// Each runs in time linear in the playlist, whatever the selection.
#include <string>
#include <vector>

#include "playlist/Playlist.h"

namespace tav {

// What the manager shows for an entry: its file name, or the whole entry for
// an address (or an entry with no name after its last separator).
std::string EntryDisplayName(const std::string& entry);
// "%d. %s": the 1-based number and the display name.
std::string ManagerLine(const Playlist& pl, int index);

// Removes the entries at indices (any order; invalid ones and repeats are
// ignored). An entry before the current one moves it up; removing the
// current one leaves no current entry (playback goes on). Returns the line
// to select afterwards: the first removed position, or the last line when
// that is past the end; -1 when the playlist is empty now.
int RemoveEntries(Playlist& pl, std::vector<int> indices);

// Moves each selected entry one place up (down), the current index following
// the entry it was on. Nothing moves when the first (last) selected entry is
// already at the top (bottom). Returns the moved entries' new places,
// ascending; empty when nothing moved.
std::vector<int> MoveEntriesUp(Playlist& pl, std::vector<int> selected);
std::vector<int> MoveEntriesDown(Playlist& pl, std::vector<int> selected);

// Inserts entries just after the caret line, or at the end when the caret is
// no valid line; a current index at or after that point moves with its
// entry. Returns the insertion point.
int InsertEntries(Playlist& pl, int caret, const std::vector<std::string>& entries);

}  // namespace tav
