#pragma once
// Tavrolune.db: the lists a user builds up over time (resume positions,
// bookmarks, radio favourites, podcast subscriptions, scheduled events, the
// song history) in one SQLite file, behind one process-wide connection.
//
// Every operation prepares its statement, binds its values, steps and
// finalises; callers never see SQL. Text is UTF-8 throughout (a text is cut
// at its first NUL byte); times are whole seconds since 1970 UTC. Without an
// open connection ("no database") every operation does nothing and returns
// its failure value: -1 for a new row id, false, 0.0 or an empty list.
// UI thread only: the connection is not shared with other threads. The
// imports below are the exception: they open a connection of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tav {

struct Bookmark {
    int id = 0;
    std::string path;      // the playlist entry: full local path or URL
    double position = 0;   // seconds
    std::string display;   // "Talk.mp3 @ 1:02:05"
    int64_t created = 0;
};

struct RadioFavorite {
    int id = 0;
    std::string name;
    std::string url;
    int64_t created = 0;
    int sortOrder = 0;  // 0 = not placed by hand; 1..n = place in a hand-made order
};

struct PodcastSubscription {
    int id = 0;
    std::string name;
    std::string feedUrl;   // unique: a second subscription to one feed fails
    std::string imageUrl;  // may be empty
    int64_t lastUpdated = 0;
    int sortOrder = 0;
};

struct ScheduledEvent {
    int id = 0;
    std::string name;
    int action = 0;          // 0 play, 1 record, 2 play and record
    int sourceType = 0;      // 0 a file, 1 a favourite radio station
    std::string sourcePath;  // file path, or the station's URL
    int radioStationId = 0;  // 0 when none
    int64_t scheduledTime = 0;
    int repeatType = 0;      // 0 once, 1 daily, 2 weekly, 3 weekdays, 4 weekends, 5 monthly
    bool enabled = true;
    int64_t lastRun = 0;     // 0 = never
    int duration = 0;        // minutes before the stop action, 0 = no limit
    int stopAction = 0;
    std::string display;     // filled only by ListScheduledEvents
};

struct SongHistoryEntry {
    int id = 0;
    std::string title;
    int64_t timestamp = 0;
};

// ---- The connection ------------------------------------------------------------------------
// Opens Tavrolune.db beside the executable, or in $XDG_DATA_HOME/tavrolune
// when installed (DatabaseFilePath). True when open, also when it already
// was. A file that cannot be opened, is not a database, is damaged or stays
// locked is left exactly as it is: the program runs on without a database
// and the log says why. A read-only file is opened for reading.
bool OpenDatabase();
// The same with a path of the caller's (tests, tools).
bool OpenDatabaseAt(const std::string& path);
// Later calls behave as "no database" until it is opened again.
void CloseDatabase();
bool DatabaseIsOpen();

// ---- Resume positions ------------------------------------------------------------------------
// Overwrites any earlier row of the path; failures are silent.
void SavePosition(const std::string& path, double seconds);
// The stored position, or 0.0 when there is none (or no database).
double LoadPosition(const std::string& path);

// ---- Bookmarks -------------------------------------------------------------------------------
int AddBookmark(const std::string& path, double seconds);  // new id, or -1
bool DeleteBookmark(int id);                               // true when the delete ran
std::vector<Bookmark> ListBookmarks();                     // newest first, display text filled
// "name @ m:ss" (or h:mm:ss): the file name of a local path, a URL whole.
std::string BookmarkDisplayText(const std::string& path, double seconds);

// ---- Radio favourites ------------------------------------------------------------------------
// A new favourite goes to the end of a hand-made order, else to its
// alphabetical place.
int AddRadioFavorite(const std::string& name, const std::string& url);
bool DeleteRadioFavorite(int id);
bool UpdateRadioFavorite(int id, const std::string& name, const std::string& url);
// By sort order, then by name without regard to case.
std::vector<RadioFavorite> ListRadioFavorites();
// Numbers the rows 1, 2, 3 ... in the order of list (one transaction: all
// or nothing). False when nothing could be written.
bool SaveRadioFavoriteOrder(const std::vector<RadioFavorite>& list);
// Back to alphabetical order.
bool ResetRadioFavoriteOrder();

// ---- Podcast subscriptions -------------------------------------------------------------------
// -1 also when the feed is already subscribed.
int AddPodcastSubscription(const std::string& name, const std::string& feedUrl, const std::string& imageUrl);
bool DeletePodcastSubscription(int id);
// last updated = now.
bool TouchPodcastSubscription(int id);
std::vector<PodcastSubscription> ListPodcastSubscriptions();
bool SavePodcastOrder(const std::vector<PodcastSubscription>& list);
bool ResetPodcastOrder();

// ---- Imports ---------------------------------------------------------------------------------
// A whole import in one transaction, on a connection of its own to the open
// database, so that it may run on a worker thread while the UI thread goes
// on with its connection (which waits for the commit at most a moment).
// keepGoing is asked before each row: false ends the import with nothing
// kept. Without an open database nothing is kept either.
struct NamedAddress {
    std::string name;
    std::string url;
};
struct BulkAddResult {
    bool stored = false;      // committed; false: nothing was kept
    bool cancelled = false;   // keepGoing said no
    std::vector<bool> added;  // per row, when stored: false for a row refused (a feed already subscribed)
    int addedCount() const;
};
// As AddRadioFavorite for each row, in order.
BulkAddResult AddRadioFavorites(const std::vector<NamedAddress>& rows, const std::function<bool()>& keepGoing = {});
// As AddPodcastSubscription (no image) for each row, in order. Into an
// empty list the rows keep their order (sort orders 1, 2, 3 ...), so a list
// moved from another program or machine stays as it was.
BulkAddResult AddPodcastSubscriptions(const std::vector<NamedAddress>& rows,
                                      const std::function<bool()>& keepGoing = {});

// ---- Scheduled events ------------------------------------------------------------------------
// Stores every field of event but id, last run (0 for a new event) and the
// display text. New id, or -1.
int AddScheduledEvent(const ScheduledEvent& event);
// Rewrites the row event.id with every field but last run and display text.
bool UpdateScheduledEvent(const ScheduledEvent& event);
bool DeleteScheduledEvent(int id);
bool SetScheduledEventEnabled(int id, bool enabled);
bool SetScheduledEventLastRun(int id, int64_t time);
bool SetScheduledEventTime(int id, int64_t time);
// Every event by scheduled time, with the display text.
std::vector<ScheduledEvent> ListScheduledEvents();
// Enabled events due now that have not run for this due time; no display text.
std::vector<ScheduledEvent> ListDueScheduledEvents();
// The same at a given time (the scheduler's clock).
std::vector<ScheduledEvent> ListDueScheduledEvents(int64_t now);
// "[On] News - Record @ 2025-03-01 07:00 (Daily) [30 min]" (English, local time).
std::string ScheduledEventDisplayText(const ScheduledEvent& event);

// ---- Song history ----------------------------------------------------------------------------
// Stores a non-empty title unless it equals the newest stored one; keeps the
// newest 100 rows.
void AddSongTitle(const std::string& title);
std::vector<SongHistoryEntry> ListSongHistory();  // newest first, at most 100
void ClearSongHistory();

inline constexpr int kSongHistoryLimit = 100;

}  // namespace tav
