// Feeds as servers send them: clean RSS, iTunes tags, the mistakes real feeds
// make, hostile documents, and the fetch against a local server; the list
// line, the preview text and the failure report.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PodcastTestUtil.h"
#include "WebServer.h"
#include "platform/Http.h"
#include "podcasts/Feed.h"
#include "platform/Markup.h"

namespace {

using podtest::Feed;
using podtest::Item;
using tav::Episode;
using tav::FetchDiagnostics;

// The outcome of one ParseFeedText call: its return value, the feed title, the episodes and the
// counts it reports.
struct Parsed {
    bool ok = false;
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics d;
};

// Without a document address, relative enclosures cannot be resolved and are dropped (see
// RelativeEnclosuresAgainstTheFeedsAddress).
Parsed Parse(std::string_view body, std::string_view documentUrl = {}) {
    Parsed p;
    p.ok = tav::ParseFeedText(body, p.title, p.episodes, &p.d, documentUrl);
    return p;
}

std::vector<std::string> Titles(const std::vector<Episode>& episodes) {
    std::vector<std::string> out;
    for (const Episode& e : episodes) out.push_back(e.title);
    return out;
}

std::vector<std::string> Urls(const std::vector<Episode>& episodes) {
    std::vector<std::string> out;
    for (const Episode& e : episodes) out.push_back(e.url);
    return out;
}

// Episodes keep the document's order; the file lists the newest first.
TEST(Feed, ACleanFeedGivesItsTitleAndEpisodesInOrder) {
    const Parsed p = Parse(podtest::ReadFeedFile("clean.xml"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.title, "The Clean Show");
    ASSERT_EQ(p.episodes.size(), 3u);
    const Episode& e = p.episodes[0];
    EXPECT_EQ(e.title, "Episode Three: The Finale");
    EXPECT_EQ(e.url, "https://media.example.com/clean/ep3.mp3");
    EXPECT_EQ(e.pubDate, "Wed, 03 Jan 2024 10:00:00 +0000");
    EXPECT_EQ(e.guid, "clean-3");
    // The item has no duration element, which gives 0.
    EXPECT_EQ(e.durationSeconds, 0);
    EXPECT_EQ(e.description, "In which everything ends.");
    EXPECT_EQ(p.episodes[1].title, "Episode Two");
    EXPECT_EQ(p.episodes[2].title, "Episode One");
    // itemTags counts the item elements seen, and episodesExtracted counts those kept. Here they
    // match.
    EXPECT_EQ(p.d.itemTags, 3);
    EXPECT_EQ(p.d.episodesExtracted, 3);
}

TEST(Feed, ITunesTagsAndChapters) {
    const Parsed p = Parse(podtest::ReadFeedFile("itunes.xml"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.title, "Talk & Tea");
    ASSERT_EQ(p.episodes.size(), 3u);
    // "1:02:03" style values: 1·3600 + 2·60 + 3 = 3723, and the 45:10 of the next item gives 45·60
    // + 10 = 2710.
    EXPECT_EQ(p.episodes[0].durationSeconds, 3723);
    EXPECT_EQ(p.episodes[1].durationSeconds, 2710);
    EXPECT_EQ(p.episodes[2].durationSeconds, 3600);
    // Only an itunes:title: still an episode. Only itunes:summary: the notes.
    EXPECT_EQ(p.episodes[2].title, "Bonus: Q&A");
    EXPECT_EQ(p.episodes[2].description, "Questions from listeners.");
    // A chapter list or an image inside the item takes nothing away.
    EXPECT_EQ(p.episodes[0].title, "Brewing with chapters");
    // The entity in the address is decoded, so "&amp;" reads as "&".
    EXPECT_EQ(p.episodes[0].url, "http://cdn.example.org/tea/1.m4a?source=feed&id=1");
}

// One item in a channel; each row: the item's inner XML and what must come of it.
struct ItemCase {
    // The label SCOPED_TRACE shows when a row fails.
    const char* what;
    // The inner XML of the one item: most rows build it with Item, while some rows write the
    // enclosure by hand.
    std::string item;
    const char* title;  // nullptr: the item is not kept
    const char* url;
};

TEST(Feed, ItemTable) {
    const ItemCase cases[] = {
        {"CDATA title", Item("<![CDATA[A & B]]>", "http://h/a.mp3"), "A & B", "http://h/a.mp3"},
        {"double-escaped entity", Item("x &amp;lt; y", "http://h/a.mp3"), "x < y", "http://h/a.mp3"},
        {"entities in a CDATA title", Item("<![CDATA[Fish &amp; Chips]]>", "http://h/a.mp3"), "Fish & Chips",
         "http://h/a.mp3"},
        {"a bare ampersand", Item("Tom & Jerry", "http://h/a.mp3"), "Tom & Jerry", "http://h/a.mp3"},
        {"HTML entities", Item("Caf&eacute;&nbsp;Talk &rsquo;24", "http://h/a.mp3"), "Caf\u00e9 Talk \u201924",
         "http://h/a.mp3"},
        {"decimal reference", Item("It&#8217;s", "http://h/a.mp3"), "It\u2019s", "http://h/a.mp3"},
        {"reference beyond 16 bits", Item("Smile &#x1F600;", "http://h/a.mp3"), "Smile \U0001F600",
         "http://h/a.mp3"},
        {"reference to zero stays", Item("Zero &#0; here", "http://h/a.mp3"), "Zero &#0; here", "http://h/a.mp3"},
        {"blanks and lines in a title", Item("\n   Spread\n\tout  \n", "http://h/a.mp3"), "Spread out",
         "http://h/a.mp3"},
        {"a \"<\" that starts no tag", Item("1 < 2", "http://h/a.mp3"), "1 < 2", "http://h/a.mp3"},
        {"control characters", Item("Bell\x07 here", "http://h/a.mp3"), "Bell here", "http://h/a.mp3"},
        {"invalid UTF-8", Item("caf\xe9", "http://h/a.mp3"), "caf\uFFFD", "http://h/a.mp3"},
        {"apostrophe-quoted url", "<item><title>T</title><enclosure url='http://h/q.mp3'/></item>", "T",
         "http://h/q.mp3"},
        {"the first enclosure wins over a later double-quoted one",
         "<item><title>T</title><enclosure url='http://h/first.mp3'/><media:content url=\"http://h/later.mp3\"/>"
         "</item>",
         "T", "http://h/first.mp3"},
        {"an enclosure without url, then one with",
         "<item><title>T</title><enclosure type=\"audio/mpeg\"/><enclosure url=\"http://h/2.mp3\"/></item>", "T",
         "http://h/2.mp3"},
        {"escaped ampersand in the url", Item("T", "http://h/a.mp3?x=1&amp;y=2"), "T", "http://h/a.mp3?x=1&y=2"},
        {"bare ampersand in the url", Item("T", "http://h/a.mp3?x=1&y=2"), "T", "http://h/a.mp3?x=1&y=2"},
        {"blanks round the url", Item("T", "  https://h/a.mp3\n "), "T", "https://h/a.mp3"},
        {"a blank inside the url", Item("T", "http://h/my file.mp3"), "T", "http://h/my%20file.mp3"},
        {"a longer element name is not the title", "<item><titles>No</titles><title>Yes</title>"
                                                   "<enclosure url=\"http://h/a.mp3\"/></item>",
         "Yes", "http://h/a.mp3"},
        {"no enclosure", "<item><title>T</title></item>", nullptr, nullptr},
        {"empty title", Item("", "http://h/a.mp3"), nullptr, nullptr},
        {"blank title", Item("  \n ", "http://h/a.mp3"), nullptr, nullptr},
        {"a file on this computer", Item("T", "file:///etc/passwd"), nullptr, nullptr},
        {"javascript", Item("T", "javascript:alert(1)"), nullptr, nullptr},
        {"a path without a scheme", Item("T", "/etc/passwd"), nullptr, nullptr},
        {"ftp", Item("T", "ftp://h/a.mp3"), nullptr, nullptr},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is wrapped in a channel titled "Show" on its own. itemTags must still be 1 when
        // the item is dropped, which shows the count is of tags seen.
        const Parsed p = Parse(Feed("Show", {c.item}));
        EXPECT_EQ(p.d.itemTags, 1);
        if (!c.title) {
            // A feed whose only item is dropped makes the parse return false.
            EXPECT_FALSE(p.ok);
            EXPECT_TRUE(p.episodes.empty());
            EXPECT_EQ(p.d.episodesExtracted, 0);
            continue;
        }
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.episodes.size(), 1u);
        EXPECT_EQ(p.episodes[0].title, c.title);
        EXPECT_EQ(p.episodes[0].url, c.url);
    }
}

TEST(Feed, Durations) {
    const std::pair<const char*, int> cases[] = {
        {"3600", 3600}, {"1:02:03", 3723}, {"45:10", 2710}, {"letters", 0}, {"", 0},   {" 90 ", 90},
        {"90.7", 90},   {"00:59", 59},     {"1:2:x", 62},   {"-5", 0},      {"x:10", 0}, {"99999999999999", 2147483647},
        {"1000000:00:00", 2147483647},
        // Minutes and hours written out, as real feeds do.
        {"44 mins", 2640}, {"80 Minutes", 4800}, {"1 min", 60}, {"44 min.", 2640}, {"1 hr 5 min", 3900},
        {"1h30m", 5400}, {"2 hours", 7200}, {"1.5 hours", 5400}, {"90 sec", 90}, {"5 min 30 sec", 330},
        {"PT1H2M3S", 3723}, {"pt45m", 2700}, {"45 min approx", 2700}, {"12 monkeys", 12},
        {"99999999999999 hours", 2147483647},
    };
    for (const auto& [text, seconds] : cases) EXPECT_EQ(tav::ParseDurationText(text), seconds) << text;
}

// Each item's title holds the seconds its duration element means, in the
// forms feeds write, also in the iTunes namespace declared as the default one.
TEST(Feed, DurationsAsFeedsWriteThem) {
    const Parsed p = Parse(podtest::ReadFeedFile("durations.xml"));
    ASSERT_EQ(p.episodes.size(), 8u);
    // Each title is the expected number of seconds written as text, so one comparison checks every
    // item.
    for (const Episode& e : p.episodes) EXPECT_EQ(std::to_string(e.durationSeconds), e.title);
}

// Relative enclosures are read against the feed's address (RFC 3986), and
// against an xml:base inside it; a scheme in capitals is kept in lower case.
TEST(Feed, RelativeEnclosuresAgainstTheFeedsAddress) {
    // The query of the feed's address takes no part in resolving. A scheme in capitals comes out
    // lower case, as in the last of these addresses.
    const Parsed p = Parse(podtest::ReadFeedFile("relative.xml"), "https://pods.example/shows/feed.xml?page=2");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(Urls(p.episodes), (std::vector<std::string>{
                                    "https://pods.example/shows/episode-1.mp3",
                                    "https://pods.example/audio/episode-2.mp3?dl=1",
                                    "https://pods.example/media/episode%203.mp3",
                                    "https://cdn.example.invalid/episode-4.mp3",
                                    "https://cdn.example.invalid/Episode-5.mp3",
                                    "https://pods.example/shows/season2/episode-6.mp3",
                                }));
    // Seven items were seen but only six resolved.
    EXPECT_EQ(p.d.itemTags, 7);
    // Without the feed's address only full addresses count.
    const Parsed alone = Parse(podtest::ReadFeedFile("relative.xml"));
    // Only the item whose enclosure is already a full address survives.
    EXPECT_EQ(Urls(alone.episodes), (std::vector<std::string>{"https://cdn.example.invalid/Episode-5.mp3"}));
}

TEST(Feed, AtomEntriesWithEnclosureLinks) {
    const Parsed p = Parse(podtest::ReadFeedFile("atom.xml"), "https://example.invalid/feeds/atom.xml");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.title, "Atomic Hour");
    EXPECT_EQ(Titles(p.episodes), (std::vector<std::string>{"Split second", "Half life"}));
    EXPECT_EQ(Urls(p.episodes), (std::vector<std::string>{"https://example.invalid/audio/2.mp3",
                                                          "https://example.invalid/feeds/audio/1.ogg"}));
    const Episode& e = p.episodes[0];
    // The Atom timestamp is rewritten into the RSS date form, which the list line shows as its
    // date part.
    EXPECT_EQ(e.pubDate, "Sat, 02 Mar 2024 09:00:00 +0000") << "published, in the form the list line reads";
    EXPECT_EQ(e.guid, "urn:atomic:2");
    EXPECT_EQ(e.durationSeconds, 3570);
    EXPECT_EQ(e.description, "The second & last hour.");
    EXPECT_EQ(tav::EpisodeListLine(e), "Split second (02 Mar 2024) - The second & last hour.");
    // Updated when nothing was published; the zone kept; HTML content as notes.
    EXPECT_EQ(p.episodes[1].pubDate, "Thu, 29 Feb 2024 23:30:00 +0100");
    EXPECT_EQ(tav::DescriptionPreview(p.episodes[1].description), "First hour.");
    // The entry without sound is counted, not kept.
    EXPECT_EQ(p.d.itemTags, 3) << "the entry without sound is counted, not kept";
}

TEST(Feed, MediaContentOnlyItems) {
    const Parsed p = Parse(podtest::ReadFeedFile("media-content.xml"));
    ASSERT_TRUE(p.ok);
    // Items that have no enclosure get their media:content used. Where both are present, the
    // enclosure wins, and in a group a picture is passed over for the sound.
    EXPECT_EQ(Titles(p.episodes), (std::vector<std::string>{"Audio by its type", "Video by its type",
                                                            "In a group, picture first", "Enclosure wins"}));
    EXPECT_EQ(Urls(p.episodes), (std::vector<std::string>{
                                    "https://media.example.invalid/a.m4a", "https://media.example.invalid/v.mp4",
                                    "https://media.example.invalid/g.mp3", "https://media.example.invalid/first.mp3"}));
}

// Malformed feeds still give their episodes: each broken item is read apart
// from the others.
TEST(Feed, MalformedFeedStillYieldsItsEpisodes) {
    const Parsed p = Parse(podtest::ReadFeedFile("malformed.xml"));
    // Broken markup inside an item costs neither that item nor the ones after it.
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.title, "Broken & Bold");
    std::vector<std::string> titles;
    for (const Episode& e : p.episodes) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Unclosed break", "After the break", "Bare <3 and & signs",
                                                "Missing close", "Last without end"}));
    // The HTML that broke the item is still its description.
    EXPECT_EQ(tav::DescriptionPreview(p.episodes[0].description), "Line one\r\nLine two");
    EXPECT_EQ(p.episodes[1].url, "http://h/after.mp3");
    EXPECT_EQ(p.d.itemTags, 5);
}

