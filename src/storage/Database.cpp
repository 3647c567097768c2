/*
 * Keeps one process-wide SQLite connection to the player's database, which holds resume positions,
 * bookmarks, radio favourites, podcast subscriptions, scheduled events and song history.
 * OpenDatabaseAt checks a file read-only before adopting it, then creates the tables or adds their
 * missing columns. Every other operation goes through the Statement wrapper on that connection and
 * gives back 0, -1, false or an empty list when it is closed or a step fails. Each operation
 * name's first failure is logged, and the record resets on the next open. Bulk imports open their
 * own connection to the same path, inside one IMMEDIATE transaction that is rolled back unless
 * committed.
 */
#include "storage/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/FormatTime.h"

namespace tav {

namespace {

// The shared connection of all operations outside the imports. It is null while no database is
// open, and Statement then stays false without logging.
sqlite3* gDb = nullptr;
// The open database's file, for the imports' own connections.
std::mutex gPathMutex;
// Empty while no database is open, which makes each ImportTransaction stay false without opening
// anything.
std::string gPath;
// Each operation's first failure per connection goes to the log; a broken
// file does not fill it.
std::set<std::string> gLoggedFailures;

// How long any connection here waits on a lock held by another, such as an import's transaction,
// before a step reports SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// This table is created on its own because it is the only schema step whose failure makes the open
// fail.
const char* const kCreateFilePositions =
    "CREATE TABLE IF NOT EXISTS file_positions (  path TEXT PRIMARY KEY,  position REAL,  last_updated INTEGER);";
// Run in this order after file_positions; each may fail (a migration does once
// its column exists) without stopping the next.
const char* const kLaterSchema[] = {
    "CREATE TABLE IF NOT EXISTS bookmarks (  id INTEGER PRIMARY KEY AUTOINCREMENT,  path TEXT NOT NULL,  "
    "position REAL NOT NULL,  created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS radio_favorites (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "url TEXT NOT NULL,  created INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS podcast_subscriptions (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "feed_url TEXT NOT NULL UNIQUE,  image_url TEXT,  last_updated INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS scheduled_events (  id INTEGER PRIMARY KEY AUTOINCREMENT,  name TEXT NOT NULL,  "
    "action INTEGER NOT NULL,  source_type INTEGER NOT NULL,  source_path TEXT NOT NULL,  "
    "radio_station_id INTEGER DEFAULT 0,  scheduled_time INTEGER NOT NULL,  repeat_type INTEGER DEFAULT 0,  "
    "enabled INTEGER DEFAULT 1,  last_run INTEGER DEFAULT 0,  duration INTEGER DEFAULT 0,  "
    "stop_action INTEGER DEFAULT 0);",
    // Columns that files written by earlier versions lack.
    "ALTER TABLE scheduled_events ADD COLUMN duration INTEGER DEFAULT 0;",
    "ALTER TABLE scheduled_events ADD COLUMN stop_action INTEGER DEFAULT 0;",
    "ALTER TABLE radio_favorites ADD COLUMN sort_order INTEGER DEFAULT 0;",
    "ALTER TABLE podcast_subscriptions ADD COLUMN sort_order INTEGER DEFAULT 0;",
    "CREATE TABLE IF NOT EXISTS song_history (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL);",
};

// Seconds since the epoch; every created, last_updated and timestamp column holds this.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The set is keyed on the operation name alone, so a second failure of "SavePosition" is dropped
// even with another code. SQLite's detailed message is added only when the connection's last error
// is this same code, so an unrelated message is not attached.
void LogFailure(const char* operation, int code) {
    if (!gLoggedFailures.insert(operation).second) return;
    std::string text = std::string(operation) + " failed: " + sqlite3_errstr(code);
    if (gDb && sqlite3_errcode(gDb) == code) text += " (" + std::string(sqlite3_errmsg(gDb)) + ")";
    WriteLog("DATABASE", text);
}

// One prepared statement of one operation: finalised when the operation ends.
class Statement {
public:
    Statement(const char* operation, const char* sql) : operation_(operation) {
        if (!gDb) return;
        // On failure the object stays false so callers skip binding and stepping; the failure is
        // logged once.
        const int rc = sqlite3_prepare_v2(gDb, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) {
            LogFailure(operation_, rc);
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    // Finalising a null statement does nothing, so a failed prepare needs no special case.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }

    // Values bind from the left, one after another.
    Statement& text(const std::string& value) {
        // Up to the first NUL, as a C string would be; SQLite keeps its own copy.
        const size_t n = std::strlen(value.c_str());
        // The pre-increment makes the first value bind to parameter 1, as SQLite counts from 1.
        sqlite3_bind_text(stmt_, ++bound_, value.c_str(), static_cast<int>(n), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int value) {
        sqlite3_bind_int(stmt_, ++bound_, value);
        return *this;
    }
    Statement& integer64(int64_t value) {
        sqlite3_bind_int64(stmt_, ++bound_, value);
        return *this;
    }
    Statement& real(double value) {
        sqlite3_bind_double(stmt_, ++bound_, value);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code (logged).
    int step() {
        // A statement that failed to prepare never reaches SQLite, so run() is false and nextRow()
        // stops at once.
        if (!stmt_) return SQLITE_MISUSE;
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure(operation_, rc);
        return rc;
    }
    // Only SQLITE_DONE counts, which suits statements that return no rows.
    bool run() { return step() == SQLITE_DONE; }
    // For a statement run once per item: the values go, the statement stays.
    void reset() {
        // The index restarts so the next item binds from parameter 1 again.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        bound_ = 0;
    }

    // Columns of the current row, read from the left.
    std::string textColumn() {
        // The text is fetched before its byte count so the count is of that text; NULL comes back
        // as an empty string.
        const unsigned char* p = sqlite3_column_text(stmt_, column_);
        const int n = sqlite3_column_bytes(stmt_, column_++);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }
    int intColumn() { return sqlite3_column_int(stmt_, column_++); }
    int64_t int64Column() { return sqlite3_column_int64(stmt_, column_++); }
    double realColumn() { return sqlite3_column_double(stmt_, column_++); }
    // Before each row.
    bool nextRow() {
        // The column index restarts for every row.
        column_ = 0;
        return step() == SQLITE_ROW;
    }

private:
    const char* operation_;
    sqlite3_stmt* stmt_ = nullptr;
    int bound_ = 0;
    int column_ = 0;
};

// A new row's id after the insert completed; -1 otherwise.
int InsertedId(Statement& st) {
    // Gives -1 both when preparing failed and when the insert did not complete. The row id is read
    // from the shared connection right after the step.
    if (!st || !st.run()) return -1;
    return static_cast<int>(sqlite3_last_insert_rowid(gDb));
}

// Fills error with SQLite's message when it gives one, otherwise with the generic text for the
// return code.
bool Exec(const char* sql, std::string* error = nullptr) {
    char* message = nullptr;
    const int rc = sqlite3_exec(gDb, sql, nullptr, nullptr, &message);
    if (error) *error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Nulling the handle is what makes gDb read as closed after CloseHandle(gDb).
void CloseHandle(sqlite3*& db) {
    sqlite3_close_v2(db);
    db = nullptr;
}

// Busy is kept apart from Damaged only for the log text; both leave the file unused.
enum class FileCheck { Sound, Damaged, Busy };

// Read only: a file that is not a database or is damaged is found before
// anything is written to it, so it stays as it is for the user to rescue.
FileCheck CheckFile(sqlite3* db, std::string& reason) {
    sqlite3_stmt* st = nullptr;
    // quick_check(1) returns at most one row, "ok" when it finds nothing wrong. A file that is not
    // a database already fails to prepare or step, and that falls to the last branch as Damaged
    // with SQLite's message.
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1);", -1, &st, nullptr);
    FileCheck result = FileCheck::Sound;
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        const std::string answer = text ? reinterpret_cast<const char*>(text) : "";
        if (answer != "ok") {
            result = FileCheck::Damaged;
            reason = "the file is damaged (" + answer + ")";
        }
    } else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        result = FileCheck::Busy;
        reason = std::string("locked by another program: ") + sqlite3_errmsg(db);
    } else if (rc != SQLITE_DONE) {
        result = FileCheck::Damaged;
        reason = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return result;
}

// Reads columns in the order of the SELECT: id, name, url, created, sort_order.
std::vector<RadioFavorite> ReadFavorites(Statement& st) {
    std::vector<RadioFavorite> out;
    while (st && st.nextRow()) {
        RadioFavorite f;
        f.id = st.intColumn();
        f.name = st.textColumn();
        f.url = st.textColumn();
        f.created = st.int64Column();
        f.sortOrder = st.intColumn();
        out.push_back(std::move(f));
    }
    return out;
}

// The reads must follow the column list that both event SELECTs share.
std::vector<ScheduledEvent> ReadEvents(Statement& st) {
    std::vector<ScheduledEvent> out;
    while (st && st.nextRow()) {
        ScheduledEvent e;
        e.id = st.intColumn();
        e.name = st.textColumn();
        e.action = st.intColumn();
        e.sourceType = st.intColumn();
        e.sourcePath = st.textColumn();
        e.radioStationId = st.intColumn();
        e.scheduledTime = st.int64Column();
        e.repeatType = st.intColumn();
        e.enabled = st.intColumn() != 0;
        e.lastRun = st.int64Column();
        e.duration = st.intColumn();
        e.stopAction = st.intColumn();
        out.push_back(std::move(e));
    }
    return out;
}

// Writes sort_order 1, 2, 3 ... in the order of ids, all or nothing: one
// wait for a busy file instead of one per row.
bool SaveOrder(const char* operation, const char* sql, const std::vector<int>& ids) {
    // BEGIN IMMEDIATE takes the write lock up front, waiting up to the busy timeout. For ids {7,
    // 3, 9}, id 7 gets 1, id 3 gets 2 and id 9 gets 3. An empty list commits nothing and returns
    // true.
    if (!gDb) return false;
    std::string error;
    if (!Exec("BEGIN IMMEDIATE;", &error)) {
        if (gLoggedFailures.insert(operation).second) WriteLog("DATABASE", std::string(operation) + " failed: " + error);
        return false;
    }
    bool ok = false;
    {
        // Scoped so the statement is finalised before COMMIT or ROLLBACK runs.
        Statement st(operation, sql);
        ok = static_cast<bool>(st);
        for (size_t i = 0; ok && i < ids.size(); ++i) {
            st.reset();
            st.integer(static_cast<int>(i + 1)).integer(ids[i]);
            ok = st.run();
        }
    }
    if (ok && Exec("COMMIT;", &error)) return true;
    // When ok is false the Statement has already logged the failure, so only a failed COMMIT is
    // logged here.
    if (ok && gLoggedFailures.insert(operation).second) WriteLog("DATABASE", std::string(operation) + " failed: " + error);
    // Runs after any failed row or failed commit, so no partial order is kept.
    Exec("ROLLBACK;");
    return false;
}

}  // namespace

// ---- The connection ------------------------------------------------------------------------------

bool OpenDatabase() { return gDb ? true : OpenDatabaseAt(DatabaseFilePath()); }

bool OpenDatabaseAt(const std::string& path) {
    // A second open while one is already open returns true and ignores the new path.
    if (gDb) return true;
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE makes a missing file an empty database, which passes the check below.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        WriteLog("DATABASE", "Cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory") +
                                 "; running without the database");
        CloseHandle(db);
        return false;
    }
    // Set before the check so a lock held briefly elsewhere is waited out instead of being
    // reported at once as Busy.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::string reason;
    if (CheckFile(db, reason) != FileCheck::Sound) {
        WriteLog("DATABASE", "Not using " + path + ": " + reason + "; the file is left as it is");
        CloseHandle(db);
        return false;
    }
    gDb = db;
    // Cleared so the new file's failures are logged again.
    gLoggedFailures.clear();
    {
        std::lock_guard hold(gPathMutex);
        gPath = path;
    }
    // The result is not checked, so a file that stays in its old journal mode still opens.
    Exec("PRAGMA journal_mode=WAL;");
    std::string error;
    if (!Exec(kCreateFilePositions, &error)) {
        WriteLog("DATABASE", "Cannot use " + path + ": " + error + "; running without the database");
        // The connection is closed and gDb is null again, so the operations behave as though no
        // database were open.
        CloseHandle(gDb);
        return false;
    }
    // Results are ignored: each ALTER fails once its column exists, and that must not stop the
    // later steps.
    for (const char* sql : kLaterSchema) Exec(sql);
    // A read-only file is still used, and each write then fails and logs once.
    if (sqlite3_db_readonly(gDb, "main") == 1)
        WriteLog("DATABASE", path + " is read-only: the lists are read, changes are not kept");
    return true;
}

void CloseDatabase() {
    if (gDb) CloseHandle(gDb);
    // Clearing the path makes later imports fail at once instead of reopening the file.
    std::lock_guard hold(gPathMutex);
    gPath.clear();
}

bool DatabaseIsOpen() { return gDb != nullptr; }

// ---- Resume positions --------------------------------------------------------------------------------

void SavePosition(const std::string& path, double seconds) {
    Statement st("SavePosition",
                 "INSERT OR REPLACE INTO file_positions (path, position, last_updated) VALUES (?, ?, ?);");
    // INSERT OR REPLACE keeps one row per path, its primary key, so each save overwrites the last.
    if (st) st.text(path).real(seconds).integer64(Now()).run();
}

double LoadPosition(const std::string& path) {
    Statement st("LoadPosition", "SELECT position FROM file_positions WHERE path = ?;");
    if (!st) return 0.0;
    st.text(path);
    // With no stored row, or on any failure, the result is 0.0, the same as playing from the
    // start.
    return st.nextRow() ? st.realColumn() : 0.0;
}

// ---- Bookmarks -------------------------------------------------------------------------------------

int AddBookmark(const std::string& path, double seconds) {
    Statement st("AddBookmark", "INSERT INTO bookmarks (path, position, created) VALUES (?, ?, ?);");
    if (st) st.text(path).real(seconds).integer64(Now());
    return InsertedId(st);
}

bool DeleteBookmark(int id) {
    Statement st("DeleteBookmark", "DELETE FROM bookmarks WHERE id = ?;");
    return st && st.integer(id).run();
}

std::vector<Bookmark> ListBookmarks() {
    // Newest first; bookmarks of one second keep that order by their ids.
    Statement st("ListBookmarks", "SELECT id, path, position, created FROM bookmarks ORDER BY created DESC, id DESC;");
    std::vector<Bookmark> out;
    while (st && st.nextRow()) {
        Bookmark b;
        b.id = st.intColumn();
        b.path = st.textColumn();
        b.position = st.realColumn();
        b.created = st.int64Column();
        b.display = BookmarkDisplayText(b.path, b.position);
        out.push_back(std::move(b));
    }
    return out;
}

std::string BookmarkDisplayText(const std::string& path, double seconds) {
    // URLs are shown whole and files by name, falling back to the full path when FileNameOf gives
    // nothing.
    std::string name = IsUrl(path) ? path : FileNameOf(path);
    if (name.empty()) name = path;
    return name + " @ " + FormatTime(seconds);
}

// ---- Radio favourites -------------------------------------------------------------------------------

int AddRadioFavorite(const std::string& name, const std::string& url) {
    // Once the list has been ordered (largest sort_order above 0) a new entry goes last, e.g.
    // largest 3 gives 4. While every entry is 0, the new one also gets 0 and joins the
    // case-insensitive name order.
    Statement st("AddRadioFavorite",
                 "INSERT INTO radio_favorites (name, url, created, sort_order) VALUES (?, ?, ?, (SELECT CASE WHEN "
                 "MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM radio_favorites));");
    if (st) st.text(name).text(url).integer64(Now());
    return InsertedId(st);
}

bool DeleteRadioFavorite(int id) {
    Statement st("DeleteRadioFavorite", "DELETE FROM radio_favorites WHERE id = ?;");
    return st && st.integer(id).run();
}

bool UpdateRadioFavorite(int id, const std::string& name, const std::string& url) {
    Statement st("UpdateRadioFavorite", "UPDATE radio_favorites SET name = ?, url = ? WHERE id = ?;");
    return st && st.text(name).text(url).integer(id).run();
}

std::vector<RadioFavorite> ListRadioFavorites() {
    Statement st("ListRadioFavorites",
                 "SELECT id, name, url, created, sort_order FROM radio_favorites ORDER BY sort_order ASC, name COLLATE "
                 "NOCASE ASC;");
    return ReadFavorites(st);
}

bool SaveRadioFavoriteOrder(const std::vector<RadioFavorite>& list) {
    std::vector<int> ids;
    for (const RadioFavorite& f : list) ids.push_back(f.id);
    return SaveOrder("SaveRadioFavoriteOrder", "UPDATE radio_favorites SET sort_order = ? WHERE id = ?;", ids);
}

bool ResetRadioFavoriteOrder() {
    // Setting every row to 0 makes the list fall back to name order.
    Statement st("ResetRadioFavoriteOrder", "UPDATE radio_favorites SET sort_order = 0;");
    return st && st.run();
}

// ---- Podcast subscriptions ------------------------------------------------------------------------

int AddPodcastSubscription(const std::string& name, const std::string& feedUrl, const std::string& imageUrl) {
    Statement st("AddPodcastSubscription",
                 "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated, sort_order) VALUES (?, "
                 "?, ?, ?, (SELECT CASE WHEN MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM "
                 "podcast_subscriptions));");
    if (st) st.text(name).text(feedUrl).text(imageUrl).integer64(Now());
    return InsertedId(st);
}

bool DeletePodcastSubscription(int id) {
    Statement st("DeletePodcastSubscription", "DELETE FROM podcast_subscriptions WHERE id = ?;");
    return st && st.integer(id).run();
}

bool TouchPodcastSubscription(int id) {
    Statement st("TouchPodcastSubscription", "UPDATE podcast_subscriptions SET last_updated = ? WHERE id = ?;");
    return st && st.integer64(Now()).integer(id).run();
}

std::vector<PodcastSubscription> ListPodcastSubscriptions() {
    Statement st("ListPodcastSubscriptions",
                 "SELECT id, name, feed_url, image_url, last_updated, sort_order FROM podcast_subscriptions ORDER BY "
                 "sort_order ASC, name COLLATE NOCASE ASC;");
    std::vector<PodcastSubscription> out;
    while (st && st.nextRow()) {
        PodcastSubscription p;
        p.id = st.intColumn();
        p.name = st.textColumn();
        p.feedUrl = st.textColumn();
        p.imageUrl = st.textColumn();
        p.lastUpdated = st.int64Column();
        p.sortOrder = st.intColumn();
        out.push_back(std::move(p));
    }
    return out;
}

bool SavePodcastOrder(const std::vector<PodcastSubscription>& list) {
    std::vector<int> ids;
    for (const PodcastSubscription& p : list) ids.push_back(p.id);
    return SaveOrder("SavePodcastOrder", "UPDATE podcast_subscriptions SET sort_order = ? WHERE id = ?;", ids);
}

bool ResetPodcastOrder() {
    Statement st("ResetPodcastOrder", "UPDATE podcast_subscriptions SET sort_order = 0;");
    return st && st.run();
}

// ---- Imports -------------------------------------------------------------------------------------

namespace {

// One import's connection and transaction; whatever is not committed is
// rolled back when it ends.
class ImportTransaction {
public:
    // The path is copied under the mutex, so closing the database meanwhile cannot change it
    // mid-read. NOMUTEX suits a connection used by one thread only. BEGIN IMMEDIATE makes a busy
    // file fail here, before any row is tried.
    explicit ImportTransaction(const char* operation) : operation_(operation) {
        std::string path;
        {
            std::lock_guard hold(gPathMutex);
            path = gPath;
        }
        if (path.empty()) return;
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            fail();
            return;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (!exec("BEGIN IMMEDIATE;")) fail();
        else open_ = true;
    }
    ~ImportTransaction() {
        // Anything not committed is undone before the connection closes; closing a null handle
        // does nothing.
        if (open_) exec("ROLLBACK;");
        sqlite3_close_v2(db_);
    }
    ImportTransaction(const ImportTransaction&) = delete;
    ImportTransaction& operator=(const ImportTransaction&) = delete;

    explicit operator bool() const { return open_; }
    sqlite3* db() const { return db_; }

    // The caller owns the returned statement; on failure the error is logged and null comes back.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail();
            return nullptr;
        }
        return st;
    }
    bool commit() {
        // Committing a transaction that is not open counts as a failure. After success open_ is
        // cleared so the destructor does not roll back.
        if (!open_ || !exec("COMMIT;")) {
            fail();
            return false;
        }
        open_ = false;
        return true;
    }
    // Logged once per connection, as the UI thread's operations are.
    void fail() {
        if (logged_) return;
        logged_ = true;
        WriteLog("DATABASE", std::string(operation_) + " failed: " + (db_ ? sqlite3_errmsg(db_) : "no database"));
    }

private:
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    const char* operation_;
    sqlite3* db_ = nullptr;
    bool open_ = false;
    bool logged_ = false;
};

struct StatementFree {
    // StatementPtr finalises its statement when it leaves scope, on every return path.
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFree>;

void BindText(sqlite3_stmt* st, int index, const std::string& value) {
    // Binds up to the first NUL, as Statement::text does.
    sqlite3_bind_text(st, index, value.c_str(), static_cast<int>(std::strlen(value.c_str())), SQLITE_TRANSIENT);
}

// Inserts every row with insert (name and address bound as ?1 and ?2, the
// time as ?3); a row refused by a constraint is marked and the rest go on.
// The ids of the rows added, in order, through ids.
BulkAddResult InsertAll(ImportTransaction& tx, const char* insert, const std::vector<NamedAddress>& rows,
                        const std::function<bool()>& keepGoing, std::vector<int64_t>* ids) {
    // All rows share one timestamp. Cancelling clears added and leaves stored false, so the caller
    // does not commit and the destructor rolls everything back.
    BulkAddResult result;
    StatementPtr st(tx ? tx.prepare(insert) : nullptr);
    if (!st) return result;
    const int64_t now = Now();
    result.added.reserve(rows.size());
    for (const NamedAddress& row : rows) {
        if (keepGoing && !keepGoing()) {
            result.cancelled = true;
            result.added.clear();
            return result;
        }
        sqlite3_reset(st.get());
        sqlite3_clear_bindings(st.get());
        BindText(st.get(), 1, row.name);
        BindText(st.get(), 2, row.url);
        sqlite3_bind_int64(st.get(), 3, now);
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_DONE) {
            result.added.push_back(true);
            if (ids) ids->push_back(sqlite3_last_insert_rowid(tx.db()));
        } else if ((rc & 0xFF) == SQLITE_CONSTRAINT) {
            result.added.push_back(false);
        } else {
            tx.fail();
            result.added.clear();
            return result;
        }
    }
    result.stored = true;
    return result;
}

}  // namespace

// For added {true, false, true} this gives 2.
int BulkAddResult::addedCount() const { return static_cast<int>(std::count(added.begin(), added.end(), true)); }

BulkAddResult AddRadioFavorites(const std::vector<NamedAddress>& rows, const std::function<bool()>& keepGoing) {
    ImportTransaction tx("AddRadioFavorites");
    BulkAddResult r = InsertAll(tx,
                                "INSERT INTO radio_favorites (name, url, created, sort_order) VALUES (?1, ?2, ?3, "
                                "(SELECT CASE WHEN MAX(sort_order) > 0 THEN MAX(sort_order) + 1 ELSE 0 END FROM "
                                "radio_favorites));",
                                rows, keepGoing, nullptr);
    // A failed commit returns an empty result, as though nothing was stored.
    if (r.stored && !tx.commit()) r = {};
    return r;
}

BulkAddResult AddPodcastSubscriptions(const std::vector<NamedAddress>& rows, const std::function<bool()>& keepGoing) {
    ImportTransaction tx("AddPodcastSubscriptions");
    // The count runs inside the transaction before any insert, and the write lock keeps other
    // connections from adding rows in between.
    bool wasEmpty = false;
    if (tx) {
        StatementPtr count(tx.prepare("SELECT COUNT(*) FROM podcast_subscriptions;"));
        wasEmpty = count && sqlite3_step(count.get()) == SQLITE_ROW && sqlite3_column_int64(count.get(), 0) == 0;
    }
    std::vector<int64_t> ids;
    BulkAddResult r = InsertAll(tx,
                                "INSERT INTO podcast_subscriptions (name, feed_url, image_url, last_updated, "
                                "sort_order) VALUES (?1, ?2, '', ?3, (SELECT CASE WHEN MAX(sort_order) > 0 THEN "
                                "MAX(sort_order) + 1 ELSE 0 END FROM podcast_subscriptions));",
                                rows, keepGoing, &ids);
    // Each row inserted into an empty list gets sort_order 0, because the subquery's MAX is NULL
    // or 0. Numbering the new ids 1, 2, 3 … keeps an import of A, B, C in that order instead of
    // sorting it by name. A single row needs no numbering.
    if (r.stored && wasEmpty && ids.size() > 1) {
        StatementPtr order(tx.prepare("UPDATE podcast_subscriptions SET sort_order = ? WHERE id = ?;"));
        for (size_t i = 0; order && i < ids.size(); ++i) {
            sqlite3_reset(order.get());
            sqlite3_bind_int64(order.get(), 1, static_cast<int64_t>(i + 1));
            sqlite3_bind_int64(order.get(), 2, ids[i]);
            if (sqlite3_step(order.get()) != SQLITE_DONE) {
                tx.fail();
                // Returning without committing leaves the destructor to roll back the whole
                // import.
                return {};
            }
        }
        // prepare has already logged this failure.
        if (!order) return {};
    }
    if (r.stored && !tx.commit()) r = {};
    return r;
}

// ---- Scheduled events ----------------------------------------------------------------------------

int AddScheduledEvent(const ScheduledEvent& e) {
    Statement st("AddScheduledEvent",
                 "INSERT INTO scheduled_events (name, action, source_type, source_path, radio_station_id, "
                 "scheduled_time, repeat_type, enabled, last_run, duration, stop_action) VALUES (?, ?, ?, ?, ?, ?, "
                 "?, ?, 0, ?, ?);");
    if (st)
        st.text(e.name).integer(e.action).integer(e.sourceType).text(e.sourcePath).integer(e.radioStationId)
            .integer64(e.scheduledTime).integer(e.repeatType).integer(e.enabled ? 1 : 0).integer(e.duration)
            .integer(e.stopAction);
    return InsertedId(st);
}

bool UpdateScheduledEvent(const ScheduledEvent& e) {
    Statement st("UpdateScheduledEvent",
                 "UPDATE scheduled_events SET name = ?, action = ?, source_type = ?, source_path = ?, "
                 "radio_station_id = ?, scheduled_time = ?, repeat_type = ?, enabled = ?, duration = ?, "
                 "stop_action = ? WHERE id = ?;");
    return st &&
           st.text(e.name).integer(e.action).integer(e.sourceType).text(e.sourcePath).integer(e.radioStationId)
               .integer64(e.scheduledTime).integer(e.repeatType).integer(e.enabled ? 1 : 0).integer(e.duration)
               .integer(e.stopAction).integer(e.id).run();
}

bool DeleteScheduledEvent(int id) {
    Statement st("DeleteScheduledEvent", "DELETE FROM scheduled_events WHERE id = ?;");
    return st && st.integer(id).run();
}

bool SetScheduledEventEnabled(int id, bool enabled) {
    Statement st("SetScheduledEventEnabled", "UPDATE scheduled_events SET enabled = ? WHERE id = ?;");
    return st && st.integer(enabled ? 1 : 0).integer(id).run();
}

bool SetScheduledEventLastRun(int id, int64_t time) {
    Statement st("SetScheduledEventLastRun", "UPDATE scheduled_events SET last_run = ? WHERE id = ?;");
    return st && st.integer64(time).integer(id).run();
}

bool SetScheduledEventTime(int id, int64_t time) {
    Statement st("SetScheduledEventTime", "UPDATE scheduled_events SET scheduled_time = ? WHERE id = ?;");
    return st && st.integer64(time).integer(id).run();
}

std::vector<ScheduledEvent> ListScheduledEvents() {
    Statement st("ListScheduledEvents",
                 "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, "
                 "enabled, last_run, duration, stop_action FROM scheduled_events ORDER BY scheduled_time ASC;");
    std::vector<ScheduledEvent> out = ReadEvents(st);
    for (ScheduledEvent& e : out) e.display = ScheduledEventDisplayText(e);
    return out;
}

std::vector<ScheduledEvent> ListDueScheduledEvents() { return ListDueScheduledEvents(Now()); }

std::vector<ScheduledEvent> ListDueScheduledEvents(int64_t now) {
    Statement st("ListDueScheduledEvents",
                 "SELECT id, name, action, source_type, source_path, radio_station_id, scheduled_time, repeat_type, "
                 "enabled, last_run, duration, stop_action FROM scheduled_events WHERE enabled = 1 AND "
                 "scheduled_time <= ? AND last_run < scheduled_time ORDER BY scheduled_time ASC;");
    if (st) st.integer64(now);
    return ReadEvents(st);
}

std::string ScheduledEventDisplayText(const ScheduledEvent& e) {
    static const char* const kActions[] = {"Play", "Record", "Play+Record"};
    static const char* const kRepeats[] = {"Once", "Daily", "Weekly", "Weekdays", "Weekends", "Monthly"};
    std::string text = e.enabled ? "[On] " : "[Off] ";
    text += e.name;
    text += " - ";
    // An action or repeat type outside the tables shows "Unknown". If localtime_r fails the time
    // stays empty, and a duration shows only when positive.
    text += (e.action >= 0 && e.action < 3) ? kActions[e.action] : "Unknown";
    text += " @ ";
    const std::time_t when = static_cast<std::time_t>(e.scheduledTime);
    std::tm local{};
    char stamp[64] = "";
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    text += stamp;
    text += " (";
    text += (e.repeatType >= 0 && e.repeatType < 6) ? kRepeats[e.repeatType] : "Unknown";
    text += ")";
    if (e.duration > 0) text += " [" + std::to_string(e.duration) + " min]";
    return text;
}

// ---- Song history ---------------------------------------------------------------------------------

void AddSongTitle(const std::string& title) {
    // Truncated at the first NUL as binding would, so the comparison with the newest row sees the
    // same text. Empty titles are not stored, and a title equal to the newest entry is not stored
    // again.
    const std::string stored(title.c_str());  // as it would be bound
    if (!gDb || stored.empty()) return;
    {
        Statement newest("AddSongTitle", "SELECT title FROM song_history ORDER BY id DESC LIMIT 1;");
        if (newest && newest.nextRow() && newest.textColumn() == stored) return;
    }
    {
        Statement insert("AddSongTitle", "INSERT INTO song_history (title, timestamp) VALUES (?, ?);");
        if (insert) insert.text(stored).integer64(Now()).run();
    }
    // Keeps only the 100 newest rows by id. All three statements share one operation name, so they
    // log at most once between them.
    Statement cap("AddSongTitle",
                  "DELETE FROM song_history WHERE id NOT IN (SELECT id FROM song_history ORDER BY id DESC LIMIT 100);");
    if (cap) cap.run();
}

std::vector<SongHistoryEntry> ListSongHistory() {
    // Newest first, limited to the same 100 that AddSongTitle keeps.
    Statement st("ListSongHistory", "SELECT id, title, timestamp FROM song_history ORDER BY id DESC LIMIT 100;");
    std::vector<SongHistoryEntry> out;
    while (st && st.nextRow()) {
        SongHistoryEntry h;
        h.id = st.intColumn();
        h.title = st.textColumn();
        h.timestamp = st.int64Column();
        out.push_back(std::move(h));
    }
    return out;
}

void ClearSongHistory() {
    Statement st("ClearSongHistory", "DELETE FROM song_history;");
    if (st) st.run();
}

}  // namespace tav
