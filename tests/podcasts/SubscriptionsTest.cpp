// Subscriptions in a real database file, with every spoken text; OPML read
// from the shapes other programs write, written in the shape they read, and
// carried there and back.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>

#include "PodcastTestUtil.h"
#include "WebServer.h"
#include "app/AppTestUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "podcasts/Search.h"
#include "podcasts/Subscriptions.h"

namespace {

using tav::OpmlOutline;
using tav::PodcastSubscription;

// Names in the list's current order, so each test compares the whole order at once.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const PodcastSubscription& s : tav::SubscriptionList()) names.push_back(s.name);
    return names;
}

// Each test gets its own database file in a temp dir, with XDG_STATE_HOME pointed under it.
class Subscriptions : public testing::Test {
protected:
    void SetUp() override {
        tav::StartLog();
        ASSERT_TRUE(tav::OpenDatabaseAt(dir_.file("Tavrolune.db")));
        tav::ReloadSubscriptions();
    }
    void TearDown() override {
        tav::CloseDatabase();
        tav::StopLog();
        // SubscriptionList() returns a list that is modified in place and outlives the test, so it
        // is cleared here. Otherwise the next test would start with this test's entries.
        tav::SubscriptionList().clear();
    }
    // Closing and reopening shows that the list came from the file, not from memory.
    void reopen() {
        tav::CloseDatabase();
        ASSERT_TRUE(tav::OpenDatabaseAt(dir_.file("Tavrolune.db")));
        tav::ReloadSubscriptions();
    }

    tavtest::TempDir dir_;
    tavtest::ScopedEnv state_{"XDG_STATE_HOME", dir_.file("state")};
};

TEST_F(Subscriptions, SubscribeUnsubscribeAndTheirTexts) {
    auto r = tav::Subscribe("Beta Show", "http://h/beta.xml");
    EXPECT_TRUE(r.added);
    EXPECT_EQ(r.spoken, "Subscribed");
    // The same feed with another name is refused. The spoken text does not tell a duplicate apart
    // from a failure.
    r = tav::Subscribe("Beta again", "http://h/beta.xml");
    EXPECT_FALSE(r.added);
    EXPECT_EQ(r.spoken, "Already subscribed or failed");

    tav::FeedCheck named;
    named.ok = true;
    named.title = "Alpha Show";
    EXPECT_EQ(tav::AddCheckedFeed("http://h/alpha.xml", named).spoken, "Podcast added");
    tav::FeedCheck untitled;
    untitled.ok = true;
    // A check with no title is stored under the name "Unknown Podcast".
    EXPECT_EQ(tav::AddCheckedFeed("http://h/untitled.xml", untitled).spoken, "Podcast added");
    EXPECT_EQ(tav::AddCheckedFeed("http://h/alpha.xml", named).spoken, "Already subscribed or failed");
    // Added as Beta, Alpha, Unknown but listed sorted by name while no order has been set by hand.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha Show", "Beta Show", "Unknown Podcast"}));
    for (const PodcastSubscription& s : tav::SubscriptionList()) EXPECT_EQ(s.imageUrl, "");

    EXPECT_EQ(tav::UnsubscribeQuestion("Beta Show"), "Unsubscribe from \"Beta Show\"?");
    // Unsubscribe takes a list index. 3 is past the end of three entries and -1 is before the
    // start; index 1 is "Beta Show".
    EXPECT_FALSE(tav::Unsubscribe(3));
    EXPECT_FALSE(tav::Unsubscribe(-1));
    EXPECT_TRUE(tav::Unsubscribe(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha Show", "Unknown Podcast"}));
    reopen();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha Show", "Unknown Podcast"}));
}

TEST_F(Subscriptions, MovesAreSpokenAndKept) {
    // Added as Charlie, alpha, Bravo; the list below shows they sort ignoring case.
    for (const char* n : {"Charlie", "alpha", "Bravo"}) tav::Subscribe(n, std::string("http://h/") + n);
    ASSERT_EQ(Names(), (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));
    // Nothing at either end, nothing for a bad index, nothing said.
    EXPECT_FALSE(tav::MoveSubscription(0, -1));
    EXPECT_FALSE(tav::MoveSubscription(2, +1));
    EXPECT_FALSE(tav::MoveSubscription(5, -1));
    // Bravo goes from index 1 to 0, leaving Bravo, alpha, Charlie.
    auto move = tav::MoveSubscription(1, -1);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->index, 0);
    EXPECT_EQ(move->spoken, "Bravo moved to top");
    // alpha goes from 1 to 2, below Charlie, leaving Bravo, Charlie, alpha.
    move = tav::MoveSubscription(1, +1);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->spoken, "alpha moved below Charlie");
    reopen();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bravo", "Charlie", "alpha"}));
    // After a hand-made order a new one goes to the end.
    tav::Subscribe("Aardvark", "http://h/aardvark");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bravo", "Charlie", "alpha", "Aardvark"}));
}

