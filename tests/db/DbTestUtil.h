#pragma once
// Shared pieces of the database tests: a private database file with the log
// beside it, and a second, raw connection to the same file that plays the
// other program (or the older version that wrote it).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "app/AppTestUtil.h"
#include "platform/Log.h"
#include "storage/Database.h"

namespace tavtest {

class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (db_) sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    bool ok() const { return db_ != nullptr; }
    // Runs sql; the error text, empty on success.
    std::string exec(const std::string& sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        std::string error = rc == SQLITE_OK ? "" : (message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return error;
    }
    // Every row of a query, each column as text ("NULL" for a null value).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string value(const std::string& sql) {
        auto r = rows(sql);
        return r.empty() || r[0].empty() ? "" : r[0][0];
    }
    // Column names of a table, in order.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        for (auto& row : rows("PRAGMA table_info(" + table + ");")) out.push_back(row[1]);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// A database file in a private folder, the log in that folder's state
// directory; the connection is closed again after each test.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { tav::StartLog(); }
    void TearDown() override {
        tav::CloseDatabase();
        tav::StopLog();
    }
    std::string dbPath() const { return dir_.file("Tavrolune.db"); }
    std::string logText() const { return ReadFile(dir_.file("state/tavrolune/tavrolune.log")); }
    bool open() { return tav::OpenDatabaseAt(dbPath()); }

    TempDir dir_;
    ScopedEnv state_{"XDG_STATE_HOME", dir_.file("state")};
};

}  // namespace tavtest
