// Favourites in a real database file: reordering, editing, what Ctrl+D finds,
// import of M3U and PLS files, export and re-import; and the country list's
// worker thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "WebServer.h"
#include "app/AppTestUtil.h"
#include "platform/Log.h"
#include "playlist/Playlist.h"
#include "radio/CountryList.h"
#include "radio/Favorites.h"
#include "radio/StationSearch.h"
#include "TestState.h"

namespace {

using tav::ImportedStation;
using tav::RadioFavorite;

class FavoritesTest : public testing::Test {
protected:
    void SetUp() override {
        tav::StartLog();
        ASSERT_TRUE(tav::OpenDatabaseAt(dir_.file("Tavrolune.db")));
    }
    void TearDown() override {
        tav::CloseDatabase();
        tav::StopLog();
        tav::ThePlaylist() = {};
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const RadioFavorite& f : tav::ListRadioFavorites()) names.push_back(f.name);
        return names;
    }
    void reopen() {
        tav::CloseDatabase();
        ASSERT_TRUE(tav::OpenDatabaseAt(dir_.file("Tavrolune.db")));
    }

    tavtest::TempDir dir_;
    tavtest::ScopedEnv state_{"XDG_STATE_HOME", dir_.file("state")};
};

// The three names go in out of order but are listed as alpha, Bravo, Charlie, so the default order
// ignores letter case.
TEST_F(FavoritesTest, MovesAreSpokenAndKeptAcrossARestart) {
    for (const char* name : {"Charlie", "alpha", "Bravo"}) ASSERT_GE(tav::AddRadioFavorite(name, "http://s/" + std::string(name)), 0);
    std::vector<RadioFavorite> list = tav::ListRadioFavorites();
    ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));

    // Nothing happens at either end.
    EXPECT_FALSE(tav::MoveFavorite(list, 0, -1));
    // Moving the last entry down has no neighbour to swap with, and an index past the end gives no
    // move either instead of reading out of range.
    EXPECT_FALSE(tav::MoveFavorite(list, 2, +1));
    EXPECT_FALSE(tav::MoveFavorite(list, 7, -1));

    // Charlie goes from index 2 to index 1, and the spoken text names the station it now sits
    // below.
    auto move = tav::MoveFavorite(list, 2, -1);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->index, 1);
    EXPECT_EQ(move->spoken, "Charlie moved below alpha");
    // Charlie is now at index 0 with nothing above it, so the message says top instead of naming a
    // neighbour.
    move = tav::MoveFavorite(list, 1, -1);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->spoken, "Charlie moved to top");
    // Reopening the file shows that the new order was written to disk, not just kept in the
    // vector.
    reopen();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Charlie", "alpha", "Bravo"}));
    std::vector<int> orders;
    for (const RadioFavorite& f : tav::ListRadioFavorites()) orders.push_back(f.sortOrder);
    // Sort orders are stored counting from 1 with no gaps, even though the moves started from an
    // alphabetical list.
    EXPECT_EQ(orders, (std::vector<int>{1, 2, 3}));
    // After a hand-made order a new station goes to the end, not to its alphabetical place.
    tav::AddRadioFavorite("Aardvark", "http://s/a");
    // Aardvark would come first alphabetically, yet it is placed after Bravo.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Charlie", "alpha", "Bravo", "Aardvark"}));
}

// Both fields are trimmed of spaces and tabs at each end before they are checked; a field that is
// empty after trimming refuses the whole edit.
TEST_F(FavoritesTest, EditTrimsAndRefusesBlankValues) {
    const int id = tav::AddRadioFavorite("Old", "http://s/old");
    EXPECT_FALSE(tav::EditFavorite(id, "  \t ", "http://s/new"));
    EXPECT_FALSE(tav::EditFavorite(id, "New", "   "));
    // The refused edits left the row as it was.
    EXPECT_EQ(tav::ListRadioFavorites()[0].name, "Old");
    EXPECT_TRUE(tav::EditFavorite(id, " \tNew Name  ", "  http://s/new\t"));
    const RadioFavorite f = tav::ListRadioFavorites()[0];
    EXPECT_EQ(f.name, "New Name");
    EXPECT_EQ(f.url, "http://s/new");
    // A typed scheme in capitals is kept in lower case; the rest as typed.
    EXPECT_TRUE(tav::EditFavorite(id, "New Name", "HTTP://S/Loud"));
    EXPECT_EQ(tav::ListRadioFavorites()[0].url, "http://S/Loud");
}

