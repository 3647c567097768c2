#include "radio/StreamPlaylist.h"

#include <algorithm>

#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/Scanners.h"
#include "platform/Url.h"

namespace tav {

namespace {

// A playlist answer is a few lines; a large one is not a playlist.
constexpr uint64_t kPlaylistBytes = 1u << 20;
// More streams than any station offers: the menu stays a menu.
constexpr size_t kMaxStreams = 50;

// Splits at line feeds and trims each line as the playlist rules want:
// leading spaces and tabs, trailing spaces, tabs and carriage returns.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!visit(TrimText(text.substr(start, end - start), " \t", " \t\r"))) return;
        start = end + 1;
    }
}

// The value after key= in the lower-cased copy, read from the received text
// up to the line end, trimmed of spaces and tabs.
std::string ValueAfter(std::string_view text, const std::string& lower, const std::string& key) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    const size_t end = text.find_first_of("\r\n", from);
    return std::string(TrimText(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from),
                            " \t", " \t"));
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An entry of a playlist as an address to play: an absolute web address in
// any case, or, with a base, a relative reference read against it.
std::string EntryUrl(std::string_view value, std::string_view base) {
    if (IsHttpUrl(value)) {
        std::string url = WithLowerScheme(value);
        return UsableStationUrl(url) ? url : std::string();
    }
    if (base.empty() || !IsUrlReferenceText(value) || value[0] == '#') return {};
    std::string url = ResolveUrl(base, value);
    return UsableStationUrl(url) ? url : std::string();
}

// The text after a byte-order mark and leading blank lines.
std::string_view BodyStart(std::string_view text) {
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool IsAudioAnswer(std::string_view type) {
    const std::string t = ToLowerAscii(std::string(type.substr(0, type.find(';'))));
    // Playlists are often served with audio types of their own.
    for (const char* playlist : {"mpegurl", "pls"})
        if (t.find(playlist) != std::string::npos) return false;
    return StartsWith(t, "audio/") || StartsWith(t, "video/") || t == "application/ogg";
}

}  // namespace

bool IsHlsPlaylist(std::string_view text) {
    text = BodyStart(text);
    if (!StartsWith(text, "#EXTM3U")) return false;
    // Plain station lists use #EXTM3U and #EXTINF only; every HLS playlist
    // has tags of its own (#EXT-X-TARGETDURATION, #EXT-X-STREAM-INF, ...).
    bool hls = false;
    ForEachLine(text, [&](std::string_view line) {
        hls = StartsWith(line, "#EXT-X-");
        return !hls;
    });
    return hls;
}

bool IsStreamPlaylistUrl(std::string_view url) {
    std::string lower = ToLowerAscii(std::string(url.substr(0, url.find('?'))));
    auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (lower.size() > 4 && (endsWith(".m3u") || endsWith(".pls"))) return true;
    return lower.size() > 5 && endsWith(".m3u8");
}

std::string FirstStreamUrl(std::string_view text, std::string_view base) {
    const std::string lower = ToLowerAscii(std::string(text));
    const bool pls = lower.find("[playlist]") != std::string::npos;
    if (text.size() >= 10 && pls && lower.find("file1=") != std::string::npos) {
        std::string value = EntryUrl(ValueAfter(text, lower, "file1="), base);
        if (!value.empty()) return value;
    }
    // The other lines of a PLS text are keys, never relative addresses.
    const std::string_view lineBase = pls ? std::string_view() : base;
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
        if (line.size() > 3 && line[0] != '#') found = EntryUrl(line, lineBase);
        return found.empty();
    });
    if (!found.empty()) return found;
    // Some servers answer with nothing but the address.
    if (text.size() >= 4 && IsHttpUrl(text)) {
        std::string bare = EntryUrl(text.substr(0, text.find_first_of("\r\n \t")), {});
        if (!bare.empty()) return bare;
    }
    return {};
}