TEST_F(Subscriptions, MarkRefreshedTouchesTheRow) {
    tav::Subscribe("Show", "http://h/show");
    const int id = tav::SubscriptionList().at(0).id;
    sqlite3* other = nullptr;
    // A second SQLite connection writes last_updated straight into the row, so the reload below
    // must read it from the file.
    ASSERT_EQ(sqlite3_open(dir_.file("Tavrolune.db").c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, ("UPDATE podcast_subscriptions SET last_updated = 5 WHERE id = " + std::to_string(id)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    tav::ReloadSubscriptions();
    ASSERT_EQ(tav::SubscriptionList().at(0).lastUpdated, 5);
    // The check below passes only if MarkRefreshed replaced the hand-written 5 with a much larger
    // value.
    tav::MarkRefreshed(id);
    tav::ReloadSubscriptions();
    EXPECT_GT(tav::SubscriptionList().at(0).lastUpdated, 1700000000);
}

TEST(Opml, ReadTable) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<OpmlOutline> outlines;
    };
    // Several rules are covered here. text is preferred over title, and the xmlUrl attribute name
    // is matched in any case. Nested outlines are flattened depth-first and categories without a
    // feed are skipped. Named entities such as &eacute; are decoded and a bare & is kept. A BOM is
    // skipped, inner whitespace is collapsed and the feed is trimmed. A broken document keeps what
    // was read so far, and only the scheme is lowercased.
    const std::vector<Case> cases = {
        {"the usual shape",
         "<?xml version=\"1.0\"?><opml version=\"2.0\"><body><outline type=\"rss\" text=\"One\" "
         "xmlUrl=\"http://h/1.xml\"/><outline text=\"Two\" title=\"Other\" xmlUrl=\"https://h/2.xml\"/></body></opml>",
         {{"One", "http://h/1.xml"}, {"Two", "https://h/2.xml"}}},
        {"lower-case xmlurl, title only",
         "<opml><body><outline xmlurl=\"http://h/1\" title=\"Titled\"/><outline XMLURL='http://h/2'/></body></opml>",
         {{"Titled", "http://h/1"}, {"", "http://h/2"}}},
        {"nested categories",
         "<opml><body><outline text=\"News\"><outline text=\"Daily\" xmlUrl=\"http://h/d\"/>"
         "<outline text=\"Deep\"><outline text=\"Deeper\" xmlUrl=\"http://h/e\"/></outline></outline>"
         "<outline text=\"Top\" xmlUrl=\"http://h/t\"/></body></opml>",
         {{"Daily", "http://h/d"}, {"Deeper", "http://h/e"}, {"Top", "http://h/t"}}},
        {"entities decoded, bare ampersands kept",
         "<opml><body><outline text=\"Tea &amp; Talk &eacute;\" xmlUrl=\"http://h/f?a=1&amp;b=2\"/>"
         "<outline text=\"Q & A\" xmlUrl=\"http://h/g?a=1&b=2\"/></body></opml>",
         {{"Tea & Talk \u00e9", "http://h/f?a=1&b=2"}, {"Q & A", "http://h/g?a=1&b=2"}}},
        {"byte-order mark and blanks",
         "\xEF\xBB\xBF<opml><body><outline text=\"  Spaced\n name \" xmlUrl=\"  http://h/s  \"/></body></opml>",
         {{"Spaced name", "http://h/s"}}},
        {"addresses that are no feed",
         "<opml><body><outline text=\"Disk\" xmlUrl=\"file:///etc/passwd\"/><outline text=\"Js\" "
         "xmlUrl=\"javascript:x\"/><outline text=\"Empty\" xmlUrl=\"\"/><outline text=\"Ok\" xmlUrl=\"http://h/ok\"/>"
         "</body></opml>",
         {{"Ok", "http://h/ok"}}},
        {"broken document", "<opml><body><outline text=\"A\" xmlUrl=\"http://h/a\"><outline text=\"B\" "
                            "xmlUrl=\"http://h/b\">",
         {{"A", "http://h/a"}, {"B", "http://h/b"}}},
        {"schemes in capitals, as some exports write them",
         "<opml><body><outline type=\"rss\" text=\"Loud\" xmlUrl=\"HTTP://Feeds.Example/Loud.xml\"/>"
         "<outline text=\"Secure\" xmlUrl=\"Https://h/s\"/></body></opml>",
         {{"Loud", "http://Feeds.Example/Loud.xml"}, {"Secure", "https://h/s"}}},
        {"no outline", "<opml><body></body></opml>", {}},
        {"not XML", "just some text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<OpmlOutline> got = tav::ReadOpmlText(c.text);
        // Asserting the size first keeps the loop from indexing past either vector.
        ASSERT_EQ(got.size(), c.outlines.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.outlines[i].name);
            EXPECT_EQ(got[i].feedUrl, c.outlines[i].feedUrl);
        }
    }
}

TEST(Opml, FilesThatAreNotRead) {
    const tavtest::TempDir dir;
    // A missing file, an empty file and a directory all yield no outlines rather than an error.
    EXPECT_TRUE(tav::ReadOpmlOutlines(dir.file("missing.opml")).empty());
    tavtest::WriteFile(dir.file("empty.opml"), "");
    EXPECT_TRUE(tav::ReadOpmlOutlines(dir.file("empty.opml")).empty());
    EXPECT_TRUE(tav::ReadOpmlOutlines(dir.path()).empty());  // a folder
    // Over 10 MB: not read at all, though it starts with a good outline.
    const std::string good = "<opml><body><outline text=\"A\" xmlUrl=\"http://h/a\"/>";
    // 10u << 20 is 10485760 bytes. This file is one byte over that and is rejected whole, while
    // the next file is exactly 10485760 bytes and is read.
    tavtest::WriteFile(dir.file("big.opml"), good + std::string((10u << 20) + 1 - good.size(), ' '));
    EXPECT_TRUE(tav::ReadOpmlOutlines(dir.file("big.opml")).empty());
    tavtest::WriteFile(dir.file("limit.opml"), good + std::string((10u << 20) - good.size(), ' '));
    EXPECT_EQ(tav::ReadOpmlOutlines(dir.file("limit.opml")).size(), 1u);
}

TEST_F(Subscriptions, ExportIsTheShapeOtherProgramsRead) {
    // The name uses every XML special character, and the address holds & and single quotes.
    tav::Subscribe("Tom's \"Show\" <1> & more", "http://h/feed?a=1&b='2'");
    tav::Subscribe("Plain", "https://h/plain.xml");
    // The expected export has a BOM and sorted order, so Plain comes first. In text all five
    // special characters are escaped; in the double-quoted xmlUrl only & is, and the single quotes
    // stay as they are.
    EXPECT_EQ(tav::OpmlDocument(tav::SubscriptionList()),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<opml version=\"2.0\">\n"
              "  <head>\n"
              "    <title>Tavrolune Podcast Subscriptions</title>\n"
              "  </head>\n"
              "  <body>\n"
              "    <outline type=\"rss\" text=\"Plain\" xmlUrl=\"https://h/plain.xml\"/>\n"
              "    <outline type=\"rss\" text=\"Tom&apos;s &quot;Show&quot; &lt;1&gt; &amp; more\" "
              "xmlUrl=\"http://h/feed?a=1&amp;b='2'\"/>\n"
              "  </body>\n"
              "</opml>\n");
    // Another program's reader (Python's ElementTree, strict XML) finds every
    // outline with type, text and xmlUrl.
    const std::string path = dir_.file("podcasts.opml");
    ASSERT_TRUE(tav::ExportOpml(path, tav::SubscriptionList()));
    std::string out;
    // Python's ElementTree parses the written file and prints type|text|xmlUrl for each outline.
    // Run must return exit status 0, so any parse error or failed assert fails the test.
    ASSERT_EQ(tavtest::Run({tavtest::Python(), "-c",
                            "import sys, xml.etree.ElementTree as ET\n"
                            "root = ET.parse(sys.argv[1]).getroot()\n"
                            "assert root.tag == 'opml' and root.get('version') == '2.0'\n"
                            "for o in root.find('body').iter('outline'):\n"
                            "    print(o.get('type'), o.get('text'), o.get('xmlUrl'), sep='|')\n",
                            path},
                           &out),
              0);
    // The reader gets back the unescaped name and address exactly as subscribed.
    EXPECT_EQ(out, "rss|Plain|https://h/plain.xml\nrss|Tom's \"Show\" <1> & more|http://h/feed?a=1&b='2'\n");
}

TEST_F(Subscriptions, ExportThenImportKeepsEverySubscriptionAndItsOrder) {
    int feed = 0;
    for (const char* n : {"Zulu", "Echo & Co", "Caf\u00e9 Talk", "Alpha"})
        tav::Subscribe(n, "http://h/feed?id=" + std::to_string(++feed) + "&x=y");
    tav::MoveSubscription(3, -1);  // a hand-made order: Alpha, Caf\u00e9 Talk, Zulu, Echo & Co
    const std::vector<PodcastSubscription> before = tav::SubscriptionList();
    const std::string path = dir_.file("round.opml");
    ASSERT_TRUE(tav::ExportOpml(path, before));

    // Into an empty database.
    tav::CloseDatabase();
    // A fresh database, so the first import goes into an empty list.
    ASSERT_TRUE(tav::OpenDatabaseAt(dir_.file("Other.db")));
    tav::ReloadSubscriptions();
    std::vector<OpmlOutline> outlines = tav::ReadOpmlOutlines(path);
    ASSERT_EQ(outlines.size(), before.size());
    tav::NameOutlines(outlines);  // all named: nothing is fetched
    const tav::ImportOutcome first = tav::AddOutlines(outlines);
    EXPECT_EQ(first.spoken, "Imported 4 feeds");
    ASSERT_EQ(tav::SubscriptionList().size(), before.size());
    // The import keeps the file's order and each name and address, including the hand-made move.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(tav::SubscriptionList()[i].feedUrl, outlines[i].feedUrl);
        EXPECT_EQ(outlines[i].name, before[i].name);
        EXPECT_EQ(outlines[i].feedUrl, before[i].feedUrl);
    }
    // The same file again: every feed skipped.
    const tav::ImportOutcome second = tav::AddOutlines(tav::ReadOpmlOutlines(path));
    EXPECT_EQ(second.imported, 0);
    EXPECT_EQ(second.spoken, "Imported 0 feeds, 4 skipped");
}