// CheckCurrentStream looks only at the playlist's current entry and fills url only when it returns
// Ready.
TEST_F(FavoritesTest, WhatCtrlDFindsPlaying) {
    std::string url;
    tav::Playlist pl;
    // An empty playlist gives None, the same answer as an index past the end.
    EXPECT_EQ(tav::CheckCurrentStream(pl, &url), tav::CurrentStream::None);
    pl.entries = {"/music/song.mp3", "HTTP://Radio.example/Live", "https://other.example/stream"};
    pl.current = 0;
    // A local path is not a stream at all.
    EXPECT_EQ(tav::CheckCurrentStream(pl, &url), tav::CurrentStream::NotAStream);
    // This kept address differs from entry 1 only in letter case, yet entry 1 is then reported as
    // already kept.
    tav::AddRadioFavorite("Live", "http://radio.example/live");
    pl.current = 1;
    EXPECT_EQ(tav::CheckCurrentStream(pl, &url), tav::CurrentStream::AlreadyKept);
    pl.current = 2;
    // Only the Ready case is checked for url, which holds the entry exactly as written.
    EXPECT_EQ(tav::CheckCurrentStream(pl, &url), tav::CurrentStream::Ready);
    EXPECT_EQ(url, "https://other.example/stream");
    pl.current = 5;
    EXPECT_EQ(tav::CheckCurrentStream(pl, &url), tav::CurrentStream::None);
}

