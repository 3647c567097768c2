/*
 * Searches three station directories over HTTP, turns their JSON or XML answers into StationResult
 * lists, and turns a chosen result into playable stream addresses. Each Search function builds a
 * request on the host from TheDirectoryHosts, fetches it with DirectoryGet and passes the body to
 * its Read function, which drops entries without a name or a usable address or id and adds at most
 * kMaxResults per call. A result's kind decides how it is resolved later: direct addresses are
 * used as they are, TuneIn links are fetched as playlists, and iHeart ids are looked up for their
 * stream table. ResolveStationUrl and ListStationStreams then resolve any remaining playlist
 * address once more and lower-case the scheme.
 */
#include "radio/StationSearch.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Url.h"
#include "platform/Xml.h"
#include "platform/Scanners.h"

namespace tav {

namespace {

// Radio Browser is asked for 100; no directory answer fills more lines than that.
constexpr size_t kMaxResults = 100;
constexpr size_t kMaxCountries = 1000;
const std::vector<std::string> kJsonAccept = {"Accept: application/json"};

std::string HostFrom(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::string host = value && *value ? value : fallback;
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string Trimmed(const std::string& s) { return std::string(TrimText(s)); }

// added counts only this call's additions, so the cap holds per read: results already holding 30
// Radio Browser stations can still take 100 from TuneIn.
void Keep(std::vector<StationResult>& results, StationResult&& r, size_t& added) {
    if (added >= kMaxResults) return;
    results.push_back(std::move(r));
    ++added;
}

// strtoll stops at the first non-digit, so "128 kbps" gives 128 and text with no leading number
// gives 0; the clamp turns an out-of-range value into the int32 limit instead of letting it wrap.
int32_t LeadingInt(const std::string& text) {
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// HttpGet that also tells why nothing came (failure may be nullptr).
std::string DirectoryGet(const std::string& url, const std::vector<std::string>& headers, HttpFailure* failure) {
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    // 4 << 20 caps a directory answer at 4 MiB.
    request.maxBytes = 4u << 20;
    const HttpResponse response = HttpFetch(request);
    // failure is written on every call, success included, so a second request overwrites what the
    // first reported.
    if (failure) *failure = FailureOf(response);
    // A failed answer becomes an empty body, which each Read function turns into zero results.
    return response.ok() ? BodyText(response.body) : std::string();
}

// The station lookup uses plain HttpGet, so it reports no failure reason.
std::string IHeartStationBody(const std::string& stationId) {
    return HttpGet(TheDirectoryHosts().iHeart + "/api/v2/content/liveStations/" + UrlEncode(stationId), kJsonAccept);
}

// The "hits" list of a live-stations answer, or nullptr.
const Json* HitsArray(const Json& root) {
    const Json* hits = FindJsonMember(root, "hits");
    return hits && hits->is_array() ? hits : nullptr;
}

// The stream table of a station answer: the "streams" member, else the whole answer.
const Json& StreamsOf(const Json& root) {
    const Json* streams = FindJsonMember(root, "streams");
    return streams && streams->is_object() ? *streams : root;
}

}  // namespace

// The environment is read only on the first call; later changes to the variables have no effect.
DirectoryHosts& TheDirectoryHosts() {
    static DirectoryHosts hosts{
        HostFrom("TAVROLUNE_RADIOBROWSER_URL", "https://de1.api.radio-browser.info"),
        HostFrom("TAVROLUNE_TUNEIN_URL", "http://opml.radiotime.com"),
        HostFrom("TAVROLUNE_IHEART_URL", "https://api.iheart.com"),
    };
    return hosts;
}

std::vector<std::string> FetchCountryNames() {
    return ReadCountryNames(
        HttpGet(TheDirectoryHosts().radioBrowser + "/json/countries?hidebroken=true&order=stationcount&reverse=true"));
}

std::vector<std::string> ReadCountryNames(std::string_view body) {
    std::vector<std::string> names;
    ForEachJsonObject(ParseJsonTolerant(body), [&](const Json& object) {
        std::string name = CleanStationText(JsonStringField(object, "name"), 100);
        // Nameless entries are skipped and the list stops growing at kMaxCountries.
        if (!name.empty() && names.size() < kMaxCountries) names.push_back(std::move(name));
    });
    return names;
}

bool SearchRadioBrowser(const std::string& query, const std::string& country, std::vector<StationResult>& results,
                        HttpFailure* failure) {
    // limit=100 asks for exactly as many as Keep accepts.
    std::string url = TheDirectoryHosts().radioBrowser + "/json/stations/search?limit=100&hidebroken=true";
    if (!query.empty()) url += "&name=" + UrlEncode(query);
    if (!country.empty()) {
        url += "&country=" + UrlEncode(country);
        // A country browse without a query is ordered by click count so popular stations come
        // first; with a query the directory's own order is kept.
        if (query.empty()) url += "&order=clickcount&reverse=true";
    }
    // True only when this call added a station; results already in the vector do not count.
    return ReadRadioBrowserStations(DirectoryGet(url, {}, failure), results) > 0;
}

size_t ReadRadioBrowserStations(std::string_view body, std::vector<StationResult>& results) {
    size_t added = 0;
    ForEachJsonObject(ParseJsonTolerant(body), [&](const Json& object) {
        StationResult r;
        r.name = CleanStationText(JsonStringField(object, "name"));
        // The resolved address is preferred; the raw one is the fallback.
        r.url = Trimmed(JsonStringField(object, "url_resolved"));
        if (r.url.empty()) r.url = Trimmed(JsonStringField(object, "url"));
        r.location = CleanStationText(JsonStringField(object, "country"), 100);
        r.codec = CleanStationText(JsonStringField(object, "codec"), 20);
        r.bitrate = JsonIntField(object, "bitrate");
        r.kind = kStationDirect;
        if (!r.name.empty() && UsableStationUrl(r.url)) Keep(results, std::move(r), added);
    });
    return added;
}

bool SearchTuneIn(const std::string& query, std::vector<StationResult>& results, HttpFailure* failure) {
    return ReadTuneInOutlines(
               DirectoryGet(TheDirectoryHosts().tuneIn + "/Search.ashx?query=" + UrlEncode(query), {}, failure),
               results) > 0;
}

size_t ReadTuneInOutlines(std::string_view body, std::vector<StationResult>& results) {
    XmlDoc doc = ParseXmlSafely(body);
    // Unparsable XML returns 0 without touching results.
    if (!doc) return 0;
    size_t added = 0;
    ForEachXmlElement(xmlDocGetRootElement(doc.get()), [&](const xmlNode* element) {
        // Only audio outlines are stations; outlines of any other type are skipped.
        if (XmlName(element) != "outline" || XmlAttribute(element, "type") != "audio") return;
        StationResult r;
        r.name = CleanStationText(XmlAttribute(element, "text"));
        r.url = Trimmed(XmlAttribute(element, "URL"));
        r.location = CleanStationText(XmlAttribute(element, "subtext"), 100);
        // Without the attribute bitrate stays 0, which StationLine leaves out.
        if (HasXmlAttribute(element, "bitrate")) r.bitrate = LeadingInt(XmlAttribute(element, "bitrate"));
        r.kind = kStationTuneIn;
        if (!r.name.empty() && UsableStationUrl(r.url)) Keep(results, std::move(r), added);
    });
    return added;
}

bool SearchIHeart(const std::string& query, std::vector<StationResult>& results, HttpFailure* failure) {
    const std::string& host = TheDirectoryHosts().iHeart;
    // The live-stations search is limited to US stations and 20 hits.
    std::string body = DirectoryGet(host + "/api/v2/content/liveStations?countryCode=US&limit=20&q=" + UrlEncode(query),
                                    kJsonAccept, failure);
    // What the second request says is what counts: its answer is the one read.
    if (!HitsArray(ParseJsonTolerant(body)))
        body = DirectoryGet(host + "/api/v3/search/all?keywords=" + UrlEncode(query) + "&startIndex=0&maxRows=20",
                            kJsonAccept, failure);
    return ReadIHeartStations(body, results) > 0;
}

size_t ReadIHeartStations(std::string_view body, std::vector<StationResult>& results) {
    const Json root = ParseJsonTolerant(body);
    const Json* list = HitsArray(root);
    if (!list) {
        // The keyword search: a "results" list inside "stations", or "stations" itself.
        if (const Json* stations = FindJsonMember(root, "stations")) {
            const Json* inner = stations->is_object() ? FindJsonMember(*stations, "results") : nullptr;
            if (inner && inner->is_array()) list = inner;
            else if (stations->is_array()) list = stations;
        }
    }
    if (!list) return 0;
    size_t added = 0;
    ForEachJsonObject(*list, [&](const Json& object) {
        StationResult r;
        r.name = CleanStationText(JsonStringField(object, "name"));
        // The description stands in when there is no name.
        if (r.name.empty()) r.name = CleanStationText(JsonStringField(object, "description"));
        r.stationId = CleanStationText(JsonValueField(object, "id"), 64);
        const std::string city = CleanStationText(JsonStringField(object, "city"), 60);
        const std::string state = CleanStationText(JsonStringField(object, "state"), 40);
        // "Austin" and "TX" give "Austin, TX"; with only one of them that one alone, with neither
        // an empty location.
        r.location = !city.empty() && !state.empty() ? city + ", " + state : city + state;
        const std::string calls = CleanStationText(JsonStringField(object, "callLetters"), 20);
        // A station known only by its call letters is called by them alone.
        if (!calls.empty() && r.name.find(calls) == std::string::npos)
            r.name = r.name.empty() ? calls : calls + " - " + r.name;
        r.kind = kStationIHeart;
        // An entry without an id is dropped, since its streams can only be looked up by id.
        if (!r.name.empty() && !r.stationId.empty()) Keep(results, std::move(r), added);
    });
    return added;
}

std::string ResolveIHeartStream(const std::string& stationId) {
    return ReadIHeartPreferredStream(IHeartStationBody(stationId));
}

std::string ReadIHeartPreferredStream(std::string_view body) {
    // Bodies too short to hold the 9-character quoted key, or lacking it, give empty without being
    // parsed.
    if (body.size() < 9 || body.find("\"streams\"") == std::string_view::npos) return {};
    const Json root = ParseJsonTolerant(body);
    const Json& streams = StreamsOf(root);
    // The first usable address in this order of preference is returned.
    for (const char* key : {"shoutcast_stream", "secure_shoutcast_stream", "pls_stream", "hls_stream"}) {
        std::string url = Trimmed(JsonStringField(streams, key));
        if (UsableStationUrl(url)) return url;
    }
    return {};
}

std::vector<StationStream> IHeartStreams(const std::string& stationId) {
    return ReadIHeartStreams(IHeartStationBody(stationId));
}

std::vector<StationStream> ReadIHeartStreams(std::string_view body) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"shoutcast_stream", "Shoutcast"}, {"secure_shoutcast_stream", "Shoutcast (Secure)"},
        {"pls_stream", "PLS"},             {"hls_stream", "HLS"},
        {"stw_stream", "STW"},             {"flv_stream", "FLV"},
        {"secure_pls_stream", "PLS (Secure)"}, {"secure_hls_stream", "HLS (Secure)"},
    };
    std::vector<StationStream> streams;
    if (body.empty()) return streams;
    const Json root = ParseJsonTolerant(body);
    const Json& table = StreamsOf(root);
    // Keys are read in table order, so the labels come out in that order.
    for (const auto& [key, label] : kKinds) {
        std::string url = Trimmed(JsonStringField(table, key));
        if (!UsableStationUrl(url)) continue;
        // The same address under two keys is listed once, with the label of the key that came
        // first.
        if (std::any_of(streams.begin(), streams.end(), [&](const StationStream& s) { return s.url == url; }))
            continue;
        streams.push_back({std::move(url), label});
    }
    return streams;
}

