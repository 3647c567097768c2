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

// Fixture that shares one WebServer across every SearchTest case. The server is built once per
// suite. Each test then starts with all directory hosts aimed at it and an empty request log, so a
// test that moves a host needs no undo of its own.
class SearchTest : public testing::Test {
protected:
    // Runs once before the first SearchTest. A single instance means the addresses built by
    // Stream() and server_->url() name the same server in every test.
    static void SetUpTestSuite() {
        server_ = new WebServer();
    }
    static void TearDownTestSuite() {
        // Nulled after deletion so the static helpers cannot reach a freed server once the suite
        // has ended.
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // A failed start aborts the test body here, before any search is sent to a host with
        // nothing behind it.
        ASSERT_TRUE(server_->ready());
        const std::string base = server_->base();
        // Points all three directory hosts at the server, in the order the hosts object takes
        // them. This also undoes tests that repoint hosts, such as the country and
        // unreachable-directory tests.
        tav::TheDirectoryHosts() = {base, base, base};
        // Cleared after the hosts are reset, so Paths() in each test holds only that test's own
        // requests.
        server_->clearRequests();
    }
    // The server's audio address for a station. Callers pass the station part already
    // percent-encoded, for example "Jazz%20Lounge".
    static std::string Stream(const std::string& station) { return server_->url("/stream?station=" + station); }
    // Request lines without their headers.
    static std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        // Skips the four-character method prefix and stops at the first tab, where the headers
        // begin. For example, "GET /json/countries?x\tAccept: ..." gives "/json/countries?x". A
        // line with no tab gives npos, and substr then keeps the rest of the line.
        for (const std::string& line : server_->requests()) paths.push_back(line.substr(4, line.find('\t') - 4));
        return paths;
    }
    // Static so the static helpers and the suite hooks share it. It is owned between
    // SetUpTestSuite and TearDownTestSuite.
    static WebServer* server_;
};
WebServer* SearchTest::server_ = nullptr;

// Formats each result with StationLine, so expectations compare whole display lines such as "Jazz
// Lounge (France) [128k]", in result order.
std::vector<std::string> Lines(const std::vector<StationResult>& results) {
    std::vector<std::string> lines;
    for (const StationResult& r : results) lines.push_back(tav::StationLine(r));
    return lines;
}

TEST_F(SearchTest, RadioBrowserKeepsNamedStationsWithWebAddresses) {
    std::vector<StationResult> results;
    // An empty country means no country filter, so the request below carries only the name
    // parameter.
    ASSERT_TRUE(tav::SearchRadioBrowser("jazz", "", results));
    // The nameless, address-less and local-file stations are dropped; order kept.
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"Jazz Lounge (France) [128k]",
                                                        "Jazz & Blues caf\xC3\xA9 (Belgium) [64k]"}));
    // Guards the indexing on the lines that follow.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].url, Stream("Jazz%20Lounge"));
    EXPECT_EQ(results[1].url, Stream("Jazz%20%26%20Blues"));  // url_resolved empty: url
    EXPECT_EQ(results[0].codec, "MP3");
    EXPECT_EQ(results[0].kind, tav::kStationDirect);
    // Exactly one request: the name comes after the fixed limit and hidebroken parameters.
    EXPECT_EQ(Paths(), std::vector<std::string>{"/json/stations/search?limit=100&hidebroken=true&name=jazz"});
}

TEST_F(SearchTest, RadioBrowserQueryAndCountryParameters) {
    struct Case {
        const char* query;
        const char* country;
        const char* path;
        size_t found;
    };
    // Spaces become '+'. '&' and UTF-8 bytes are percent-escaped, so é becomes %C3%A9. With no
    // query the name parameter is left out and results are ordered by click count, highest first.
    // found is both the number of stations kept and the expected return value.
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
        // Cleared for each case, because SetUp cleared the log only once for the whole loop.
        server_->clearRequests();
        std::vector<StationResult> results;
        // true only when at least one station was kept. A query that matches nothing returns
        // false.
        EXPECT_EQ(tav::SearchRadioBrowser(c.query, c.country, results), c.found > 0);
        EXPECT_EQ(results.size(), c.found);
        EXPECT_EQ(Paths(), std::vector<std::string>{c.path});
    }
}

