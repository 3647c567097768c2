#pragma once
// The Podcasts dialog (Ctrl+Shift+P): the Subscriptions tab (subscriptions,
// their episodes, the episode notes, downloads, OPML export) and the Search
// tab (the iTunes search, subscribing, OPML import, a feed by address).
class wxWindow;

namespace tav {

struct Core;

// Episodes play through core.
void ShowPodcastsDialog(wxWindow* owner, Core& core);

}  // namespace tav