TEST(Feed, ChannelWithoutItemsAndItemsWithoutChannel) {
    Parsed p = Parse("<rss><channel><title>Empty</title></channel></rss>");
    // A channel without items is a failure, with a count of zero item tags.
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.d.itemTags, 0);
    // Items are found under any root element, and with no channel there is no title.
    p = Parse("<whatever>" + Item("Loose", "http://h/l.mp3") + "</whatever>");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.episodes[0].title, "Loose");
    EXPECT_EQ(p.title, "");
    // RSS 1.0: the items are beside the channel.
    p = Parse("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
              "<channel><title>Old School</title></channel>" +
              Item("One", "http://h/1.mp3") + "</rdf:RDF>");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.title, "Old School");
    // Not XML at all.
    p = Parse("<html><body><h1>Not Found</h1></body></html>");
    EXPECT_FALSE(p.ok);
    // A body of 1000 NUL bytes is rejected as not a feed.
    p = Parse(std::string(1000, '\0'));
    EXPECT_FALSE(p.ok);
}

TEST(Feed, HostileDocumentsAreReadSafely) {
    // Entity bomb: the declared entities are never expanded.
    const Parsed bomb = Parse(podtest::ReadFeedFile("bomb.xml"));
    ASSERT_TRUE(bomb.ok);
    // The declared entities are never expanded, so the title stays short and none of their text
    // appears.
    EXPECT_LT(bomb.episodes[0].title.size(), 100u);
    EXPECT_EQ(bomb.episodes[0].title.find("lol"), std::string::npos);
    // An external entity naming a local file: its content never appears.
    const tavtest::TempDir dir;
    tavtest::WriteFile(dir.file("secret.txt"), "TOP-SECRET-CONTENT");
    const std::string xxe = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY xxe SYSTEM \"file://" +
                            dir.file("secret.txt") + "\">]><rss><channel><title>X &xxe;</title>" +
                            Item("Leak &xxe; here", "http://h/a.mp3") + "</channel></rss>";
    const Parsed leak = Parse(xxe);
    ASSERT_TRUE(leak.ok);
    // The reference to the undeclared external entity is removed, and its blanks collapse to one.
    EXPECT_EQ(leak.episodes[0].title, "Leak here");
    EXPECT_EQ(leak.title.find("TOP-SECRET"), std::string::npos);
    // A title of 1 MB is cut to a line a list can show.
    const Parsed long_ = Parse(Feed("Show", {Item(std::string(1 << 20, 'x'), "http://h/a.mp3")}));
    ASSERT_TRUE(long_.ok);
    // A one-megabyte title (1 << 20 bytes) is cut to 1000 bytes.
    EXPECT_EQ(long_.episodes[0].title.size(), 1000u);
    // Deep nesting in a description.
    std::string deep;
    // 5000 unclosed "<b>" tags must neither crash the parse nor cost the item; at least one
    // episode must come out.
    for (int i = 0; i < 5000; ++i) deep += "<b>";
    const Parsed nested = Parse(Feed("Show", {"<item><title>Deep</title><description>" + deep +
                                              "</description><enclosure url=\"http://h/d.mp3\"/></item>",
                                              Item("Next", "http://h/n.mp3")}));
    EXPECT_TRUE(nested.ok);
    EXPECT_GE(nested.episodes.size(), 1u);
}