TEST_F(SearchTest, CountryNamesInAnswerOrder) {
    // Names come in the order of the answer, which is ordered by station count, not by alphabet.
    EXPECT_EQ(tav::FetchCountryNames(), (std::vector<std::string>{"Germany", "France", "Belgium"}));
    EXPECT_EQ(Paths(), std::vector<std::string>{"/json/countries?hidebroken=true&order=stationcount&reverse=true"});
    // Only the Radio Browser host moves, to a port with nothing listening. A refused connection
    // gives an empty list, not an exception.
    tav::TheDirectoryHosts().radioBrowser = "http://127.0.0.1:" + std::to_string(tavtest::FreePort());
    EXPECT_TRUE(tav::FetchCountryNames().empty());
}

TEST_F(SearchTest, HostileDirectoryAnswersEndCleanly) {
    // Each word picks one hostile answer. huge, deep and garbage keep nothing. cut keeps its two
    // complete stations. controls comes out with control bytes replaced and a long name cut to 300
    // characters. In badvalues the station with an unreadable number keeps its name but loses its
    // bitrate suffix.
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
        // The return value follows whether any line survived.
        EXPECT_EQ(tav::SearchRadioBrowser(word, "", results), !lines.empty());
        EXPECT_EQ(Lines(results), lines);
    }
    // The same hostile answers, read as TuneIn XML, must each make the search return false.
    for (const char* word : {"deep", "garbage", "cut"}) {
        std::vector<StationResult> results;
        EXPECT_FALSE(tav::SearchTuneIn(word, results)) << word;
    }
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchRadioBrowser("controls", "", results));
    // The third controls station's address is written with "\/" escapes. Once decoded it equals
    // Stream("escaped").
    EXPECT_EQ(results[2].url, Stream("escaped"));  // "\/" decoded
}

// Offline and empty are told apart: every directory says why it gave
// nothing to read, and a real empty answer is no failure.
TEST_F(SearchTest, UnreachableDirectoriesSayWhy) {
    using Search = bool (*)(const std::string&, std::vector<StationResult>&, tav::HttpFailure*);
    // Gives every directory search one signature. Radio Browser needs a captureless lambda to fix
    // its country to empty; that lambda converts to the function pointer. The other two searches
    // match the signature directly.
    const std::pair<const char*, Search> searches[] = {
        {"Radio Browser",
         [](const std::string& q, std::vector<StationResult>& r, tav::HttpFailure* f) {
             return tav::SearchRadioBrowser(q, "", r, f);
         }},
        {"TuneIn", &tav::SearchTuneIn},
        {"iHeartRadio", &tav::SearchIHeart},
    };
    // A port with no listener, so every connection attempt is refused.
    const std::string closed = "http://127.0.0.1:" + std::to_string(tavtest::FreePort());
    for (const auto& [name, search] : searches) {
        SCOPED_TRACE(name);
        std::vector<StationResult> results;
        tav::HttpFailure failure;
        // Set inside the loop because the second half of each pass points the hosts back at the
        // server.
        tav::TheDirectoryHosts() = {closed, closed, closed};
        EXPECT_FALSE(search("jazz", results, &failure));
        // HttpFailure tests true once a failure is recorded. reason is a C string, hence
        // EXPECT_STREQ.
        ASSERT_TRUE(failure);
        EXPECT_STREQ(failure.reason, "no connection could be made");

        tav::TheDirectoryHosts() = {server_->base(), server_->base(), server_->base()};
        // Reset, so the status checked next comes from this search alone.
        failure = {};
        // "down" makes the server answer 503. The search reports that status as a failure instead
        // of reading the error page for stations.
        EXPECT_FALSE(search("down", results, &failure));
        ASSERT_TRUE(failure) << "an error page holds no stations";
        EXPECT_EQ(failure.status, 503);

        // Prefilled with a stale failure to show that an answered request clears it. The return
        // value is ignored because an empty match may return false.
        failure = {"stale", 1};
        search("nothing like it", results, &failure);
        EXPECT_FALSE(failure) << "the directory answered";
    }
    std::vector<StationResult> none;
    tav::HttpFailure failure{"stale", 1};
    // Nothing matched, so the search returns false yet clears the failure. Offline and empty are
    // told apart by the failure, not by the return value.
    EXPECT_FALSE(tav::SearchRadioBrowser("nothing like it", "", none, &failure));
    EXPECT_FALSE(failure) << "nothing matched: no failure";
}

