// Searching: pasted addresses, yt-dlp's search and its JSON lines, the Data
// API with a key and its further pages, and the fallbacks between them.
#include <gtest/gtest.h>

#include "YoutubeTestUtil.h"
#include "platform/Markup.h"
#include "youtube/Search.h"
#include "youtube/YoutubeJson.h"

namespace {

using tav::VideoEntry;
using yttest::YoutubeEnv;
using yttest::YoutubeServer;

// Each case starts with id "stale" and both flags true, so ParseYoutubeUrl must overwrite all
// three even when it fails. The id ends at '&', '?', '#' or '/'. When both v= and list= are
// present, the list wins and playlist is set. An @handle is a channel without its '@'.
TEST(YoutubeAddress, IdentifiersEndWhereTheAddressSaysSo) {
    struct Case {
        const char* text;
        bool ok;
        const char* id;
        bool playlist, channel;
    };
    const Case cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s", true, "dQw4w9WgXcQ", false, false},
        {"https://youtu.be/dQw4w9WgXcQ?si=abc", true, "dQw4w9WgXcQ", false, false},
        {"https://www.youtube.com/watch?v=abc#t=1", true, "abc", false, false},
        {"https://www.youtube.com/watch?v=abc&list=PLxyz&index=2", true, "PLxyz", true, false},
        {"https://www.youtube.com/playlist?list=PL123&si=q", true, "PL123", true, false},
        {"https://www.youtube.com/channel/UCabc/videos", true, "UCabc", false, true},
        {"https://www.youtube.com/@handle?sub=1", true, "handle", false, true},
        {"https://www.youtube.com/", false, "", false, false},
        {"https://www.youtube.com/watch?v=", false, "", false, false},
        {"https://youtu.be/", false, "", false, false},
    };
    for (const Case& c : cases) {
        std::string id = "stale";
        bool playlist = true, channel = true;
        EXPECT_EQ(tav::ParseYoutubeUrl(c.text, id, playlist, channel), c.ok) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(playlist, c.playlist) << c.text;
        EXPECT_EQ(channel, c.channel) << c.text;
    }
    // Matching ignores letter case and needs no scheme. A bare "v=" inside plain text is not taken
    // as an address.
    EXPECT_TRUE(tav::IsYoutubeAddress("HTTPS://WWW.YOUTUBE.COM/watch?v=x"));
    EXPECT_TRUE(tav::IsYoutubeAddress("youtu.be/x"));
    EXPECT_FALSE(tav::IsYoutubeAddress("v=lecture notes"));
}

TEST(YoutubeAddress, TextIsEncodedForAddresses) {
    // Letters, digits and - . _ ~ stay as they are. A space becomes %20, and each byte of other
    // characters is written as %XX.
    EXPECT_EQ(tav::PercentEncode("a b&c=d/\xC3\xA9-._~"), "a%20b%26c%3Dd%2F%C3%A9-._~");
    // maxResults is always 25. q, key and pageToken are each encoded, so a key holding
    // "&maxResults=50" stays inside the key parameter and cannot add its own.
    EXPECT_EQ(tav::ApiSearchUrl("http://h", "rock & roll", "k&maxResults=50", "P2"),
              "http://h/youtube/v3/search?part=snippet&type=video&maxResults=25&q=rock%20%26%20roll"
              "&key=k%26maxResults%3D50&pageToken=P2");
    // A token is sent back whatever it holds, encoded: padding, "&", "+", "/".
    EXPECT_EQ(tav::ApiSearchUrl("http://h", "x", "k", "CDIQAA=="),
              "http://h/youtube/v3/search?part=snippet&type=video&maxResults=25&q=x&key=k&pageToken=CDIQAA%3D%3D");
    EXPECT_EQ(tav::ApiSearchUrl("http://h", "x", "k", "a+b/c&d=e"),
              "http://h/youtube/v3/search?part=snippet&type=video&maxResults=25&q=x&key=k"
              "&pageToken=a%2Bb%2Fc%26d%3De");
    // An empty token leaves pageToken out of the address entirely.
    EXPECT_EQ(tav::ApiSearchUrl("http://h", "x", "k", ""),
              "http://h/youtube/v3/search?part=snippet&type=video&maxResults=25&q=x&key=k");
    // WatchUrl drops characters such as '"' and '&' from the id instead of encoding them.
    EXPECT_EQ(tav::WatchUrl("ab\"c&"), "https://www.youtube.com/watch?v=abc");
    EXPECT_EQ(tav::PlaylistUrl("PL1"), "https://www.youtube.com/playlist?list=PL1");
}

