// Station searches and stream resolution against the local directory
// stand-ins (tests/support/directories.py): the requests the program makes,
// the results it keeps, and how hostile answers end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "WebServer.h"
#include "platform/Http.h"
#include "radio/StationSearch.h"
#include "radio/StreamPlaylist.h"

namespace {

using tav::StationResult;
using tav::StationStream;
using tavtest::WebServer;

class SearchTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new WebServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ready());
        const std::string base = server_->base();
        tav::TheDirectoryHosts() = {base, base, base};
        server_->clearRequests();
    }
    static std::string Stream(const std::string& station) { return server_->url("/stream?station=" + station); }
    // Request lines without their headers.
    static std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (const std::string& line : server_->requests()) paths.push_back(line.substr(4, line.find('\t') - 4));
        return paths;
    }
    static WebServer* server_;
};
WebServer* SearchTest::server_ = nullptr;

std::vector<std::string> Lines(const std::vector<StationResult>& results) {
    std::vector<std::string> lines;
    for (const StationResult& r : results) lines.push_back(tav::StationLine(r));
    return lines;
}

TEST_F(SearchTest, RadioBrowserKeepsNamedStationsWithWebAddresses) {
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchRadioBrowser("jazz", "", results));
    // The nameless, address-less and local-file stations are dropped; order kept.
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"Jazz Lounge (France) [128k]",
                                                        "Jazz & Blues caf\xC3\xA9 (Belgium) [64k]"}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].url, Stream("Jazz%20Lounge"));
    EXPECT_EQ(results[1].url, Stream("Jazz%20%26%20Blues"));  // url_resolved empty: url
    EXPECT_EQ(results[0].codec, "MP3");
    EXPECT_EQ(results[0].kind, tav::kStationDirect);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/json/stations/search?limit=100&hidebroken=true&name=jazz"});
}

TEST_F(SearchTest, RadioBrowserQueryAndCountryParameters) {
    struct Case {
        const char* query;
        const char* country;
        const char* path;
        size_t found;
    };
    const Case cases[] = {
        {"Jazz & Blues caf\xC3\xA9", "",
         "/json/stations/search?limit=100&hidebroken=true&name=Jazz+%26+Blues+caf%C3%A9", 1},
        {"", "France", "/json/stations/search?limit=100&hidebroken=true&country=France&order=clickcount&reverse=true",
         1},
        {"rock", "Germany", "/json/stations/search?limit=100&hidebroken=true&name=rock&country=Germany", 1},
        {"nothing like it", "", "/json/stations/search?limit=100&hidebroken=true&name=nothing+like+it", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server_->clearRequests();
        std::vector<StationResult> results;
        EXPECT_EQ(tav::SearchRadioBrowser(c.query, c.country, results), c.found > 0);
        EXPECT_EQ(results.size(), c.found);
        EXPECT_EQ(Paths(), std::vector<std::string>{c.path});
    }
}

TEST_F(SearchTest, CountryNamesInAnswerOrder) {
    EXPECT_EQ(tav::FetchCountryNames(), (std::vector<std::string>{"Germany", "France", "Belgium"}));
    EXPECT_EQ(Paths(), std::vector<std::string>{"/json/countries?hidebroken=true&order=stationcount&reverse=true"});
    tav::TheDirectoryHosts().radioBrowser = "http://127.0.0.1:" + std::to_string(tavtest::FreePort());
    EXPECT_TRUE(tav::FetchCountryNames().empty());
}

TEST_F(SearchTest, HostileDirectoryAnswersEndCleanly) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"huge", {}},
        {"deep", {}},
        {"garbage", {}},
        {"cut", {"Jazz Lounge (France) [128k]", "Jazz & Blues caf\xC3\xA9 (Belgium) [64k]"}},
        {"controls",
         {"Bell and [2J escape (Here There) [1k]", std::string(300, 'L') + " [2k]", "Escaped caf\xC3\xA9 [3k]"}},
        // One bad value costs that value, not the stations after it.
        {"badvalues", {"Before [1k]", "Lone \xEF\xBF\xBD surrogate [2k]", "Huge number", "After [4k]"}},
    };
    for (const auto& [word, lines] : cases) {
        SCOPED_TRACE(word);
        std::vector<StationResult> results;
        EXPECT_EQ(tav::SearchRadioBrowser(word, "", results), !lines.empty());
        EXPECT_EQ(Lines(results), lines);
    }
    for (const char* word : {"deep", "garbage", "cut"}) {
        std::vector<StationResult> results;
        EXPECT_FALSE(tav::SearchTuneIn(word, results)) << word;
    }
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchRadioBrowser("controls", "", results));
    EXPECT_EQ(results[2].url, Stream("escaped"));  // "\/" decoded
}