TEST_F(SearchTest, StalledDirectoryEndsOnCancel) {
    // Cancelled from a second thread after 300 ms, while both searches wait on the stalling
    // "stall" answer.
    tav::CancelToken token;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<StationResult> results;
    {
        // Ties the token to the searches made inside this block.
        tav::CancelScope scope(&token);
        EXPECT_FALSE(tav::SearchRadioBrowser("stall", "", results));
        EXPECT_FALSE(tav::SearchIHeart("stall", results));  // both of its requests end at once
    }
    // A std::thread must be joined before it is destroyed, or std::terminate runs.
    stopper.join();
    EXPECT_TRUE(results.empty());
    // With the cancel firing at 300 ms, both searches must end well inside 15 s.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 15.0);
}

TEST_F(SearchTest, TuneInReadsAudioOutlines) {
    std::vector<StationResult> results;
    // The space and '&' must reach the server as '+' and %26.
    ASSERT_TRUE(tav::SearchTuneIn("rock & roll", results));
    // The display lines show XML entities decoded: &amp;, &apos;, &quot; and é.
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"Rock & Roll Radio (Springfield, USA) [128k]",
                                                        "Caf\xC3\xA9 'Talk' \"Live\" (Paris)"}));
    ASSERT_EQ(results.size(), 2u);
    // A TuneIn result keeps its Tune.ashx link. The link is turned into a stream only later, by
    // ResolveStationUrl.
    EXPECT_EQ(results[0].url, server_->url("/Tune.ashx?id=s100&fmt=pls"));
    EXPECT_EQ(results[0].kind, tav::kStationTuneIn);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/Search.ashx?query=rock+%26+roll"});
}

TEST_F(SearchTest, TuneInEntitiesAreNeitherExpandedNorFetched) {
    // Both answers declare entities. Each must still yield its one station, with no second request
    // sent for an external entity.
    for (const char* word : {"bomb", "xxe"}) {
        SCOPED_TRACE(word);
        server_->clearRequests();
        std::vector<StationResult> results;
        ASSERT_TRUE(tav::SearchTuneIn(word, results));
        ASSERT_EQ(results.size(), 1u);
        // Converted to std::string because comparing a const char* with == would compare pointers,
        // not text.
        EXPECT_EQ(results[0].name, word == std::string("bomb") ? "Bomb" : "Ext");
        EXPECT_EQ(Paths().size(), 1u);  // nothing but the search itself
    }
}

TEST_F(SearchTest, IHeartHitsNamesAndLocations) {
    std::vector<StationResult> results;
    ASSERT_TRUE(tav::SearchIHeart("news", results));
    // Location parts appear only when present: two parts, one part, a state alone, or none.
    EXPECT_EQ(Lines(results), (std::vector<std::string>{"WXYZ News (Springfield, IL)", "KABC - Hits (Shelbyville)",
                                                        "Described Only (TX)", "Playlist Station", "KNOW"}));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].stationId, "1001");
    EXPECT_EQ(results[0].kind, tav::kStationIHeart);
    // iHeart results carry no address at search time. The station id is resolved later.
    EXPECT_TRUE(results[0].url.empty());
    EXPECT_EQ(Paths(), std::vector<std::string>{"/api/v2/content/liveStations?countryCode=US&limit=20&q=news"});
    // requests() lines keep their headers, unlike Paths(), so the Accept header can be checked
    // here.
    EXPECT_NE(server_->requests()[0].find("Accept: application/json"), std::string::npos);
}