TEST(Feed, FiveThousandItems) {
    std::vector<std::string> items;
    for (int i = 0; i < 5000; ++i) items.push_back(Item("Episode " + std::to_string(i), "http://h/" + std::to_string(i) + ".mp3"));
    const Parsed p = Parse(Feed("Big", items));
    ASSERT_EQ(p.episodes.size(), 5000u);
    // The last of 5000 items is still there, in its place.
    EXPECT_EQ(p.episodes[4999].title, "Episode 4999");
    EXPECT_EQ(p.d.itemTags, 5000);
}

class FeedServer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ready());
        // The served feed's enclosure points back at this same server.
        tavtest::WriteFile(files_.file("show.xml"), Feed("Served Show", {Item("Served", server_.url("/file/a.mp3"))}));
    }
    tavtest::TempDir files_;
    tavtest::WebServer server_{files_.path()};
};

TEST_F(FeedServer, FetchAndParse) {
    std::string title;
    // The list starts with one empty episode and holds one after the call, so ParseFeed replaces
    // the list instead of appending to it.
    std::vector<Episode> episodes{Episode{}};
    FetchDiagnostics d;
    ASSERT_TRUE(tav::ParseFeed(server_.url("/file/show.xml"), title, episodes, "", "", &d));
    EXPECT_EQ(title, "Served Show");
    ASSERT_EQ(episodes.size(), 1u);
    EXPECT_EQ(d.httpStatus, 200u);
    EXPECT_EQ(d.networkError, 0u);
    EXPECT_EQ(d.bytesReceived, tavtest::ReadFile(files_.file("show.xml")).size());
    EXPECT_EQ(d.responsePreview.substr(0, 5), "<?xml");
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The server logs each request as method and path followed by a tab, then its headers.
    EXPECT_NE(requests[0].find("GET /file/show.xml\t"), std::string::npos);
    EXPECT_NE(requests[0].find("User-Agent: Tavrolune/1.0"), std::string::npos);
    // With empty credentials, no Authorization header is sent.
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
}