TEST_F(SearchTest, StalledDirectoryEndsOnCancel) {
    tav::CancelToken token;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<StationResult> results;
    {
        tav::CancelScope scope(&token);
        EXPECT_FALSE(tav::SearchRadioBrowser("stall", "", results));
        EXPECT_FALSE(tav::SearchIHeart("stall", results));  // both of its requests end at once
    }
    stopper.join();
    EXPECT_TRUE(results.empty());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
}

TEST_F(SearchTest, TuneInReadsAudioOutlines) {
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchTuneIn("rock & roll", results));
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"Rock & Roll Radio (Springfield, USA) [128k]",
                                                        "Caf\xC3\xA9 'Talk' \"Live\" (Paris)"}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].url, server_->url("/Tune.ashx?id=s100&fmt=pls"));
    EXPECT_EQ(results[0].kind, tav::kStationTuneIn);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/Search.ashx?query=rock+%26+roll"});
}

TEST_F(SearchTest, TuneInEntitiesAreNeitherExpandedNorFetched) {
    for (const char* word : {"bomb", "xxe"}) {
        SCOPED_TRACE(word);
        server_->clearRequests();
        std::vector<StationResult> results;
        ASSERT_TRUE(tav::SearchTuneIn(word, results));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].name, word == std::string("bomb") ? "Bomb" : "Ext");
        EXPECT_EQ(Paths().size(), 1u);  // nothing but the search itself
    }
}

TEST_F(SearchTest, IHeartHitsNamesAndLocations) {
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchIHeart("news", results));
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"WXYZ News (Springfield, IL)", "KABC - Hits (Shelbyville)",
                                                        "Described Only (TX)", "Playlist Station", "KNOW"}));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].stationId, "1001");
    EXPECT_EQ(results[0].kind, tav::kStationIHeart);
    EXPECT_TRUE(results[0].url.empty());
    EXPECT_EQ(Paths(), std::vector<std::string>{"/api/v2/content/liveStations?countryCode=US&limit=20&q=news"});
    EXPECT_NE(server_->requests()[0].find("Accept: application/json"), std::string::npos);
}

TEST_F(SearchTest, IHeartFallsBackToKeywordSearch) {
    for (const char* word : {"fallback", "fallback-nested"}) {
        SCOPED_TRACE(word);
        server_->clearRequests();
        std::vector<StationResult> results;
        ASSERT_TRUE(tav::SearchIHeart(word, results));
        EXPECT_EQ(Lines(results), std::vector<std::string>{"FBFM - Fallback FM (Ogdenville)"});
        EXPECT_EQ(Paths(), (std::vector<std::string>{
                               "/api/v2/content/liveStations?countryCode=US&limit=20&q=" + std::string(word),
                               "/api/v3/search/all?keywords=" + std::string(word) + "&startIndex=0&maxRows=20"}));
    }
}

TEST_F(SearchTest, IHeartStreamsAndPreferredStream) {
    EXPECT_EQ(tav::ResolveIHeartStream("1001"), Stream("WXYZ"));
    EXPECT_EQ(tav::ResolveIHeartStream("1002"), Stream("KABC%20hi"));
    EXPECT_EQ(tav::ResolveIHeartStream("1003"), "");
    EXPECT_EQ(tav::ResolveIHeartStream("9999"), "");  // an error page
    // Repeats, empty values and non-web addresses are left out.
    EXPECT_EQ(tav::IHeartStreams("1002"), (std::vector<StationStream>{{Stream("KABC%20hi"), "Shoutcast"},
                                                                      {Stream("KABC%20hls"), "HLS"}}));
    EXPECT_TRUE(tav::IHeartStreams("1003").empty());
    // An odd id cannot leave the station path.
    server_->clearRequests();
    tav::ResolveIHeartStream("../../x?y");
    EXPECT_EQ(Paths(), std::vector<std::string>{"/api/v2/content/liveStations/..%2F..%2Fx%3Fy"});
}

TEST_F(SearchTest, ResolvingEachKindOfResult) {
    StationResult tunein{"Rock", server_->url("/Tune.ashx?id=s100&fmt=pls"), "", "", "", 0, tav::kStationTuneIn};
    EXPECT_EQ(tav::ResolveStationUrl(tunein), Stream("Rock%201"));
    EXPECT_EQ(tav::ListStationStreams(tunein), (std::vector<StationStream>{{Stream("Rock%201"), "Rock High"},
                                                                           {Stream("Rock%202"), "Rock Low"}}));
    StationResult direct{"Jazz", server_->url("/pls/jazz.pls"), "", "", "", 0, tav::kStationDirect};
    EXPECT_EQ(tav::ResolveStationUrl(direct), Stream("Jazz%20Lounge"));
    EXPECT_EQ(tav::ListStationStreams(direct), (std::vector<StationStream>{{Stream("Jazz%20Lounge"), "Stream"}}));
    StationResult plain{"Rock", Stream("x"), "", "", "", 0, tav::kStationDirect};
    EXPECT_EQ(tav::ResolveStationUrl(plain), Stream("x"));
    StationResult iheart{"Playlist", "", "1004", "", "", 0, tav::kStationIHeart};
    EXPECT_EQ(tav::ResolveStationUrl(iheart), Stream("Jazz%20Lounge"));
    EXPECT_EQ(tav::ListStationStreams(iheart), (std::vector<StationStream>{{Stream("Jazz%20Lounge"), "PLS"}}));
    StationResult none{"None", "", "1003", "", "", 0, tav::kStationIHeart};
    EXPECT_EQ(tav::ResolveStationUrl(none), "");
    EXPECT_TRUE(tav::ListStationStreams(none).empty());
}