TEST_F(SearchTest, IHeartFallsBackToKeywordSearch) {
    // For both words the live-station search finds nothing, so a second keyword request follows.
    // Both answers must yield the same single station.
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
    // 1002 has several streams, and the one returned is the Shoutcast one, listed first below.
    EXPECT_EQ(tav::ResolveIHeartStream("1001"), Stream("WXYZ"));
    EXPECT_EQ(tav::ResolveIHeartStream("1002"), Stream("KABC%20hi"));
    // 1003 has no usable stream and 9999 gets an error page. Both give an empty string.
    EXPECT_EQ(tav::ResolveIHeartStream("1003"), "");
    EXPECT_EQ(tav::ResolveIHeartStream("9999"), "");  // an error page
    // Repeats, empty values and non-web addresses are left out.
    EXPECT_EQ(tav::IHeartStreams("1002"), (std::vector<StationStream>{{Stream("KABC%20hi"), "Shoutcast"},
                                                                      {Stream("KABC%20hls"), "HLS"}}));
    EXPECT_TRUE(tav::IHeartStreams("1003").empty());
    // An odd id cannot leave the station path.
    server_->clearRequests();
    // The id is percent-encoded as a single path segment, so "../" and "?" cannot climb out of, or
    // end, the station path.
    tav::ResolveIHeartStream("../../x?y");
    EXPECT_EQ(Paths(), std::vector<std::string>{"/api/v2/content/liveStations/..%2F..%2Fx%3Fy"});
}

TEST_F(SearchTest, ResolvingEachKindOfResult) {
    // Aggregate order matters: the third field is the station id used for iHeart results.
    StationResult tunein{"Rock", server_->url("/Tune.ashx?id=s100&fmt=pls"), "", "", "", 0, tav::kStationTuneIn};
    // The TuneIn link answers with a PLS. ResolveStationUrl takes the first entry, and
    // ListStationStreams takes every entry with its title.
    EXPECT_EQ(tav::ResolveStationUrl(tunein), Stream("Rock%201"));
    EXPECT_EQ(tav::ListStationStreams(tunein), (std::vector<StationStream>{{Stream("Rock%201"), "Rock High"},
                                                                           {Stream("Rock%202"), "Rock Low"}}));
    StationResult direct{"Jazz", server_->url("/pls/jazz.pls"), "", "", "", 0, tav::kStationDirect};
    // A direct .pls address is fetched and read. Its single untitled entry gets the label
    // "Stream".
    EXPECT_EQ(tav::ResolveStationUrl(direct), Stream("Jazz%20Lounge"));
    EXPECT_EQ(tav::ListStationStreams(direct), (std::vector<StationStream>{{Stream("Jazz%20Lounge"), "Stream"}}));
    // A direct address that is not a playlist comes back unchanged.
    StationResult plain{"Rock", Stream("x"), "", "", "", 0, tav::kStationDirect};
    EXPECT_EQ(tav::ResolveStationUrl(plain), Stream("x"));
    StationResult iheart{"Playlist", "", "1004", "", "", 0, tav::kStationIHeart};
    // The stream for id 1004 is a PLS, which is then resolved in turn.
    EXPECT_EQ(tav::ResolveStationUrl(iheart), Stream("Jazz%20Lounge"));
    EXPECT_EQ(tav::ListStationStreams(iheart), (std::vector<StationStream>{{Stream("Jazz%20Lounge"), "PLS"}}));
    StationResult none{"None", "", "1003", "", "", 0, tav::kStationIHeart};
    EXPECT_EQ(tav::ResolveStationUrl(none), "");
    EXPECT_TRUE(tav::ListStationStreams(none).empty());
}