TEST_F(FeedServer, FailuresAreReported) {
    std::string title;
    std::vector<Episode> episodes;
    // A 404 page is read like any body: no episodes, the status and the page in the report.
    FetchDiagnostics d;
    // The 404 body is parsed like any other; having no items, the call fails, and the report shows
    // the status and the start of the page.
    EXPECT_FALSE(tav::ParseFeed(server_.url("/404"), title, episodes, "", "", &d));
    EXPECT_EQ(d.httpStatus, 404u);
    EXPECT_EQ(d.networkError, 0u);
    EXPECT_EQ(d.itemTags, 0);
    const std::string report = tav::FormatFetchReport(server_.url("/404"), d);
    EXPECT_NE(report.find("HTTP status: 404\r\n"), std::string::npos);
    EXPECT_NE(report.find("Response preview (first 400 chars):\r\n<html><body><h1>Not Found"), std::string::npos);

    // Anything but http and https: nothing is asked.
    server_.clearRequests();
    for (const std::string& url : {std::string("ftp://127.0.0.1/feed.xml"), std::string("file:///etc/passwd"),
                                   std::string("javascript:alert(1)")}) {
        FetchDiagnostics bad;
        EXPECT_FALSE(tav::ParseFeed(url, title, episodes, "", "", &bad)) << url;
        EXPECT_EQ(bad.errorText, "Unsupported URL scheme (expected http:// or https://)");
        EXPECT_EQ(bad.httpStatus, 0u);
    }
    // Unsupported schemes are refused before any connection, so the server logged nothing.
    EXPECT_TRUE(server_.requests().empty());

    // A body larger than the cap (a 2 GB promise, an endless feed): refused, with the reason.
    for (const char* path : {"/huge", "/feeds/endless"}) {
        FetchDiagnostics big;
        const auto start = std::chrono::steady_clock::now();
        // Both a declared size above the cap and a body that never ends must stop within 60 s, and
        // with no more than kMaxFeedBytes received.
        EXPECT_FALSE(tav::ParseFeed(server_.url(path), title, episodes, "", "", &big)) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(big.networkError, static_cast<uint32_t>(tav::HttpError::TooLarge)) << path;
        EXPECT_LE(big.bytesReceived, tav::kMaxFeedBytes);
        EXPECT_NE(tav::FormatFetchReport("u", big).find("Network error: "), std::string::npos);
    }

    // Nobody listening.
    FetchDiagnostics down;
    // FreePort gives a port nobody listens on, so the fetch fails with a connect error and no HTTP
    // status.
    EXPECT_FALSE(tav::ParseFeed("http://127.0.0.1:" + std::to_string(tavtest::FreePort()) + "/feed", title, episodes,
                                "", "", &down));
    EXPECT_EQ(down.httpStatus, 0u);
    EXPECT_EQ(down.networkError, static_cast<uint32_t>(tav::HttpError::Connect));
    EXPECT_NE(tav::FormatFetchReport("u", down).find("HTTP status: (not reached)\r\n"), std::string::npos);
}