TEST_F(Subscriptions, CharactersXmlForbidsNeverReachAnExportedFile) {
    const std::string kFFFF = "\xEF\xBF\xBF", kFFFE = "\xEF\xBF\xBE";
    // Where names come from: a feed's title, another program's OPML, a
    // search answer. None keeps a non-character.
    std::string title;
    std::vector<tav::Episode> episodes;
    // Both the character references and the raw kFFFF bytes are dropped from the feed title,
    // leaving "Feed Title".
    ASSERT_TRUE(tav::ParseFeedText(podtest::Feed("&#xFFFF;Feed&#xFFFE; Title" + kFFFF,
                                                 {podtest::Item("E&#xFFFF;", "http://h/e.mp3")}),
                                   title, episodes, nullptr));
    EXPECT_EQ(title, "Feed Title");
    // OPML names lose non-characters whether written as references or as raw bytes; "Other&#xFFFF;
    // " plus kFFFE plus "Program" becomes "Other Program".
    const std::vector<OpmlOutline> read = tav::ReadOpmlText(
        "<opml><body><outline text=\"Other&#xFFFF; " + kFFFE + "Program\" xmlUrl=\"http://h/other\"/>"
        "<outline text=\"Raw" + kFFFF + "\" xmlUrl=\"http://h/raw\"/></body></opml>");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "Other Program");
    EXPECT_EQ(read[1].name, "Raw");
    std::vector<tav::PodcastSearchResult> found;
    tav::ReadPodcastResults(R"({"results":[{"collectionName":"Searched\uffff\ufffe Show","feedUrl":"http://h/s"}]})",
                            found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Searched Show");

    // A name an older version kept as it was: the export leaves it out.
    tav::Subscribe("Kept" + kFFFF + " Before" + kFFFE, "http://h/kept?x=" + kFFFF);
    tav::Subscribe("Plain", "http://h/plain");
    const std::string path = dir_.file("podcasts.opml");
    ASSERT_TRUE(tav::ExportOpml(path, tav::SubscriptionList()));
    const std::string written = tavtest::ReadFile(path);
    EXPECT_EQ(written.find(kFFFF), std::string::npos);
    EXPECT_EQ(written.find(kFFFE), std::string::npos);
    // Other programs read every outline of it (a strict XML reader), and so do we.
    std::string out;
    ASSERT_EQ(tavtest::Run({tavtest::Python(), "-c",
                            "import sys, xml.etree.ElementTree as ET\n"
                            "for o in ET.parse(sys.argv[1]).getroot().iter('outline'):\n"
                            "    print(o.get('text'), o.get('xmlUrl'), sep='|')\n",
                            path},
                           &out),
              0);
    // The non-characters are gone from both the name and the address; the address ends at "x=".
    EXPECT_EQ(out, "Kept Before|http://h/kept?x=\nPlain|http://h/plain\n");
    // This program's own reader also reads the export back.
    const std::vector<OpmlOutline> back = tav::ReadOpmlOutlines(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "Kept Before");
}

