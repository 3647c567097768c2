#pragma once
// The Podcasts dialog (Ctrl+Shift+P): the Subscriptions tab (subscriptions,
// their episodes, the episode notes, downloads, OPML export) and the Search
// tab (the iTunes search, subscribing, OPML import, a feed by address).
class wxWindow;

namespace tav {

struct Core;
class DownloadQueue;

// Episodes play through core; downloads go to the shell's queue.
void ShowPodcastsDialog(wxWindow* owner, Core& core, DownloadQueue& downloads);

}  // namespace tav
