#pragma once
// Moving through the playlist: starting an entry, next, previous, jumps,
// shuffle, repeat, and the recent-files list. UI thread.
#include <cstdint>
#include <string>

namespace tav {

struct Core;

namespace msg {
// A track was started: an open playlist manager follows it.
struct PlaylistChanged {};
}  // namespace msg

// Loads playlist entry index and plays it (or leaves it paused when play is
// false). Entries that cannot be played are passed over, forwards only. Does
// nothing while another StartTrack runs or for an index outside the playlist.
void StartTrack(Core& core, int index, bool play);
// Advances by shuffle and repeat mode (command 204 and the end of a track).
void NextTrack(Core& core, bool play);
// The entry NextTrack goes to (with shuffle, a fresh draw each time), or -1
// when it stops playback instead.
int FollowingEntry(Core& core);
// Says what a track change says of entry, the current entry: its stream
// title, "artist - title", its title or its file name.
void AnnounceTrack(const Core& core, const std::string& entry);
// Restarts the track after 3 seconds, else goes to the previous entry.
void PreviousTrack(Core& core);
// Jumps n entries (negative = back), clamped to the list.
void MoveByTracks(Core& core, int n);
void ToggleShuffle(Core& core);
void CycleRepeatMode(Core& core);
// Local paths only, newest first, at most ten.
void AddRecentFile(Core& core, const std::string& path);

// The end of a track posts command 204 with this detail. Whether the next
// entry then plays (AutoAdvance or a repeat mode on) is decided when the
// command runs, on the UI thread that owns the settings.
inline constexpr intptr_t kEndOfTrackDetail = 2;
// Command 204's detail -> whether the next entry starts playing: 0 plays,
// 1 loads it paused, kEndOfTrackDetail asks the settings as they are now.
bool NextEntryPlays(const Core& core, intptr_t detail);

// The shuffle draw; tests replace it to make runs repeatable.
void SeedShuffle(unsigned seed);

}  // namespace tav