// "HTTP://" (as some exports write it) is fetched like "http://"; relative
// enclosures are read against where the feed was found, after redirects.
TEST_F(FeedServer, SchemesInCapitalsAndRelativeEnclosures) {
    tavtest::WriteFile(files_.file("relative.xml"), podtest::ReadFeedFile("relative.xml"));
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics d;
    // The server's base with its first four characters "http" replaced by "HTTP".
    ASSERT_TRUE(tav::ParseFeed("HTTP" + server_.base().substr(4) + "/file/show.xml", title, episodes, "", "", &d))
        << d.errorText;
    EXPECT_EQ(title, "Served Show");
    for (const std::string& address : {server_.url("/file/relative.xml"),
                                       server_.url("/feeds/moved?to=/file/relative.xml")}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(tav::ParseFeed(address, title, episodes, "", "", nullptr));
        ASSERT_EQ(episodes.size(), 6u);
        EXPECT_EQ(episodes[0].url, server_.url("/file/episode-1.mp3"));
        EXPECT_EQ(episodes[1].url, server_.url("/audio/episode-2.mp3?dl=1"));
        EXPECT_EQ(episodes[5].url, server_.url("/file/season2/episode-6.mp3"));
    }
}

TEST_F(FeedServer, CredentialsGoOnlyWhenGiven) {
    FetchDiagnostics without, with;
    EXPECT_EQ(tav::FetchFeedText(server_.url("/auth"), "", "", &without), "who are you?");
    EXPECT_EQ(without.httpStatus, 401u);
    EXPECT_EQ(tav::FetchFeedText(server_.url("/auth"), "user", "secret", &with), "welcome");
    EXPECT_EQ(with.httpStatus, 200u);
}