std::string ResolveStationUrl(const StationResult& result) {
    std::string url;
    switch (result.kind) {
        // A TuneIn link answers with a playlist, so it is fetched and its first stream taken.
        case kStationTuneIn: url = ResolveStreamPlaylist(result.url); break;
        case kStationIHeart: url = ResolveIHeartStream(result.stationId); break;
        default: url = result.url; break;
    }
    // The address may still be a playlist, such as a Radio Browser entry ending in .pls or an
    // iHeart pls_stream; it is resolved once more, and if that gives nothing the playlist address
    // is kept.
    if (!url.empty() && IsStreamPlaylistUrl(url)) {
        std::string resolved = ResolveStreamPlaylist(url);
        if (!resolved.empty()) url = std::move(resolved);
    }
    return WithLowerScheme(url);
}

std::vector<StationStream> ListStationStreams(const StationResult& result) {
    std::vector<StationStream> streams;
    switch (result.kind) {
        case kStationTuneIn: streams = StreamsFromPlaylist(result.url); break;
        case kStationIHeart: streams = IHeartStreams(result.stationId); break;
        default:
            if (!result.url.empty()) streams.push_back({result.url, "Stream"});
            break;
    }
    // Every stream gets the same pass: a playlist that cannot be resolved keeps its own address.
    for (StationStream& s : streams) {
        if (IsStreamPlaylistUrl(s.url))
            if (std::string resolved = ResolveStreamPlaylist(s.url); !resolved.empty()) s.url = std::move(resolved);
        s.url = WithLowerScheme(s.url);
    }
    return streams;
}

// "Jazz FM" in "UK" at 128 kbit/s gives "Jazz FM (UK) [128k]".
std::string StationLine(const StationResult& result) {
    std::string line = result.name;
    if (!result.location.empty()) line += " (" + result.location + ")";
    if (result.bitrate > 0) line += " [" + std::to_string(result.bitrate) + "k]";
    return line;
}

}  // namespace tav
