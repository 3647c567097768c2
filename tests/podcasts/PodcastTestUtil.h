#pragma once
// Feeds written for the podcast tests: small ones built here, and the files
// of tests/podcasts/feeds/.
#include <string>
#include <vector>

#include "Fixtures.h"

namespace podtest {

// <item> with a title and an enclosure (the text goes in as written).
inline std::string Item(const std::string& title, const std::string& url, const std::string& extra = "") {
    return "<item><title>" + title + "</title>" + extra + "<enclosure url=\"" + url +
           "\" type=\"audio/mpeg\"/></item>";
}

inline std::string Feed(const std::string& title, const std::vector<std::string>& items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + title +
                       "</title>";
    for (const std::string& item : items) text += item;
    return text + "</channel></rss>\n";
}

inline std::string FeedFile(const std::string& name) { return std::string(TAVROLUNE_PODCAST_FEEDS) + "/" + name; }
inline std::string ReadFeedFile(const std::string& name) { return tavtest::ReadFile(FeedFile(name)); }

}  // namespace podtest