TEST_F(SearchTest, PlaylistChainsStopAfterThreeFetches) {
    // At most three fetches are made. The address found in the third list is returned without
    // being fetched, even when it is a playlist. A self-naming list therefore returns itself.
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/self.pls")), server_->url("/pls/self.pls"));
    EXPECT_EQ(Paths(), std::vector<std::string>(3, "/pls/self.pls"));
    server_->clearRequests();
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/a.pls")), server_->url("/pls/d.pls"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/pls/a.pls", "/pls/b.pls", "/m3u/c.m3u"}));
    // Starting one link later, three fetches reach the plain stream "Deep".
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/b.pls")), Stream("Deep"));
    // Nothing usable: an empty list, an audio stream, an error page, a text that is no playlist.
    for (const char* path : {"/m3u/empty.m3u", "/stream", "/404", "/text/busy"})
        EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url(path)), "") << path;
    // A path in a list served from the web is a path on that server; file:// is never taken.
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/local.pls")), server_->url("/home/someone/music.mp3"));
}

// An HLS playlist is the stream: FFmpeg follows its variants and its renewed
// segment list itself. Taken apart, its first segment played a few seconds.
TEST_F(SearchTest, HlsPlaylistsAreStreamsNotLists) {
    const std::string master = server_->url("/hls/master.m3u8");
    const std::string absolute = server_->url("/hls/absolute.m3u8");
    StationResult direct{"Harbour HLS", master, "", "", "", 96, tav::kStationDirect};
    // One fetch shows the text is HLS, so the master playlist is returned as the stream.
    EXPECT_EQ(tav::ResolveStationUrl(direct), master);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/hls/master.m3u8"}) << "one look, no segment fetched";
    EXPECT_EQ(tav::ListStationStreams(direct), (std::vector<StationStream>{{master, "Stream"}}));
    // A media playlist whose segments are written as full addresses.
    EXPECT_EQ(tav::ResolveStreamPlaylist(absolute), absolute);
    // A media playlist that is not live is also returned as itself.
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/hls/vod.m3u8")), server_->url("/hls/vod.m3u8"));
    StationResult iheart{"Harbour", "", "1006", "", "", 0, tav::kStationIHeart};
    // Station 1006's stream is an HLS playlist, passed on unchanged.
    EXPECT_EQ(tav::ResolveStationUrl(iheart), absolute);
    EXPECT_EQ(tav::ListStationStreams(iheart), (std::vector<StationStream>{{absolute, "HLS"}}));
    // A TuneIn link answering with a PLS that holds the HLS playlist.
    StationResult tunein{"Harbour", server_->url("/Tune.ashx?id=s400"), "", "", "", 0, tav::kStationTuneIn};
    // Resolution stops at the HLS address found inside the PLS. The listed label is the PLS title.
    EXPECT_EQ(tav::ResolveStationUrl(tunein), master);
    EXPECT_EQ(tav::ListStationStreams(tunein), (std::vector<StationStream>{{master, "Harbour HLS"}}));
    // Nothing of it is a segment.
    for (const std::string& path : Paths()) EXPECT_EQ(path.find("/hls/seg-"), std::string::npos) << path;
}

