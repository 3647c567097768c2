// The podcast search: the query as the service expects it, the answer read
// as JSON (each result with its own fields), and a local stand-in service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "WebServer.h"
#include "app/AppTestUtil.h"
#include "platform/Http.h"
#include "podcasts/Search.h"
#include "ui/NothingFound.h"

namespace {

using tav::PodcastSearchResult;

TEST(Search, QueryEncoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"news talk", "news+talk"},
        {"caf\u00e9 au lait", "caf%C3%A9+au+lait"},
        {"a&b=c/d?e#f", "a%26b%3Dc%2Fd%3Fe%23f"},
        {"keep-these._~", "keep-these._~"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::FormUrlEncode(in), out) << in;
    // PodcastSearchUrl takes its base from TAVROLUNE_ITUNES_URL. The expected URL has a single
    // slash between the host and "search", even though the base already ends in one.
    tavtest::ScopedEnv host("TAVROLUNE_ITUNES_URL", "http://127.0.0.1:9/");
    EXPECT_EQ(tav::PodcastSearchUrl("a b"), "http://127.0.0.1:9/search?term=a+b&media=podcast&limit=25");
}

std::vector<std::string> Lines(const std::vector<PodcastSearchResult>& results) {
    std::vector<std::string> lines;
    for (const PodcastSearchResult& r : results) lines.push_back(tav::SearchResultLine(r) + " <" + r.feedUrl + ">");
    return lines;
}

TEST(Search, AnswerTable) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"escapes decoded",
         R"({"resultCount":2,"results":[{"collectionName":"Caf\u00e9 \"Talk\"","artistName":"Ann & Bo",)"
         R"("feedUrl":"https:\/\/h\/caf.xml"},{"collectionName":"Solo","feedUrl":"http://h/solo.xml"}]})",
         {"Caf\u00e9 \"Talk\" - Ann & Bo <https://h/caf.xml>", "Solo <http://h/solo.xml>"}},
        {"a result without a feed takes no other result's",
         R"({"results":[{"collectionName":"A","feedUrl":"http://h/a"},{"collectionName":"No feed","artistName":"X"},)"
         R"({"collectionName":"C","artistName":"Y","feedUrl":"http://h/c"}]})",
         {"A <http://h/a>", "C - Y <http://h/c>"}},
        {"addresses that are no feed",
         R"({"results":[{"collectionName":"Disk","feedUrl":"file:///etc/passwd"},)"
         R"({"collectionName":"Js","feedUrl":"javascript:void"},{"collectionName":"","feedUrl":"http://h/x"}]})",
         {}},
        {"control characters in names",
         "{\"results\":[{\"collectionName\":\"Line\\nbreak\\u0007\",\"feedUrl\":\" http://h/l \"}]}",
         {"Line break <http://h/l>"}},
        {"a cut answer keeps what was complete",
         R"({"results":[{"collectionName":"Whole","feedUrl":"http://h/w"},{"collectionName":"Cut","feedU)",
         {"Whole <http://h/w>"}},
        {"no results", R"({"resultCount":0,"results":[]})", {}},
        {"not JSON", "<html>Error</html>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PodcastSearchResult> results;
        // ReadPodcastResults returns the number of results it kept, which must match the number of
        // expected lines.
        EXPECT_EQ(tav::ReadPodcastResults(c.body, results), c.lines.size());
        EXPECT_EQ(Lines(results), c.lines);
        // None of these bodies carries artwork, so every imageUrl is expected to stay empty.
        for (const PodcastSearchResult& r : results) EXPECT_EQ(r.imageUrl, "");
    }
    // A huge answer is cut to a list one can page through.
    std::string many = R"({"results":[)";
    // Builds 1000 results named P0 to P999, with a comma before every object but the first, so the
    // JSON stays valid.
    for (int i = 0; i < 1000; ++i)
        many += std::string(i ? "," : "") + R"({"collectionName":"P)" + std::to_string(i) + R"(","feedUrl":"http://h/)" +
                std::to_string(i) + "\"}";
    many += "]}";
    std::vector<PodcastSearchResult> results;
    // The count returned is capped at kMaxSearchResults, however many results the body holds.
    EXPECT_EQ(tav::ReadPodcastResults(many, results), tav::kMaxSearchResults);
}

