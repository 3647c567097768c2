#include "playlist/Gapless.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/Posting.h"
#include "playback/ResumePositions.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"

namespace tav {

GaplessQueue::GaplessQueue(Core& core) : core_(core) { core_.player.addListener(this); }

GaplessQueue::~GaplessQueue() { core_.player.removeListener(this); }

void GaplessQueue::hold(bool held) {
    held_ = held;
    // Held, a prepared file goes; released, the end is asked about again.
    core_.player.cancelNext();
}

void GaplessQueue::playerNearEnd() {
    const Playlist& pl = core_.playlist;
    // Only where the end would play on into the next entry by itself.
    if (held_ || !core_.settings.playback.Gapless || !pl.validIndex(pl.current) ||
        !NextEntryPlays(core_, kEndOfTrackDetail))
        return;
    const int target = FollowingEntry(core_);
    if (target < 0) return;
    const std::string& entry = pl.entries[static_cast<size_t>(target)];
    if (IsUrl(entry)) return;
    if (core_.player.prepareNext(entry)) prepared_ = target;
}

void GaplessQueue::playerTrackJoined(const std::string& location, double previousLength) {
    Playlist& pl = core_.playlist;
    // The entry that ended is left at its end, as a track change leaves it.
    if (pl.validIndex(pl.current))
        SaveResumePosition(core_.settings, pl.entries[static_cast<size_t>(pl.current)], previousLength, previousLength);
    // The playlist may have been edited since: the entry is looked for again.
    int index = prepared_;
    prepared_ = -1;
    if (!pl.validIndex(index) || pl.entries[static_cast<size_t>(index)] != location) {
        const auto it = std::find(pl.entries.begin(), pl.entries.end(), location);
        index = it == pl.entries.end() ? -1 : static_cast<int>(it - pl.entries.begin());
    }
    if (index >= 0) pl.current = index;
    AddRecentFile(core_, location);
    Post(msg::PlaylistChanged{});
    if (core_.settings.speech.TrackChange) AnnounceTrack(core_, location);
}

}  // namespace tav
