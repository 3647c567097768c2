#include "radio/StreamPlaylist.h"

#include <algorithm>

#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/Scanners.h"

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

bool IsAudioAnswer(std::string_view type) {
    const std::string t = ToLowerAscii(std::string(type.substr(0, type.find(';'))));
    // Playlists are often served with audio types of their own.
    for (const char* playlist : {"mpegurl", "pls"})
        if (t.find(playlist) != std::string::npos) return false;
    return StartsWith(t, "audio/") || StartsWith(t, "video/") || t == "application/ogg";
}

}  // namespace

bool IsStreamPlaylistUrl(std::string_view url) {
    std::string lower = ToLowerAscii(std::string(url.substr(0, url.find('?'))));
    auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (lower.size() > 4 && (endsWith(".m3u") || endsWith(".pls"))) return true;
    return lower.size() > 5 && endsWith(".m3u8");
}

std::string FirstStreamUrl(std::string_view text) {
    const std::string lower = ToLowerAscii(std::string(text));
    if (text.size() >= 10 && lower.find("[playlist]") != std::string::npos &&
        lower.find("file1=") != std::string::npos) {
        std::string value = ValueAfter(text, lower, "file1=");
        if (UsableStationUrl(value)) return value;
    }
    std::string found;
    ForEachLine(text, [&](std::string_view line) {
        if (line.size() > 3 && line[0] != '#' && StartsWith(line, "http") && UsableStationUrl(line)) {
            found = line;
            return false;
        }
        return true;
    });
    if (!found.empty()) return found;
    // Some servers answer with nothing but the address.
    if (text.size() >= 4 && StartsWith(text, "http")) {
        std::string bare(text.substr(0, text.find_first_of("\r\n \t")));
        if (UsableStationUrl(bare)) return bare;
    }
    return {};
}

std::vector<StationStream> PlaylistStreams(std::string_view text) {
    std::vector<StationStream> streams;
    const std::string lower = ToLowerAscii(std::string(text));
    if (lower.size() > 9 && lower.find("[playlist]") != std::string::npos) {
        for (int n = 1; n <= 20; ++n) {
            const std::string number = std::to_string(n);
            // "file1=" must not find "file10=": the key is looked up with its "=".
            std::string url = ValueAfter(text, lower, "file" + number + "=");
            if (!UsableStationUrl(url)) continue;
            std::string title = CleanStationText(ValueAfter(text, lower, "title" + number + "="));
            streams.push_back({std::move(url), title.empty() ? "Stream " + number : std::move(title)});
        }
    }
    if (!streams.empty()) return streams;

    std::string pendingTitle;
    ForEachLine(text, [&](std::string_view line) {
        if (line.size() > 7 && StartsWith(line, "#EXTINF:")) {
            const size_t comma = line.find(',');
            if (comma != std::string_view::npos && comma + 1 < line.size())
                pendingTitle = CleanStationText(line.substr(comma + 1));
        } else if (line.empty() || line[0] == '#' || line.size() < 4) {
            // comments and scraps
        } else if (StartsWith(line, "http")) {
            if (UsableStationUrl(line)) {
                const std::string number = std::to_string(streams.size() + 1);
                streams.push_back({std::string(line), pendingTitle.empty() ? "Stream " + number : pendingTitle});
            }
            pendingTitle.clear();
        }
        return streams.size() < kMaxStreams;
    });
    return streams;
}

std::string FetchPlaylistText(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.maxBytes = kPlaylistBytes;
    request.acceptType = [](std::string_view type) { return !IsAudioAnswer(type); };
    HttpResponse response = HttpFetch(request);
    return response.ok() ? BodyText(response.body) : std::string();
}

std::string ResolveStreamPlaylist(const std::string& url) {
    std::string current = url;
    for (int fetch = 1; fetch <= 3; ++fetch) {
        const std::string body = FetchPlaylistText(current);
        if (body.empty()) return {};
        std::string next = FirstStreamUrl(body);
        if (next.empty()) return {};
        if (!IsStreamPlaylistUrl(next)) return next;
        current = std::move(next);
    }
    return current;  // still a playlist after three fetches: given back unresolved
}

std::vector<StationStream> StreamsFromPlaylist(const std::string& url) {
    const std::string body = FetchPlaylistText(url);
    if (body.empty()) return {};
    std::vector<StationStream> list = PlaylistStreams(body);
    if (list.size() == 1 && IsStreamPlaylistUrl(list[0].url)) {
        const std::string inner = FetchPlaylistText(list[0].url);
        if (!inner.empty())
            for (StationStream& s : PlaylistStreams(inner)) list.push_back(std::move(s));
    }
    std::vector<StationStream> result;
    for (StationStream& s : list) {
        if (IsStreamPlaylistUrl(s.url)) continue;
        if (std::any_of(result.begin(), result.end(), [&](const StationStream& t) { return t.url == s.url; }))
            continue;
        result.push_back(std::move(s));
    }
    return result;
}

}  // namespace tav