TEST_F(FeedServer, AStalledFeedEndsWhenCancelled) {
    tav::CancelToken token;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics d;
    const auto start = std::chrono::steady_clock::now();
    {
        tav::CancelScope scope(&token);
        EXPECT_FALSE(tav::ParseFeed(server_.url("/stall-head"), title, episodes, "", "", &d));
    }
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(d.networkError, static_cast<uint32_t>(tav::HttpError::Cancelled));
}

TEST_F(FeedServer, TheReportShowsOnlyTheAddressedServersOwnTextAnswer) {
    std::string title;
    std::vector<Episode> episodes;
    // A feed on the internet that redirects into the user's machine: refused,
    // and nothing of the local service is shown.
    tavtest::TempDir otherFiles;
    tavtest::WebServer outside(otherFiles.path(), {}, "", "127.0.0.2");
    ASSERT_TRUE(outside.ready());
    tav::SetPublicAddressesForTests({"127.0.0.2"});
    tavtest::WriteFile(files_.file("admin.html"), "<html>router password: hunter2</html>");
    const std::string feed = outside.url("/to?url=" + tav::UrlEncode(server_.url("/file/admin.html")));
    FetchDiagnostics local;
    EXPECT_FALSE(tav::ParseFeed(feed, title, episodes, "", "", &local));
    // The list is reset right after the fetch, before any check can end the test early.
    tav::SetPublicAddressesForTests({});
    EXPECT_EQ(local.networkError, static_cast<uint32_t>(tav::HttpError::LocalRedirect));
    const std::string report = tav::FormatFetchReport(feed, local);
    EXPECT_EQ(report.find("hunter2"), std::string::npos) << report;
    EXPECT_EQ(report.find("Response preview"), std::string::npos) << report;
    EXPECT_NE(report.find("(refused)"), std::string::npos) << report;
    // The local server never received the redirected request, so the redirect was refused, not
    // followed and then hidden.
    for (const std::string& r : server_.requests()) EXPECT_EQ(r.find("admin.html"), std::string::npos) << r;

    // Another host's answer, which a redirect led to: not shown either.
    tavtest::WriteFile(otherFiles.file("page.html"), "<html>another host's page</html>");
    FetchDiagnostics elsewhere;
    EXPECT_FALSE(tav::ParseFeed(server_.url("/to?url=" + tav::UrlEncode(outside.url("/file/page.html"))), title,
                                episodes, "", "", &elsewhere));
    // The status is still reported; only the body of the other host is withheld.
    EXPECT_EQ(elsewhere.httpStatus, 200u);
    EXPECT_EQ(elsewhere.responsePreview, "");

    // Its own answer, but not text: nothing of it.
    FetchDiagnostics binary;
    EXPECT_FALSE(tav::ParseFeed(server_.url("/bytes/1000"), title, episodes, "", "", &binary));
    // All 1000 bytes are counted, but as they are not text, none of them is shown.
    EXPECT_EQ(binary.bytesReceived, 1000u);
    EXPECT_EQ(binary.responsePreview, "");

    // Its own text (also after a redirect on the same host): the start of
    // it, without control characters.
    FetchDiagnostics text;
    EXPECT_FALSE(tav::ParseFeed(server_.url("/to?url=/ansi"), title, episodes, "", "", &text));
    // A same-host redirect keeps the preview. Control characters are dropped and line breaks are
    // shown as "\r\n".
    EXPECT_EQ(text.responsePreview, "Not [2J a  feed\r\nsecond line");
    FetchDiagnostics page;
    EXPECT_FALSE(tav::ParseFeed(server_.url("/404"), title, episodes, "", "", &page));
    EXPECT_EQ(page.responsePreview, "<html><body><h1>Not Found</h1></body></html>");
}