TEST_F(Subscriptions, AnImportRunsOnAWorkerInOneTransaction) {
    // 10,000 feeds, the last one already subscribed.
    ASSERT_TRUE(tav::Subscribe("Already Here", "http://h/feed9999").added);
    // Builds 10,000 outlines, feed0 to feed9999; the last one matches the subscription above.
    std::string opml = "<?xml version=\"1.0\"?><opml version=\"2.0\"><body>";
    for (int i = 0; i < 10000; ++i)
        opml += "<outline type=\"rss\" text=\"Feed " + std::to_string(i) + "\" xmlUrl=\"http://h/feed" +
                std::to_string(i) + "\"/>";
    opml += "</body></opml>";
    const std::string path = dir_.file("big.opml");
    tavtest::WriteFile(path, opml);

    // Ended before its commit: nothing is kept, whatever had been written.
    tav::CancelToken cancel;
    // The token is already cancelled before the import starts, so it ends as cancelled.
    cancel.cancel();
    tav::ImportOutcome ended = tav::ImportOpmlFile(path, &cancel);
    EXPECT_TRUE(ended.cancelled);
    EXPECT_EQ(ended.spoken, "Import cancelled");
    int asked = 0;
    // The callback returns true for its first two calls and false from the third. The batch is
    // expected to end cancelled with nothing stored.
    const tav::BulkAddResult half = tav::AddPodcastSubscriptions(
        {{"One", "http://h/one"}, {"Two", "http://h/two"}, {"Three", "http://h/three"}},
        [&] { return ++asked <= 2; });
    EXPECT_TRUE(half.cancelled);
    EXPECT_FALSE(half.stored);
    tav::ReloadSubscriptions();
    // Only the earlier subscription remains, so nothing from either cancelled attempt was
    // committed.
    EXPECT_EQ(Names(), std::vector<std::string>{"Already Here"});

    // On a thread of its own while this one (the window's) goes on using its
    // own connection to the same file.
    tav::ImportOutcome outcome;
    // A null token means this import cannot be cancelled. Meanwhile the main thread keeps listing
    // subscriptions against the same file.
    std::thread worker([&] { outcome = tav::ImportOpmlFile(path, nullptr); });
    for (int i = 0; i < 20; ++i) tav::ListPodcastSubscriptions();
    worker.join();
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.imported, 9999);
    // feed9999 is already subscribed, so it is the one skipped.
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.spoken, "Imported 9999 feeds, 1 skipped");
    tav::ReloadSubscriptions();
    ASSERT_EQ(tav::SubscriptionList().size(), 10000u);

    // A file without feeds says so.
    tavtest::WriteFile(dir_.file("none.opml"), "<opml><body><outline text=\"Category\"/></body></opml>");
    const tav::ImportOutcome none = tav::ImportOpmlFile(dir_.file("none.opml"), nullptr);
    EXPECT_TRUE(none.noFeeds);
    EXPECT_EQ(none.spoken, "No feeds found in file");
}

