#pragma once
// What the commands that open something do to the playlist once their dialog
// (or the desktop, or a second start) has answered: replace it and start an
// entry.
#include <string>
#include <vector>

namespace tav {

struct Core;

// StartTrack (index, play), noted in the test log.
void StartTrackFromShell(Core& core, int index);

// The playlist becomes entries, the current index none; then entry
// startIndex starts playing. An empty list plays nothing.
void ReplacePlaylistAndStart(Core& core, std::vector<std::string> entries, int startIndex);

// Recent entry index becomes the only playlist entry and plays; an index past
// the list does nothing.
void OpenRecentEntry(Core& core, int index);

// After the Open URL dialog: a non-empty text becomes the only entry and
// plays. The text is not checked here; opening reports an unusable address.
void OpenUrlEntry(Core& core, const std::string& text);

// The entries a handed-over or opened file contributes: a playlist file its
// entries, a folder the audio files below it, any other file itself.
std::vector<std::string> EntriesOfFile(const std::string& path);

// After the Open dialog: the chosen paths, in order, replace the playlist
// (playlist files contribute their entries; one chosen file may load its
// whole folder) and playback starts. Playlist files that bring nothing
// playable leave the playlist as it was, and that is said.
void OpenChosenFiles(Core& core, const std::vector<std::string>& paths);

// A playlist file was opened and held nothing that can be played: says so.
void SayNoPlayableEntries();

}  // namespace tav