std::vector<StationStream> PlaylistStreams(std::string_view text, std::string_view base) {
    std::vector<StationStream> streams;
    const std::string lower = ToLowerAscii(std::string(text));
    const bool pls = lower.find("[playlist]") != std::string::npos;
    if (lower.size() > 9 && pls) {
        for (int n = 1; n <= 20; ++n) {
            const std::string number = std::to_string(n);
            // "file1=" must not find "file10=": the key is looked up with its "=".
            std::string url = EntryUrl(ValueAfter(text, lower, "file" + number + "="), base);
            if (url.empty()) continue;
            std::string title = CleanStationText(ValueAfter(text, lower, "title" + number + "="));
            streams.push_back({std::move(url), title.empty() ? "Stream " + number : std::move(title)});
        }
    }
    if (!streams.empty()) return streams;

    const std::string_view lineBase = pls ? std::string_view() : base;
    std::string pendingTitle;
    ForEachLine(text, [&](std::string_view line) {
        if (line.size() > 7 && StartsWith(line, "#EXTINF:")) {
            const size_t comma = line.find(',');
            if (comma != std::string_view::npos && comma + 1 < line.size())
                pendingTitle = CleanStationText(line.substr(comma + 1));
        } else if (line.empty() || line[0] == '#' || line.size() < 4) {
            // comments and scraps
        } else if (std::string url = EntryUrl(line, lineBase); !url.empty() || IsHttpUrl(line)) {
            if (!url.empty()) {
                const std::string number = std::to_string(streams.size() + 1);
                streams.push_back({std::move(url), pendingTitle.empty() ? "Stream " + number : pendingTitle});
            }
            pendingTitle.clear();
        }
        return streams.size() < kMaxStreams;
    });
    return streams;
}

std::string FetchPlaylistText(const std::string& url) { return FetchPlaylistDocument(url).text; }

PlaylistDocument FetchPlaylistDocument(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.maxBytes = kPlaylistBytes;
    request.acceptType = [](std::string_view type) { return !IsAudioAnswer(type); };
    HttpResponse response = HttpFetch(request);
    PlaylistDocument doc;
    if (!response.ok()) return doc;
    doc.text = BodyText(response.body);
    const std::string where = response.finalUrl.empty() ? url : response.finalUrl;
    const std::string type = ToLowerAscii(response.contentType);
    const std::string_view start = BodyStart(doc.text);
    const bool playlist = IsStreamPlaylistUrl(where) || type.find("mpegurl") != std::string::npos ||
                          type.find("scpls") != std::string::npos || StartsWith(start, "#EXTM3U") ||
                          ToLowerAscii(std::string(start.substr(0, 10))) == "[playlist]";
    if (playlist) doc.base = where;
    return doc;
}

std::string ResolveStreamPlaylist(const std::string& url) {
    std::string current = url;
    for (int fetch = 1; fetch <= 3; ++fetch) {
        const PlaylistDocument doc = FetchPlaylistDocument(current);
        if (doc.text.empty()) return {};
        // FFmpeg follows an HLS playlist (its variants, its renewed segment
        // list) itself: its first entry would play for a few seconds only.
        if (IsHlsPlaylist(doc.text)) return current;
        std::string next = FirstStreamUrl(doc.text, doc.base);
        if (next.empty()) return {};
        if (!IsStreamPlaylistUrl(next)) return next;
        current = std::move(next);
    }
    return current;  // still a playlist after three fetches: given back unresolved
}

std::vector<StationStream> StreamsFromPlaylist(const std::string& url) {
    const PlaylistDocument doc = FetchPlaylistDocument(url);
    if (doc.text.empty()) return {};
    if (IsHlsPlaylist(doc.text)) return {{url, "Stream 1"}};
    std::vector<StationStream> list = PlaylistStreams(doc.text, doc.base);
    // An HLS playlist is a stream, not a list to leave out below.
    std::string hls;
    if (list.size() == 1 && IsStreamPlaylistUrl(list[0].url)) {
        const PlaylistDocument inner = FetchPlaylistDocument(list[0].url);
        if (IsHlsPlaylist(inner.text))
            hls = list[0].url;
        else if (!inner.text.empty())
            for (StationStream& s : PlaylistStreams(inner.text, inner.base)) list.push_back(std::move(s));
    }
    std::vector<StationStream> result;
    for (StationStream& s : list) {
        if (IsStreamPlaylistUrl(s.url) && s.url != hls) continue;
        if (std::any_of(result.begin(), result.end(), [&](const StationStream& t) { return t.url == s.url; }))
            continue;
        result.push_back(std::move(s));
    }
    return result;
}

}  // namespace tav
