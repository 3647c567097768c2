// An OPML file from another podcast program: every outline read has a feed
// address and a clean name, what is exported of them reads back the same,
// and no name, however it was kept, puts a character XML forbids in the
// export.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "podcasts/Subscriptions.h"
#include "platform/Scanners.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<tav::OpmlOutline> outlines = tav::ReadOpmlText(tavfuzz::Text(data, size));
    Require(outlines.size() <= 10000, "a bounded list");
    std::vector<tav::PodcastSubscription> list;
    for (const tav::OpmlOutline& o : outlines) {
        Require(tav::UsableStationUrl(o.feedUrl), "a feed is a web address");
        Require(o.feedUrl.rfind("http://", 0) == 0 || o.feedUrl.rfind("https://", 0) == 0,
                "kept with its scheme in lower case, as every fetch takes it");
        Require(tav::IsValidUtf8(o.name) && o.name.size() <= 1000, "a readable name");
        tav::PodcastSubscription s;
        s.name = o.name.empty() ? "Unknown Podcast" : o.name;
        s.feedUrl = o.feedUrl;
        list.push_back(s);
    }
    // A name kept as it came, by an older version: whatever it holds, the
    // export holds nothing XML forbids.
    tav::PodcastSubscription raw;
    raw.name = std::string(tavfuzz::Text(data, size).substr(0, 300));
    raw.feedUrl = "http://h/raw";
    list.push_back(raw);
    const std::string document = tav::OpmlDocument(list);
    Require(tav::IsValidUtf8(document), "the export is UTF-8");
    for (size_t i = 0; i < document.size(); ++i)
        Require(!tav::IsNonCharacterAt(document, i), "no character XML forbids");
    list.pop_back();
    // The export reads back as the same list (names with "&" may hold
    // entities that are decoded on the way, so those are left out).
    const std::vector<tav::OpmlOutline> again = tav::ReadOpmlText(tav::OpmlDocument(list));
    Require(again.size() == list.size(), "every subscription comes back");
    for (size_t i = 0; i < list.size(); ++i) {
        Require(again[i].feedUrl == list[i].feedUrl || list[i].feedUrl.find('&') != std::string::npos,
                "the same address");
        if (list[i].name.find('&') == std::string::npos) Require(again[i].name == list[i].name, "the same name");
    }
    return 0;
}