// Members are constructed in declaration order. So the temp dir exists before the server serves
// it, and the server exists before host_ reads its base. Every search in these tests therefore
// goes to this local server.
class SearchServer : public testing::Test {
protected:
    // Stops each test at once if the server did not start, instead of letting every search fail
    // for that reason.
    void SetUp() override { ASSERT_TRUE(server_.ready()); }
    tavtest::TempDir files_;
    tavtest::WebServer server_{files_.path()};
    tavtest::ScopedEnv host_{"TAVROLUNE_ITUNES_URL", server_.base()};
};

TEST_F(SearchServer, AsksTheServiceAndReadsItsAnswer) {
    // results starts with one element, so the failing search below is seen to clear it.
    std::vector<PodcastSearchResult> results{PodcastSearchResult{}};
    EXPECT_FALSE(tav::SearchPodcasts("nothing here", results));
    EXPECT_TRUE(results.empty());
    // The test expects BASE in this answer to come back as the server's own address (see the
    // feedUrl check below).
    tavtest::WriteFile(files_.file("search.json"),
                       R"({"resultCount":1,"results":[{"wrapperType":"track","kind":"podcast",)"
                       R"("collectionName":"Local Show","artistName":"Us","feedUrl":"BASE/file/feed.xml"}]})");
    // Clears earlier requests so that exactly the next search is counted.
    server_.clearRequests();
    ASSERT_TRUE(tav::SearchPodcasts("caf\u00e9 au lait", results));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "Local Show");
    EXPECT_EQ(results[0].feedUrl, server_.url("/file/feed.xml"));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Keeps the request up to its first tab, which holds the method and path. The query is
    // form-encoded as in QueryEncoding.
    EXPECT_EQ(requests[0].substr(0, requests[0].find('\t')), "GET /search?term=caf%C3%A9+au+lait&media=podcast&limit=25");
    EXPECT_FALSE(tav::SearchPodcasts("garbage", results));
}

// Offline and empty are told apart: an unreachable service or an error page
// is a failure with its reason; an answer without results is none.
TEST_F(SearchServer, UnreachableAndEmptyAreToldApart) {
    std::vector<PodcastSearchResult> results;
    tav::HttpFailure failure;
    // An answer with no results is a plain false with failure left unset.
    EXPECT_FALSE(tav::SearchPodcasts("nothing here", results, &failure));
    EXPECT_FALSE(failure);
    // An answer that came but could not be read also leaves failure unset.
    EXPECT_FALSE(tav::SearchPodcasts("garbage", results, &failure));
    EXPECT_FALSE(failure) << "an answer came, though not one to read";
    // The "down" query gets a 503, which is recorded in failure.status.
    EXPECT_FALSE(tav::SearchPodcasts("down", results, &failure));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.status, 503);
    // This inner ScopedEnv overrides host_ until the test ends, pointing the search at a port from
    // FreePort where no connection is expected.
    tavtest::ScopedEnv closed{"TAVROLUNE_ITUNES_URL", "http://127.0.0.1:" + std::to_string(tavtest::FreePort())};
    EXPECT_FALSE(tav::SearchPodcasts("jazz", results, &failure));
    ASSERT_TRUE(failure);
    // NothingFoundText appends the failure's reason to the given prefix, giving the sentence a
    // user sees when the directory is unreachable.
    EXPECT_EQ(tav::NothingFoundText("No results", "Could not reach the podcast directory:", failure),
              "Could not reach the podcast directory: no connection could be made");
}

TEST_F(SearchServer, AStalledSearchEndsWhenCancelled) {
    tav::CancelToken token;
    // A second thread cancels the token after 300 ms while the search below is waiting.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    std::vector<PodcastSearchResult> results;
    const auto start = std::chrono::steady_clock::now();
    {
        // The scope links the token to the search inside this block only.
        tav::CancelScope scope(&token);
        EXPECT_FALSE(tav::SearchPodcasts("stall", results));
    }
    // The thread must be joined before it is destroyed, or std::terminate runs.
    canceller.join();
    // The generous 10 s bound only checks that the search ended because of the cancel rather than
    // running on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
