#pragma once
// What every front end does with the core it drives once its own parts are
// up, and again when it ends: the window's creation and destruction
// sequences and the console program share these steps, in this order.
namespace tav {

struct Core;
class CommandDispatcher;
class DownloadQueue;
class PostedMessage;

// The database, the effect state (parameters, the stored DSP settings with
// the recent files), then the announcement queue, which speaks from here on.
void OpenCoreServices(Core& core);

// The first track: the command line's playlist, or the folder of its one
// file; a command line whose playlist files held nothing is said.
void StartCommandLinePlaylist(Core& core);

// The end: recording stopped, the front end's episode downloads and the folder scans ended, then
// (with saveState) the place in the current entry, the playlist state and
// the settings saved, the YouTube jobs and caches tidied, the database
// closed, what is loaded released, the video engine, the log, the audio
// output and the announcement queue shut down.
void CloseCore(Core& core, DownloadQueue& downloads, bool saveState);

// The messages of the core every front end takes the same way on its UI
// thread: commands, speech, stream titles, the end of a track, a cached
// YouTube file, a finished episode download, a call. False for another
// message, which the front end handles itself.
bool HandleCoreMessage(Core& core, CommandDispatcher& commands, DownloadQueue& downloads, const PostedMessage& m);

}  // namespace tav