// YoutubeEnv's program answers "lectures" with JSON lines. Only entries that pass the checks
// become results, which is why ids 4 and 5 are missing. ResultLine leaves out the channel and the
// bracketed duration when they are empty.
TEST(YoutubeSearch, YtdlpLinesBecomeEntries) {
    YoutubeEnv y;
    std::vector<VideoEntry> results;
    ASSERT_TRUE(tav::YtdlpSearch("lectures", results));
    std::vector<std::string> lines;
    for (const VideoEntry& e : results) lines.push_back(e.videoId + " | " + tav::ResultLine(e));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "aaaaaaaaaa1 | Result for lectures - Alpha Channel [4:13]",
                         "bbbbbbbbbb2 | Second \"quoted\" talk in two lines - Beta Uploader [1:02:03]",
                         "ccccccccc-3 | Third without id",
                         "fffffffff-6 | Sixth by its full title - @sixth",
                     }));
    EXPECT_EQ(y.calls().back(), (std::vector<std::string>{"--flat-playlist", "--dump-json", "--", "ytsearch25:lectures"}));
}

// With no key, yt-dlp is used. When it finds nothing, YouTubeSearch returns false, empties results
// and clears the old token. Clearing the yt-dlp path gives false as well.
TEST(YoutubeSearch, NoResultsAndNoYtdlpFail) {
    YoutubeEnv y;
    std::vector<VideoEntry> results;
    std::string token = "old";
    EXPECT_FALSE(tav::YouTubeSearch("no results", "", "", results, token));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(token, "");
    tav::SetYtdlpPath("");
    EXPECT_FALSE(tav::YouTubeSearch("anything", "", "", results, token));
}

// Every line gets "\r\n" added, so a carriage return must not spoil parsing. Some rules traced by
// the cases: 59.6 is cut to "0:59", not rounded; duration_string is preferred over the number; a
// negative duration gives an empty string; a null channel falls back to uploader; an empty id
// falls back to display_id; a numeric id becomes text. An id with a space, a blank title, leading
// spaces or an array are skipped. Control characters are removed or turned into a space, and
// trailing space is trimmed.
TEST(YoutubeReaders, YtdlpLinesTableOfShapes) {
    struct Case {
        const char* line;
        const char* expected;  // "" = skipped
    };
    const Case cases[] = {
        {R"({"id":"abc","title":"T","duration":59.6})", "abc|T||0:59"},
        {R"({"id":"abc","title":"T","duration":null,"channel":null,"uploader":"U"})", "abc|T|U|"},
        {R"({"video_id":"v1","title":"T","duration_string":"2:05","duration":125})", "v1|T||2:05"},
        {R"({"id":"","display_id":"d1","title":"T"})", "d1|T||"},
        {R"({"id":"x y","title":"T"})", ""},
        {R"({"id":"abc","title":"   "})", ""},
        {R"({"id":"abc","title":"\u0007bell\u0085next\t"})", "abc|bell next||"},
        {R"({"id":12345,"title":"numeric id"})", "12345|numeric id||"},
        {R"(  {"id":"abc","title":"indented"})", ""},
        {R"({"id":"abc","title":"T","duration":-5})", "abc|T||"},
        {R"(["id","abc"])", ""},
        {"{\"id\":\"abc\",\"title\":\"caf\xE9\"}", "abc|caf\xEF\xBF\xBD||"},
    };
    for (const Case& c : cases) {
        std::vector<VideoEntry> out;
        tav::ParseYtdlpEntries(std::string(c.line) + "\r\n", out);
        std::string got;
        if (!out.empty()) got = out[0].videoId + "|" + out[0].title + "|" + out[0].channel + "|" + out[0].duration;
        EXPECT_EQ(got, c.expected) << c.line;
    }
}

// 6000 valid lines give only kMaxVideoEntries entries, and a 2000-character title is cut to 500
// characters.
TEST(YoutubeReaders, ListingsAreBounded) {
    std::string output;
    for (int i = 0; i < 6000; ++i) output += "{\"id\":\"v" + std::to_string(i) + "\",\"title\":\"t\"}\n";
    std::vector<VideoEntry> out;
    tav::ParseYtdlpEntries(output, out);
    EXPECT_EQ(out.size(), tav::kMaxVideoEntries);
    const std::string longTitle(2000, 'x');
    out.clear();
    tav::ParseYtdlpEntries("{\"id\":\"a\",\"title\":\"" + longTitle + "\"}", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].title.size(), 500u);
}

TEST(YoutubeReaders, HtmlEntitiesOfTheApi) {
    // Named entities amp, lt, gt, quot and apos are decoded, and so are decimal and hex numbers,
    // which become UTF-8.
    EXPECT_EQ(tav::DecodeHtmlEntities("Rock &amp; Roll &#39;live&#39; &lt;b&gt; &quot;q&quot; &#x263A; &apos;"),
              "Rock & Roll 'live' <b> \"q\" \xE2\x98\xBA '");
    // An unknown name, a bare '&', a surrogate code point, a number out of range and a missing ';'
    // are all left exactly as written.
    EXPECT_EQ(tav::DecodeHtmlEntities("&bogus; & &#xD800; &#99999999999; &amp"), "&bogus; & &#xD800; &#99999999999; &amp");
}

// One YoutubeServer serves the whole suite: it is made before the first test and deleted after the
// last, so server_ is static. y_ is created anew for each test before SetUp points
// TAVROLUNE_YOUTUBE_API_URL at the server and clears its request log, so requests() shows only
// this test's requests.
class ApiSearch : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new YoutubeServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ready());
        y_.env.set("TAVROLUNE_YOUTUBE_API_URL", server_->base());
        server_->clearRequests();
    }
    static YoutubeServer* server_;
    YoutubeEnv y_;
};
YoutubeServer* ApiSearch::server_ = nullptr;