TEST_F(Subscriptions, AnImportIntoAnEmptyListKeepsTheFilesOrder) {
    const std::vector<OpmlOutline> outlines = {{"Zulu", "http://h/z"}, {"Alpha", "http://h/a"}, {"Mike", "http://h/m"},
                                               {"Alpha again", "http://h/a"}};
    const tav::ImportOutcome r = tav::StoreOutlines(outlines);
    EXPECT_EQ(r.spoken, "Imported 3 feeds, 1 skipped");
    tav::ReloadSubscriptions();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zulu", "Alpha", "Mike"}));
    // Into a list that has some: they join it as single subscriptions do.
    tav::StoreOutlines({{"Bravo", "http://h/b"}});
    tav::ReloadSubscriptions();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Zulu", "Alpha", "Mike", "Bravo"}));
}

TEST_F(Subscriptions, AFailedExportWritesNothing) {
    tav::Subscribe("Show", "http://h/show");
    // A missing parent folder makes the export fail, and the folder is not created.
    EXPECT_FALSE(tav::ExportOpml(dir_.file("no-such-folder/x.opml"), tav::SubscriptionList()));
    EXPECT_FALSE(tav::PathExists(dir_.file("no-such-folder")));
    // A folder where the file should go stays a folder.
    ASSERT_EQ(::mkdir(dir_.file("taken.opml").c_str(), 0700), 0);
    EXPECT_FALSE(tav::ExportOpml(dir_.file("taken.opml"), tav::SubscriptionList()));
}