// The report opens with the line that says why, then the address and the
// other lines in their order.
TEST(Feed, ReportText) {
    struct Case {
        const char* name;
        FetchDiagnostics d;
        const char* report;
    };
    // Builds a diagnostics value from its fields in one call, so each row fits in a line.
    const auto diagnostics = [](uint32_t status, uint32_t network, const char* error, size_t bytes, int items,
                                int extracted, const char* preview) {
        FetchDiagnostics d;
        d.httpStatus = status;
        d.networkError = network;
        d.errorText = error;
        d.bytesReceived = bytes;
        d.itemTags = items;
        d.episodesExtracted = extracted;
        d.responsePreview = preview;
        return d;
    };
    // The reason comes first, and that line is not repeated lower down. The order tried is the
    // error text, then the network error, then a status other than 200, then zero item tags, then
    // zero episodes. The preview section is only added when there is a preview.
    const Case cases[] = {
        {"items without audio", diagnostics(200, 0, "", 1234, 4, 0, "<rss>"),
         "Episodes extracted (had audio URL + title): 0\r\n\r\nFeed URL:\r\nhttp://h/feed\r\n\r\n"
         "HTTP status: 200\r\nBytes received: 1234\r\n<item> tags in XML: 4\r\n"
         "\r\nResponse preview (first 400 chars):\r\n<rss>"},
        {"no items", diagnostics(200, 0, "", 20, 0, 0, ""),
         "<item> tags in XML: 0\r\n\r\nFeed URL:\r\nhttp://h/feed\r\n\r\n"
         "HTTP status: 200\r\nBytes received: 20\r\nEpisodes extracted (had audio URL + title): 0\r\n"},
        {"error page", diagnostics(404, 0, "", 9, 0, 0, "Not Found"),
         "HTTP status: 404\r\n\r\nFeed URL:\r\nhttp://h/feed\r\n\r\n"
         "Bytes received: 9\r\n<item> tags in XML: 0\r\nEpisodes extracted (had audio URL + title): 0\r\n"
         "\r\nResponse preview (first 400 chars):\r\nNot Found"},
        {"unsupported scheme", diagnostics(0, 0, "Unsupported URL scheme (expected http:// or https://)", 0, 0, 0, ""),
         "Error: Unsupported URL scheme (expected http:// or https://)\r\n\r\nFeed URL:\r\nhttp://h/feed\r\n\r\n"
         "HTTP status: (not reached)\r\nBytes received: 0\r\n<item> tags in XML: 0\r\n"
         "Episodes extracted (had audio URL + title): 0\r\n"},
        {"no connection", diagnostics(0, 2, "Cannot connect to the server", 0, 0, 0, ""),
         "Network error: 2 - Cannot connect to the server\r\n\r\nFeed URL:\r\nhttp://h/feed\r\n\r\n"
         "HTTP status: (not reached)\r\nBytes received: 0\r\n<item> tags in XML: 0\r\n"
         "Episodes extracted (had audio URL + title): 0\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(tav::FormatFetchReport("http://h/feed", c.d), c.report) << c.name;
}

TEST(Feed, ListLines) {
    struct Case {
        Episode e;
        const char* line;
    };
    const std::string plain200(200, 'a');
    const Case cases[] = {
        {{"Title", "", "u", "Mon, 01 Jan 2024 10:00:00 +0000", 0, ""}, "Title (01 Jan 2024)"},
        {{"Title", "", "u", "Mon, 1 Jan 24", 0, ""}, "Title"},  // too short after the comma
        {{"Title", "", "u", "2024-01-01", 0, ""}, "Title"},
        {{"Title", "<p>Hello &amp; <b>welcome</b>&nbsp;back.</p><p>Next<br/>line</p>", "u", "", 0, ""},
         "Title - Hello & welcome back. Next line"},
        {{"Title", "\n\t  Indented\nlines  here", "u", "", 0, ""}, "Title - Indented lines here"},
        {{"Title", plain200, "u", "", 0, ""}, nullptr},
        {{"Title", "<img src=\"x.png\">", "u", "", 0, ""}, "Title"},
        {{"Title", "caf\u00e9 " + std::string(160, 'b'), "u", "", 0, ""}, nullptr},
    };
    // The rows without an expected line are long descriptions, checked after the loop.
    for (const Case& c : cases) {
        if (c.line) {
            EXPECT_EQ(tav::EpisodeListLine(c.e), c.line);
        }
    }
    // The description part is at most 150 characters: 147 of the text plus "...".
    EXPECT_EQ(tav::EpisodeListLine(cases[5].e), "Title - " + std::string(147, 'a') + "...");
    // Characters, not bytes, are counted.
    EXPECT_EQ(tav::EpisodeListLine(cases[7].e), "Title - caf\u00e9 " + std::string(142, 'b') + "...");
}

TEST(Feed, PreviewText) {
    // Paragraphs are separated by a blank line, and line breaks and divs by one line break. List
    // items are joined with spaces. A run of blank lines shrinks to one, and blanks at the ends of
    // lines and of the whole text are trimmed. An unclosed tag is kept as text.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>First</p><p>Second</p>", "First\r\n\r\nSecond"},
        {"One<br>Two<BR/>Three<br class=\"x\">Four", "One\r\nTwo\r\nThree\r\nFour"},
        {"<div>A</div><div>B</div>", "A\r\nB"},
        {"a\n\n\n\n\nb", "a\r\n\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"Tom &amp; Jerry &quot;quoted&quot; &apos;single&#39; &lt;tag&gt; &eacute;", "Tom & Jerry \"quoted\" 'single' <tag> \u00e9"},
        {"\n\n  <p>Top</p>\n\n", "Top"},
        {"Trailing   \n   spaces", "Trailing\r\nspaces"},
        {"<ul><li>One</li><li>Two</li></ul>", "One Two"},
        {"Unclosed <b", "Unclosed <b"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::DescriptionPreview(in), out) << in;
}

TEST(Feed, MarkupRepairTable) {
    // Entities are turned into numeric references that an XML parser accepts. A bare "&", an
    // unknown name and a reference to a control character get their "&" escaped, so they stay
    // literal text. Valid numeric references, CDATA and comments are left as they are. A "<" that
    // starts no tag is escaped. A control character other than tab and line feed becomes a space.
    const std::pair<const char*, const char*> cases[] = {
        {"a & b", "a &#38; b"},
        {"&amp;&lt;&gt;&quot;&apos;", "&#38;&#60;&#62;&#34;&#39;"},
        {"&nbsp;&eacute;", "&#32;&#233;"},
        {"&unknown;", "&#38;unknown;"},
        {"&#65;&#x41;", "&#65;&#x41;"},
        {"&#1;", "&#38;#1;"},
        {"<![CDATA[a & b]]>", "<![CDATA[a & b]]>"},
        {"<!-- & -->", "<!-- & -->"},
        {"x < 3 <b>", "x &#60; 3 <b>"},
        {"tab\tline\nbell\x07", "tab\tline\nbell "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::PrepareXmlText(in), out) << in;
    // A document that declares its own entities keeps the references to them.
    EXPECT_EQ(tav::PrepareXmlText("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"),
              "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
    // A single decoding pass: "&amp;lt;" becomes "&lt;", not "<". Unknown names, "&#0;",
    // "&#xD800;" and a bare "&" are kept as written.
    EXPECT_EQ(tav::DecodeHtmlEntities("&amp;lt; &#x2019; &#0; &bogus; &#xD800; & end"), "&lt; \u2019 &#0; &bogus; &#xD800; & end");
}

}  // namespace