TEST_F(ApiSearch, APageAndTheNextWithLoadMore) {
    std::vector<VideoEntry> results;
    std::string token;
    // With "goodkey" the server's first page gives three entries, decoded entities in titles, and
    // a next token.
    ASSERT_TRUE(tav::YouTubeSearch("jazz & blues", "goodkey", "", results, token));
    std::vector<std::string> lines;
    for (const VideoEntry& e : results) lines.push_back(e.videoId + " | " + tav::ResultLine(e));
    EXPECT_EQ(lines, (std::vector<std::string>{"apiapiapi01 | First: jazz & blues - Alpha",
                                               "apiapiapi02 | Rock & Roll 'live' - Beta \"B\"",
                                               "apiapiapi03 | Third - Gamma"}));
    EXPECT_EQ(token, "CDIQAA==") << "the token as the service wrote it, padding and all";
    EXPECT_TRUE(y_.calls().empty()) << "the API answered: yt-dlp is not asked";

    // The same string is both the page asked for and where the next token is written. The second
    // request carries CDIQAA%3D%3D, so the token was read before it was overwritten.
    ASSERT_TRUE(tav::YouTubeSearch("jazz & blues", "goodkey", token, results, token));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(tav::ResultLine(results[0]), "Fourth - Delta");
    EXPECT_EQ(tav::ResultLine(results[1]), "Fifth");
    EXPECT_EQ(token, "") << "the last page";
    EXPECT_EQ(server_->requests(),
              (std::vector<std::string>{
                  "GET /youtube/v3/search?part=snippet&type=video&maxResults=25&q=jazz%20%26%20blues&key=goodkey",
                  "GET /youtube/v3/search?part=snippet&type=video&maxResults=25&q=jazz%20%26%20blues&key=goodkey"
                  "&pageToken=CDIQAA%3D%3D"}));
}

// A rejected key on the first page falls back to yt-dlp, and no token comes back.
TEST_F(ApiSearch, ABadKeyFallsBackToYtdlpOnTheFirstPageOnly) {
    std::vector<VideoEntry> results;
    std::string token;
    ASSERT_TRUE(tav::YouTubeSearch("organ", "badkey", "", results, token));
    EXPECT_EQ(results.at(0).title, "Result for organ") << "yt-dlp's answer";
    EXPECT_EQ(token, "");
    EXPECT_EQ(server_->requests().size(), 1u);
    // A later page has no yt-dlp form: it simply brings nothing.
    EXPECT_FALSE(tav::YouTubeSearch("organ", "badkey", "CDIQAA==", results, token));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(y_.calls().size(), 1u);
}

TEST_F(ApiSearch, NoServerNoYtdlpNoResults) {
    // Nothing answers on port 1 of the local machine, and no yt-dlp is set, so neither path of the
    // search can give results.
    y_.env.set("TAVROLUNE_YOUTUBE_API_URL", "http://127.0.0.1:1");
    tav::SetYtdlpPath("");
    std::vector<VideoEntry> results;
    std::string token;
    EXPECT_FALSE(tav::YouTubeSearch("organ", "goodkey", "", results, token));
}

TEST(YoutubeReaders, ApiAnswersOfEveryShape) {
    // An error object and an HTML page both give hasItems false.
    EXPECT_FALSE(tav::ParseApiSearchPage(R"({"error":{"code":403}})").hasItems);
    EXPECT_FALSE(tav::ParseApiSearchPage("<html>quota</html>").hasItems);
    // This page is cut off in the middle. It keeps what was read before the cut: "v1" is dropped
    // because its id is a string rather than an object with videoId, ok1 is kept with its null
    // channelTitle as "", ok2 is dropped for an empty title, and ok3 never completes.
    const auto page = tav::ParseApiSearchPage(
        R"({"nextPageToken":"bad token&x=1","items":[{"id":"v1","snippet":{"title":"string id"}},)"
        R"({"id":{"videoId":"ok1"},"snippet":{"title":"Fine","channelTitle":null}},)"
        R"({"id":{"videoId":"ok2"},"snippet":{"title":""}},)"
        R"({"id":{"videoId":"ok3"},"snippet":{"title":"Cut)");
    EXPECT_TRUE(page.hasItems);
    EXPECT_EQ(page.nextPageToken, "bad token&x=1") << "carried as it came; the address encodes it";
    EXPECT_EQ(tav::ParseApiSearchPage(R"({"nextPageToken":"CAoQAA==","items":[]})").nextPageToken, "CAoQAA==");
    // A 5000-character token is dropped, so the next address cannot grow without limit.
    EXPECT_EQ(tav::ParseApiSearchPage(R"({"nextPageToken":")" + std::string(5000, 'A') + R"(","items":[]})")
                  .nextPageToken,
              "")
        << "a token no service writes is dropped, so the address stays bounded";
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].videoId, "ok1");
    EXPECT_EQ(page.entries[0].channel, "");
}

}  // namespace