TEST_F(Subscriptions, NamelessOutlinesAndFeedsAreNamedByTheirFeed) {
    tavtest::TempDir files;
    tavtest::WebServer server(files.path());
    ASSERT_TRUE(server.ready());
    // One feed has a title and one has an empty title. /404 and never.xml are not written, so
    // there is no file to serve for them.
    tavtest::WriteFile(files.file("named.xml"), podtest::Feed("Fetched Name", {podtest::Item("E", "http://h/e.mp3")}));
    tavtest::WriteFile(files.file("empty.xml"), podtest::Feed("", {}));
    std::vector<OpmlOutline> outlines = {{"", server.url("/file/named.xml")},
                                         {"", server.url("/file/empty.xml")},
                                         {"", server.url("/404")},
                                         {"Kept", server.url("/file/never.xml")}};
    // NameOutlines fetches a feed only when its outline has no name. An empty title or a failed
    // fetch gives "Unknown Podcast", and the named outline is never requested.
    tav::NameOutlines(outlines);
    EXPECT_EQ(outlines[0].name, "Fetched Name");
    EXPECT_EQ(outlines[1].name, "Unknown Podcast");
    EXPECT_EQ(outlines[2].name, "Unknown Podcast");
    EXPECT_EQ(outlines[3].name, "Kept");
    for (const std::string& r : server.requests()) EXPECT_EQ(r.find("never.xml"), std::string::npos) << r;

    // An export that writes "HTTP://": the feed is fetched for its name and
    // kept with its scheme in lower case, so every later load takes it.
    const std::string upper = "HTTP" + server.base().substr(4);
    std::vector<OpmlOutline> loud = tav::ReadOpmlText("<opml><body><outline type=\"rss\" xmlUrl=\"" + upper +
                                                      "/file/named.xml\"/></body></opml>");
    ASSERT_EQ(loud.size(), 1u);
    tav::NameOutlines(loud);
    EXPECT_EQ(loud[0].name, "Fetched Name");
    EXPECT_EQ(tav::AddOutlines(loud).imported, 1);
    // The stored address has a lower-case scheme and equals the address the server gives.
    EXPECT_EQ(tav::SubscriptionList().at(0).feedUrl, server.url("/file/named.xml"));
    // The same typed in the Add URL dialog, or a search result written so: one subscription.
    EXPECT_FALSE(tav::AddCheckedFeed(upper + "/file/named.xml", tav::CheckFeed(upper + "/file/named.xml", "", "")).added);
    EXPECT_FALSE(tav::Subscribe("Again", upper + "/file/named.xml").added);

    // Subscribing by address: one fetch for the title.
    const tav::FeedCheck check = tav::CheckFeed(server.url("/file/named.xml"), "", "");
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.title, "Fetched Name");
    const tav::FeedCheck failed = tav::CheckFeed(server.url("/404"), "", "");
    EXPECT_FALSE(failed.ok);
    // A failed check carries the HTTP status in its diagnostics.
    EXPECT_EQ(failed.diagnostics.httpStatus, 404u);
}

}  // namespace
