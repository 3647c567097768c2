#pragma once
// The user's podcasts: the list the Podcasts dialog shows, every change to
// it with the text that is spoken, and the exchange with other podcast
// programs as OPML files. The list lives in the database; the changes run
// on the UI thread. What needs the network (a feed's title) is a separate
// step that may run on a worker.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Http.h"
#include "podcasts/Feed.h"
#include "storage/Database.h"

namespace tav {

// The dialog's copy of the table, in the order it shows it (a list line's
// index is an index here). It outlives the dialog.
std::vector<PodcastSubscription>& SubscriptionList();
// SubscriptionList becomes what the database lists.
void ReloadSubscriptions();

// A format with "%d" in it, translated, with the numbers put in in order.
std::string CountedText(const char* english, std::initializer_list<int> numbers);

// ---- Subscribing ----

// A feed fetched once to learn its title (network; any thread).
struct FeedCheck {
    bool ok = false;            // it has at least one episode
    std::string title;
    FetchDiagnostics diagnostics;
};
FeedCheck CheckFeed(const std::string& url, const std::string& userName, const std::string& password);

// What a subscribing step says, and whether the list changed.
struct SubscribeOutcome {
    bool added = false;
    std::string spoken;
};
// After CheckFeed succeeded: adds the feed under its title ("Unknown
// Podcast" without one): "Podcast added" or "Already subscribed or failed".
SubscribeOutcome AddCheckedFeed(const std::string& url, const FeedCheck& check);
// A search result, without fetching: "Subscribed" or "Already subscribed or failed".
SubscribeOutcome Subscribe(const std::string& name, const std::string& feedUrl);

// The confirmation's text: Unsubscribe from "Name"?
std::string UnsubscribeQuestion(const std::string& name);
// Deletes the subscription at index (after the user said yes); false for a
// bad index or when the database kept it.
bool Unsubscribe(int index);

// Moves the subscription at index one place up (delta -1) or down (+1),
// saves the whole order and says where it went ("X moved to top", "X moved
// below Y"). Nothing at either end or for a bad index.
struct SubscriptionMove {
    int index = -1;  // its place now
    std::string spoken;
};
std::optional<SubscriptionMove> MoveSubscription(int index, int delta);

// The Refresh button's second half: the subscription counts as refreshed now.
void MarkRefreshed(int id);

// ---- OPML ----

struct OpmlOutline {
    std::string name;     // may be empty
    std::string feedUrl;  // an http or https address
};
inline constexpr uint64_t kMaxOpmlBytes = 10u << 20;

// Every outline with a feed address (xmlUrl, in any case) in document order,
// nested ones included; name from text, else title. Empty when the file
// cannot be read, is empty or larger than 10 MB, or holds no feed.
std::vector<OpmlOutline> ReadOpmlOutlines(const std::string& path);
std::vector<OpmlOutline> ReadOpmlText(std::string_view text);

// The OPML 2.0 file of the list: UTF-8 with its mark, LF line ends, one
// <outline type="rss" text="..." xmlUrl="..."/> per subscription.
std::string OpmlDocument(const std::vector<PodcastSubscription>& list);
// Writes it through a temporary file; false when it cannot be written.
bool ExportOpml(const std::string& path, const std::vector<PodcastSubscription>& list);

// Network step of an import (any thread): an outline without a name gets
// its feed's title, or "Unknown Podcast". Ends early, leaving the rest
// unnamed, when the thread's cancel token is set.
void NameOutlines(std::vector<OpmlOutline>& outlines);
// Database step: subscribes every outline in one transaction; "Imported %d
// feeds" or "Imported %d feeds, %d skipped" (already subscribed or failed).
struct ImportOutcome {
    int imported = 0;
    int skipped = 0;
    bool noFeeds = false;    // the file held none: "No feeds found in file"
    bool cancelled = false;  // ended by the user: nothing was kept, "Import cancelled"
    std::string spoken;
};
// Any thread: keeps nothing when cancel (may be null) is set before the commit.
ImportOutcome StoreOutlines(const std::vector<OpmlOutline>& outlines, const CancelToken* cancel = nullptr);
// StoreOutlines, then ReloadSubscriptions (UI thread).
ImportOutcome AddOutlines(const std::vector<OpmlOutline>& outlines);
// The whole Import OPML on a worker thread: reads the file, names the
// nameless outlines and stores them. The caller reloads the list after it.
ImportOutcome ImportOpmlFile(const std::string& path, const CancelToken* cancel);

}  // namespace tav