// Entries written relative to the list's address are read against it (after
// redirects); a scheme in capitals is an address like any other.
TEST_F(SearchTest, RelativeAndUpperCaseEntriesOfServedLists) {
    // live.mp3 is read against /m3u/relative.m3u and replaces its last segment, giving
    // /m3u/live.mp3.
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/m3u/relative.m3u")), server_->url("/m3u/live.mp3"));
    EXPECT_EQ(tav::StreamsFromPlaylist(server_->url("/m3u/relative.m3u")),
              (std::vector<StationStream>{{server_->url("/m3u/live.mp3"), "Relative Live"},
                                          {Stream("Up"), "Up One"}}));
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/pls/relative.pls")), Stream("Relative%20PLS"));
    // The list is redirected. Its relative entry is read against the address after the redirect,
    // giving /m3u/sub/live.mp3.
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/m3u/moved.m3u")), server_->url("/m3u/sub/live.mp3"));
    EXPECT_EQ(tav::ResolveStreamPlaylist(server_->url("/m3u/upper.m3u")), Stream("Upper"));
    StationResult upper{"Upper", "HTTP://" + server_->base().substr(7) + "/stream?station=x", "", "", "", 0,
                        tav::kStationDirect};
    EXPECT_EQ(tav::ResolveStationUrl(upper), Stream("x")) << "handed on in the form players take";
}

TEST_F(SearchTest, StreamListFollowsOneNestedPlaylistWithoutRepeats) {
    // One nested playlist is expanded and its entries merged, with repeats dropped. An untitled
    // second entry becomes "Stream 2".
    EXPECT_EQ(tav::StreamsFromPlaylist(server_->url("/pls/outer.pls")),
              (std::vector<StationStream>{{Stream("One"), "First"}, {Stream("Two"), "Stream 2"}}));
    // A list that names itself, or an audio stream, yields no entries.
    EXPECT_TRUE(tav::StreamsFromPlaylist(server_->url("/pls/self.pls")).empty());
    EXPECT_TRUE(tav::StreamsFromPlaylist(server_->url("/stream")).empty());
}

// ---- The playlist text rules, without a server ----

TEST(StreamPlaylist, PlaylistAddresses) {
    // Judged by the suffix of the last path segment, in any case, with the query ignored. A name
    // that is only the suffix, a suffix on an earlier segment, or one inside the query does not
    // count.
    const std::pair<const char*, bool> cases[] = {
        {"http://h/radio.PLS?id=1", true}, {"http://h/live.mp3", false}, {".pls", false},
        {"x.pls", true},                   {".m3u8", false},             {"a.m3u8", true},
        {"http://h/list.M3U", true},       {"http://h/a.pls/x", false},  {"http://h/x?f=a.pls", false},
    };
    for (const auto& [url, playlist] : cases) EXPECT_EQ(tav::IsStreamPlaylistUrl(url), playlist) << url;
}

TEST(StreamPlaylist, HlsIsToldFromPlainLists) {
    // True only when #EXTM3U opens the text, after an optional BOM and blank lines, and an #EXT-X-
    // tag follows. An M3U with only #EXTINF lines is a plain list.
    const std::pair<const char*, bool> cases[] = {
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\nlow/index.m3u8\n", true},
        {"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://h/first.ts\n", true},
        {"\xEF\xBB\xBF\r\n#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:7\r\n#EXTINF:6,\r\nseg7.aac\r\n", true},
        {"#EXTM3U\n#EXTINF:-1,Jazz\nhttp://s/jazz\n", false},
        {"http://s/bare\n#EXT-X-TARGETDURATION:10\n", false},  // an HLS playlist starts with #EXTM3U
        {"[playlist]\nFile1=http://s/x\n", false},
        {"", false},
    };
    for (const auto& [text, hls] : cases) EXPECT_EQ(tav::IsHlsPlaylist(text), hls) << text;
}