TEST_F(SearchTest, PlaylistChainsStopAfterThreeFetches) {
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/self.pls")), server_->url("/pls/self.pls"));
    EXPECT_EQ(Paths(), std::vector<std::string>(3, "/pls/self.pls"));
    server_->clearRequests();
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/a.pls")), server_->url("/pls/d.pls"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/pls/a.pls", "/pls/b.pls", "/m3u/c.m3u"}));
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/b.pls")), Stream("Deep"));
    // Nothing usable: local paths, an empty list, an audio stream, an error page.
    for (const char* path : {"/pls/local.pls", "/m3u/empty.m3u", "/stream", "/404"})
        EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url(path)), "") << path;
}

TEST_F(SearchTest, StreamListFollowsOneNestedPlaylistWithoutRepeats) {
    EXPECT_EQ(tav::StreamsFromPlaylist(server_->url("/pls/outer.pls")),
              (std::vector<StationStream>{{Stream("One"), "First"}, {Stream("Two"), "Stream 2"}}));
    EXPECT_TRUE(tav::StreamsFromPlaylist(server_->url("/pls/self.pls")).empty());
    EXPECT_TRUE(tav::StreamsFromPlaylist(server_->url("/stream")).empty());
}

// ---- The playlist text rules, without a server ----

TEST(StreamPlaylist, PlaylistAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h/radio.PLS?id=1", true}, {"http://h/live.mp3", false}, {".pls", false},
        {"x.pls", true},                   {".m3u8", false},             {"a.m3u8", true},
        {"http://h/list.M3U", true},       {"http://h/a.pls/x", false},  {"http://h/x?f=a.pls", false},
    };
    for (const auto& [url, playlist] : cases) EXPECT_EQ(tav::IsStreamPlaylistUrl(url), playlist) << url;
}

TEST(StreamPlaylist, FirstStreamOfEachForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"[Playlist]\nFILE1=  http://s/one  \t\nTitle1=x\n", "http://s/one"},
        {"[playlist]\nFile1=\nhttp://s/later\n", "http://s/later"},
        {"http://s/bare\r\n", "http://s/bare"},
        {"http://s/bare trailing words", "http://s/bare"},
        {"#EXTM3U\n#EXTINF:-1,Jazz\n  http://s/m3u \r\n", "http://s/m3u"},
        {"#EXTM3U\nHTTP://s/upper\n", ""},  // "http" is looked for in lower case only
        {"[playlist]\nFile1=file:///etc/passwd\n", ""},
        {"[playlist]\nFile1=/music/local.mp3\nFile2=http://s/two\n", ""},
        {"garbage\n", ""},
        {"", ""},
    };
    for (const auto& [text, url] : cases) EXPECT_EQ(tav::FirstStreamUrl(text), url) << text;
}

TEST(StreamPlaylist, StreamsWithLabels) {
    using V = std::vector<StationStream>;
    const std::pair<const char*, V> cases[] = {
        {"#EXTM3U\n#EXTINF:123,-1,Jazz\nhttp://s/1\nhttp://s/2\n", V{{"http://s/1", "-1,Jazz"}, {"http://s/2", "Stream 2"}}},
        {"#EXTINF:-1,Jazz\nhttp://s/1\n#EXTINF:-1,\nhttp://s/2\n", V{{"http://s/1", "Jazz"}, {"http://s/2", "Stream 2"}}},
        {"[playlist]\nFile3=http://s/3\nTitle3= Third \nFile1=http://s/1\nFile10=http://s/10\n",
         V{{"http://s/1", "Stream 1"}, {"http://s/3", "Third"}, {"http://s/10", "Stream 10"}}},
        {"[playlist]\nFile1=\n", V{}},
        {"#EXTINF:-1,Bell\x07 title\nhttp://s/b\n", V{{"http://s/b", "Bell title"}}},
    };
    for (const auto& [text, streams] : cases) EXPECT_EQ(tav::PlaylistStreams(text), streams) << text;
    // A playlist of thousands of lines makes a list of bounded length.
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "http://s/" + std::to_string(i) + "\n";
    EXPECT_LE(tav::PlaylistStreams(many).size(), 50u);
}

}  // namespace