TEST_F(FavoritesTest, ImportReadsM3uAndPlsFiles) {
    using V = std::vector<ImportedStation>;
    struct Case {
        const char* file;
        std::string text;
        V stations;
    };
    const Case cases[] = {
        {"list.m3u",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Radio X\r\nhttp://s/x\r\n\r\n  https://s/plain  \r\n"
         "#EXTINF:-1,Lost Title\r\nnot an address\r\nhttp://s/after\r\n"
         "#EXTINF:no comma\r\nHTTP://S/UPPER\r\n/local/file.mp3\r\nftp://s/f\r\n#EXTINF:-1,  Caf\xE9\tFM\nhttp://s/cafe\n",
         V{{"Radio X", "http://s/x"},
           {"https://s/plain", "https://s/plain"},
           {"http://s/after", "http://s/after"},
           {"http://S/UPPER", "http://S/UPPER"},  // kept with its scheme in lower case, as players need it
           {"Caf\xC3\xA9 FM", "http://s/cafe"}}},
        {"list.M3U8", "#EXTINF:5,Title, with comma\nhttp://s/1\n", V{{"Title, with comma", "http://s/1"}}},
        {"list.pls",
         "[playlist]\nNumberOfEntries=4\nFile1=http://s/one\nTitle1=One\nFile2=/home/me/local.mp3\n"
         "File3=https://s/three\nFile5=http://s/after-gap\n",
         V{{"One", "http://s/one"}, {"https://s/three", "https://s/three"}}},
        {"upper.pls", "[playlist]\nFile1=HTTPS://S/Loud\nTitle1=Loud\n", V{{"Loud", "https://S/Loud"}}},
        {"local.pls", "[playlist]\nFile1=C:\\Music\\a.mp3\nFile2=file:///b.mp3\n", V{}},
        {"garbage.m3u", std::string("\0\x01\x02\xFF\xFE junk\n", 12), V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir_.file(c.file);
        tavtest::WriteFile(path, c.text);
        // SCOPED_TRACE above adds the file name to any failure message from this comparison.
        EXPECT_EQ(tav::ReadStationsFile(path), c.stations);
    }
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE(tav::ReadStationsFile(dir_.file("missing.m3u")).empty());

    // Added to the favourites; a second import adds them again.
    const std::string path = dir_.file("list.pls");
    // AddImportedStations returns how many rows it added and does no duplicate check, so importing
    // twice gives four rows.
    EXPECT_EQ(tav::AddImportedStations(tav::ReadStationsFile(path)), 2);
    EXPECT_EQ(tav::AddImportedStations(tav::ReadStationsFile(path)), 2);
    EXPECT_EQ(tav::ListRadioFavorites().size(), 4u);
}

TEST_F(FavoritesTest, AddressesWithControlCharactersAreNotImported) {
    using V = std::vector<ImportedStation>;
    // Each file holds addresses carrying escape, bell or delete bytes, or a space. All of these
    // are dropped with their titles. In the M3U file the title Lost does not pass on to the
    // address after the one that was dropped. In the PLS file, Hidden goes with File2, and File3
    // keeps its own title.
    const std::pair<const char*, std::string> files[] = {
        {"controls.m3u",
         "http://s/ok\nhttp://s/\x1b[2Jclear\nhttp://s/bell\x07\nhttp://s/del\x7f\n#EXTINF:-1,Named\nhttp://s/named\n"
         "#EXTINF:-1,Lost\nhttp://s/inner space\nhttp://s/after\n"},
        {"controls.pls",
         "[playlist]\nFile1=http://s/ok\nFile2=http://s/\x1b]0;title\x07\nTitle2=Hidden\nFile3=http://s/named\n"
         "Title3=Named\nFile4=http://s/after\n"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        tavtest::WriteFile(dir_.file(name), text);
        EXPECT_EQ(tav::ReadStationsFile(dir_.file(name)),
                  (V{{"http://s/ok", "http://s/ok"}, {"Named", "http://s/named"}, {"http://s/after", "http://s/after"}}));
    }
}

TEST_F(FavoritesTest, AnImportIsOneTransactionThatEscapeEnds) {
    std::string text = "#EXTM3U\n";
    // The text holds 10000 entries, enough that a cancel check can end the import partway through.
    for (int i = 0; i < 10000; ++i) text += "#EXTINF:-1,Station " + std::to_string(i) + "\nhttp://s/" + std::to_string(i) + "\n";
    const std::string path = dir_.file("many.m3u");
    tavtest::WriteFile(path, text);

    tav::CancelToken cancel;
    // Because the token is already cancelled, the import stops before it adds anything.
    cancel.cancel();
    const tav::StationImport ended = tav::ImportStationsFile(path, &cancel);
    EXPECT_TRUE(ended.cancelled);
    EXPECT_EQ(ended.added, 0);
    int asked = 0;
    // The callback answers yes twice and then no. The result is cancelled and the list afterwards
    // is empty, so stations that came before the no are not kept either.
    const tav::BulkAddResult half = tav::AddRadioFavorites({{"A", "http://s/a"}, {"B", "http://s/b"}, {"C", "http://s/c"}},
                                                           [&] { return ++asked <= 2; });
    EXPECT_TRUE(half.cancelled);
    EXPECT_TRUE(tav::ListRadioFavorites().empty());

    // On a worker, beside this thread's own use of the database.
    tav::StationImport done;
    // No token is passed, so the worker runs to the end while this thread reads the same database
    // 20 times.
    std::thread worker([&] { done = tav::ImportStationsFile(path, nullptr); });
    for (int i = 0; i < 20; ++i) tav::ListRadioFavorites();
    worker.join();
    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(done.added, 10000);
    const std::vector<RadioFavorite> list = tav::ListRadioFavorites();
    ASSERT_EQ(list.size(), 10000u);
    // Entries keep their file order, so the first line of the file is the first favourite.
    EXPECT_EQ(list.front().name, "Station 0");
    EXPECT_EQ(tav::ImportStationsFile(dir_.file("missing.m3u"), nullptr).added, 0);
    // A pipe named like a playlist is no file to read: nothing waits on it.
    ASSERT_EQ(::mkfifo(dir_.file("pipe.m3u").c_str(), 0600), 0);
    // Opening a FIFO for reading would block until a writer appears, so the test would hang here
    // if the import opened the pipe.
    EXPECT_EQ(tav::ImportStationsFile(dir_.file("pipe.m3u"), nullptr).added, 0);
}

TEST_F(FavoritesTest, HugeImportFileIsReadOnlyInPart) {
    const std::string path = dir_.file("huge.m3u");
    tavtest::WriteFile(path, "#EXTINF:-1,First\nhttp://s/first\n");
    // The file is grown in place so that only a few real bytes come before the zeros.
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);  // 2 GB, mostly a hole of zeros
    ::close(fd);
    const auto start = std::chrono::steady_clock::now();
    // The one entry in front of the zeros is still found, and the 30-second bound shows that the
    // two gigabytes are not all read.
    EXPECT_EQ(tav::ReadStationsFile(path), (std::vector<ImportedStation>{{"First", "http://s/first"}}));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}

TEST_F(FavoritesTest, ExportImportsBackToTheSameStations) {
    tav::AddRadioFavorite("Caf\xC3\xA9 Jazz", "http://s/cafe?x=1&y=2");
    // The line break in the name cannot survive one M3U line. The export turns the CR and LF into
    // two spaces, and the re-import below reads them back as one.
    tav::AddRadioFavorite("Two\r\nLines", "https://s/two");
    const std::vector<RadioFavorite> list = tav::ListRadioFavorites();
    const std::string text = tav::FavoritesM3u(list);
    EXPECT_EQ(text,
              "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Caf\xC3\xA9 Jazz\r\nhttp://s/cafe?x=1&y=2\r\n"
              "#EXTINF:-1,Two  Lines\r\nhttps://s/two\r\n");
    const std::string path = dir_.file("radio_favorites.m3u");
    // The file first holds "old", which shows that the export replaces it completely.
    tavtest::WriteFile(path, "old");
    ASSERT_TRUE(tav::ExportFavorites(path, list));
    EXPECT_EQ(tavtest::ReadFile(path), text);
    EXPECT_EQ(tav::ReadStationsFile(path),
              (std::vector<ImportedStation>{{"Caf\xC3\xA9 Jazz", "http://s/cafe?x=1&y=2"},
                                            {"Two Lines", "https://s/two"}}));
    // A path whose folder is missing makes the export return false.
    EXPECT_FALSE(tav::ExportFavorites(dir_.file("no/such/folder/x.m3u"), list));
}

TEST_F(FavoritesTest, WithoutADatabaseNothingIsKept) {
    tav::CloseDatabase();
    // With the database closed, every call below does nothing: it adds nothing, lists nothing and
    // gives no move.
    EXPECT_EQ(tav::AddImportedStations({{"A", "http://s/a"}}), 0);
    EXPECT_TRUE(tav::ListRadioFavorites().empty());
    std::vector<RadioFavorite> none;
    EXPECT_FALSE(tav::MoveFavorite(none, 0, 1));
}

TEST(CountryList, LoadedOnceOnAWorkerThatPosts) {
    tavtest::WebServer server;
    ASSERT_TRUE(server.ready());
    // The station directory host is pointed at the local server, so the country fetch goes there.
    tav::TheDirectoryHosts().radioBrowser = server.base();
    tavtest::RecordingPoster poster;
    // RecordingPoster collects what the worker thread posts so this thread can take it.
    tav::SetPoster(&poster);
    EXPECT_FALSE(tav::CountriesLoaded());
    EXPECT_TRUE(tav::CountryNames().empty());
    ASSERT_TRUE(tav::StartCountryLoad());
    // A second start while the first load is still running returns true but starts no second
    // fetch. The single request counted at the end shows this.
    EXPECT_TRUE(tav::StartCountryLoad());  // already running: nothing more
    std::vector<tav::PostedMessage> posted;
    // The loop polls every 25 ms, up to 400 times, which is about 10 seconds, and stops at the
    // first message.
    for (int i = 0; i < 400 && posted.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        posted = poster.take();
    }
    // The poster is a local object, so it is unhooked before any assertion can end the test and
    // leave the pointer dangling.
    tav::SetPoster(nullptr);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].is<tav::msg::CountryListReady>());
    EXPECT_TRUE(tav::CountriesLoaded());
    EXPECT_FALSE(tav::CountriesLoading());
    // The names stay in the order the server sent them, not sorted.
    EXPECT_EQ(tav::CountryNames(), (std::vector<std::string>{"Germany", "France", "Belgium"}));
    // After a load has finished, a start returns at once; waiting 100 ms and finding still one
    // request shows nothing was fetched again.
    EXPECT_TRUE(tav::StartCountryLoad());  // loaded: not fetched again this run
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
