// A podcast feed (RSS or Atom) as a server sends it, read as the Podcasts dialog reads it:
// whatever the bytes, every episode has a title fit for a list line and
// speech and a web address, and its two display forms are readable text.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "podcasts/Feed.h"
#include "platform/Markup.h"
#include "platform/Scanners.h"

using tavfuzz::Require;

namespace {

bool NoControls(const std::string& s, bool lineEnds) {
    for (const unsigned char c : s)
        if ((c < 0x20 && !(lineEnds && (c == '\r' || c == '\n' || c == '\t'))) || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body = tavfuzz::Text(data, size);
    std::string title;
    std::vector<tav::Episode> episodes;
    tav::FetchDiagnostics d;
    const bool ok = tav::ParseFeedText(body, title, episodes, &d);
    Require(ok == !episodes.empty(), "true exactly when episodes were kept");
    Require(d.episodesExtracted == static_cast<int>(episodes.size()), "the count is the list's");
    Require(d.itemTags >= 0 && episodes.size() <= tav::kMaxEpisodes, "counts in range");
    Require(title.size() <= 1000 && tav::IsValidUtf8(title) && NoControls(title, false), "a clean channel title");
    for (const tav::Episode& e : episodes) {
        Require(!e.title.empty() && e.title.size() <= 1000, "a title of a list line's length");
        Require(tav::IsValidUtf8(e.title) && NoControls(e.title, false), "a title fit for speech");
        Require(tav::UsableStationUrl(e.url), "a web address to play");
        Require(tav::IsValidUtf8(e.description) && e.description.size() <= (256u << 10), "bounded notes");
        Require(e.durationSeconds >= 0, "no negative duration");
        const std::string line = tav::EpisodeListLine(e);
        Require(tav::IsValidUtf8(line) && NoControls(line, false), "a list line fit for speech");
        const std::string preview = tav::DescriptionPreview(e.description);
        Require(tav::IsValidUtf8(preview) && NoControls(preview, true), "a preview of plain lines");
    }
    // Read against the address it came from: relative addresses resolved, and
    // still nothing but web addresses.
    std::vector<tav::Episode> resolved;
    std::string resolvedTitle;
    (void)tav::ParseFeedText(body, resolvedTitle, resolved, nullptr, "https://h.example/shows/feed.xml?p=1");
    Require(resolved.size() <= tav::kMaxEpisodes, "a bounded list");
    for (const tav::Episode& e : resolved) Require(tav::UsableStationUrl(e.url), "a resolved web address");
    // The pieces on their own.
    if (tav::IsValidUtf8(body)) {
        Require(tav::IsValidUtf8(tav::DecodeHtmlEntities(body)), "decoding keeps text valid");
        Require(tav::IsValidUtf8(tav::PrepareXmlText(body)), "repairing keeps text valid");
    }
    (void)tav::ParseDurationText(body.substr(0, 64));
    return 0;
}