TEST(StreamPlaylist, RelativeEntriesAgainstTheListsAddress) {
    // Relative entries replace the last segment and drop the query. "/" keeps the host, "//" keeps
    // the scheme, and ".." goes up a level.
    const char* const base = "http://radio.example/lists/station.m3u?id=1";
    // Only web addresses count. file:, mailto:, an HTML page, or an entry holding a space all give
    // "".
    const std::pair<const char*, const char*> first[] = {
        {"#EXTM3U\n#EXTINF:-1,Live\nlive.mp3\n", "http://radio.example/lists/live.mp3"},
        {"../streams/high\n", "http://radio.example/streams/high"},
        {"/root.aac\n", "http://radio.example/root.aac"},
        {"//other.example/x\n", "http://other.example/x"},
        {"HTTPS://Other.Example/Y\n", "https://Other.Example/Y"},
        {"[playlist]\nFile1=live.mp3\nTitle1=Live\n", "http://radio.example/lists/live.mp3"},
        // The keys of a PLS text are never addresses.
        {"[playlist]\nFile1=\nNumberOfEntries=1\n", ""},
        {"#EXTM3U\nfile:///etc/passwd\n", ""},
        {"#EXTM3U\nmailto:x@y\n", ""},
        {"<html><body>Not found</body></html>\n", ""},
        {"#EXTM3U\ntwo words\n", ""},
    };
    for (const auto& [text, url] : first) EXPECT_EQ(tav::FirstStreamUrl(text, base), url) << text;
    using V = std::vector<StationStream>;
    // Labels come from the #EXTINF titles.
    EXPECT_EQ(tav::PlaylistStreams("#EXTM3U\n#EXTINF:-1,High\nhigh.mp3\n#EXTINF:-1,Low\nlow.mp3\n", base),
              (V{{"http://radio.example/lists/high.mp3", "High"}, {"http://radio.example/lists/low.mp3", "Low"}}));
    // Untitled PLS entries are labelled "Stream N", where N is the entry's own number.
    EXPECT_EQ(tav::PlaylistStreams("[playlist]\nFile1=a\nTitle1=A\nFile2=../b\n", base),
              (V{{"http://radio.example/lists/a", "A"}, {"http://radio.example/b", "Stream 2"}}));
    // Without the list's address only full addresses count, as before.
    EXPECT_EQ(tav::FirstStreamUrl("#EXTM3U\nlive.mp3\n"), "");
    // Without a base address, relative entries are dropped.
    EXPECT_TRUE(tav::PlaylistStreams("#EXTM3U\nlive.mp3\n").empty());
}

TEST(StreamPlaylist, FirstStreamOfEachForm) {
    // PLS keys match in any case and values are trimmed. An empty File1 is passed over in favour
    // of a later bare address. A bare line ends at its first blank, and the scheme is lowered. A
    // File1 holding a local path gives "" even when File2 has a web address.
    const std::pair<const char*, const char*> cases[] = {
        {"[Playlist]\nFILE1=  http://s/one  \t\nTitle1=x\n", "http://s/one"},
        {"[playlist]\nFile1=\nhttp://s/later\n", "http://s/later"},
        {"http://s/bare\r\n", "http://s/bare"},
        {"http://s/bare trailing words", "http://s/bare"},
        {"#EXTM3U\n#EXTINF:-1,Jazz\n  http://s/m3u \r\n", "http://s/m3u"},
        {"#EXTM3U\nHTTP://s/upper\n", "http://s/upper"},  // a scheme in any case, given back in lower case
        {"[playlist]\nFile1=Https://s/pls\n", "https://s/pls"},
        {"[playlist]\nFile1=file:///etc/passwd\n", ""},
        {"[playlist]\nFile1=/music/local.mp3\nFile2=http://s/two\n", ""},
        {"garbage\n", ""},
        {"", ""},
    };
    for (const auto& [text, url] : cases) EXPECT_EQ(tav::FirstStreamUrl(text), url) << text;
}

TEST(StreamPlaylist, StreamsWithLabels) {
    using V = std::vector<StationStream>;
    // An #EXTINF label is everything after the first comma, so 123,-1,Jazz gives "-1,Jazz". PLS
    // entries sort by number: 1, 3, 10. Titles are trimmed. A control byte becomes a blank, and
    // runs of blanks merge into one.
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
    // 10000 bare address lines must still yield a list of at most 50 entries.
    for (int i = 0; i < 10000; ++i) many += "http://s/" + std::to_string(i) + "\n";
    EXPECT_LE(tav::PlaylistStreams(many).size(), 50u);
}

}  // namespace
