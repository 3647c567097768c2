/*
 * Edits the shared Playlist in place for the manager dialog. Each edit keeps current on the entry
 * it pointed to, or sets it to -1 when that entry is removed. Normalised sorts the index lists and
 * drops repeats first, so each edit can walk them in order.
 */
#include "playlist/PlaylistEdit.h"

#include <algorithm>
#include <utility>

#include "platform/Paths.h"

namespace tav {

namespace {

// Sorted, without repeats or indices outside the list.
std::vector<int> Normalised(const Playlist& pl, std::vector<int> indices) {
    std::erase_if(indices, [&](int i) { return !pl.validIndex(i); });
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

}  // namespace

std::string EntryDisplayName(const std::string& entry) {
    if (entry.find("://") != std::string::npos) return entry;
    std::string name = FileNameOf(entry);
    return name.empty() ? entry : name;
}

std::string ManagerLine(const Playlist& pl, int index) {
    if (!pl.validIndex(index)) return {};
    return std::to_string(index + 1) + ". " + EntryDisplayName(pl.entries[static_cast<size_t>(index)]);
}

int RemoveEntries(Playlist& pl, std::vector<int> indices) {
    indices = Normalised(pl, std::move(indices));
    // With nothing valid to remove, the first line is selected, or none when the list is empty.
    if (indices.empty()) return pl.size() > 0 ? 0 : -1;
    std::vector<char> removed(pl.entries.size(), 0);
    for (int i : indices) removed[static_cast<size_t>(i)] = 1;
    if (pl.validIndex(pl.current)) {
        if (removed[static_cast<size_t>(pl.current)]) {
            pl.current = -1;
        } else {
            // Current moves up by the number of removed indices below it. Removing {1,3} with
            // current 4 finds two, so current becomes 2.
            const auto before = std::lower_bound(indices.begin(), indices.end(), pl.current) - indices.begin();
            pl.current -= static_cast<int>(before);
        }
    }
    // Compacts in one pass, keeping the order of the remaining entries, instead of erasing one
    // entry at a time.
    size_t kept = 0;
    for (size_t i = 0; i < pl.entries.size(); ++i)
        if (!removed[i]) {
            if (kept != i) pl.entries[kept] = std::move(pl.entries[i]);
            ++kept;
        }
    pl.entries.resize(kept);
    if (pl.entries.empty()) return -1;
    return std::min(indices.front(), pl.size() - 1);
}

std::vector<int> MoveEntriesUp(Playlist& pl, std::vector<int> selected) {
    selected = Normalised(pl, std::move(selected));
    if (selected.empty() || selected.front() == 0) return {};
    // Ascending order lets a block move as a whole. {2,3} swaps 2 with 1, then 3 with 2, ending at
    // {1,2}. The entry pushed down past the block has current follow it.
    for (int& i : selected) {
        std::swap(pl.entries[static_cast<size_t>(i)], pl.entries[static_cast<size_t>(i - 1)]);
        if (pl.current == i) --pl.current;
        else if (pl.current == i - 1) ++pl.current;
        --i;
    }
    return selected;
}

std::vector<int> MoveEntriesDown(Playlist& pl, std::vector<int> selected) {
    selected = Normalised(pl, std::move(selected));
    if (selected.empty() || selected.back() == pl.size() - 1) return {};
    // Descending order is the mirror of the move up, so the lower entries of a block move first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const int i = *it;
        std::swap(pl.entries[static_cast<size_t>(i)], pl.entries[static_cast<size_t>(i + 1)]);
        if (pl.current == i) ++pl.current;
        else if (pl.current == i + 1) --pl.current;
        ++*it;
    }
    return selected;
}

int InsertEntries(Playlist& pl, int caret, const std::vector<std::string>& entries) {
    const int at = pl.validIndex(caret) ? caret + 1 : pl.size();
    if (entries.empty()) return at;
    pl.entries.insert(pl.entries.begin() + at, entries.begin(), entries.end());
    // Caret 2 with three entries inserts at 3, and a current of 3 becomes 6.
    if (pl.current >= at) pl.current += static_cast<int>(entries.size());
    return at;
}

}  // namespace tav
