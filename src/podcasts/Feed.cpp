#include "podcasts/Feed.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Http.h"
#include "platform/Paths.h"
#include "platform/Url.h"
#include "platform/Utf8.h"
#include "platform/Xml.h"
#include "platform/Markup.h"
#include "platform/Scanners.h"

namespace tav {

namespace {

constexpr size_t kMaxTitleBytes = 1000;
constexpr size_t kMaxFieldBytes = 1000;
constexpr size_t kMaxDescriptionBytes = 256u << 10;
constexpr size_t kPreviewBytes = 400;
constexpr std::string_view kItunesNamespace = "//www.itunes.com/dtds/podcast-1.0.dtd";
constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kMediaNamespace = "//search.yahoo.com/mrss/";

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A namespace name as feeds really write it: http or https, any letter case
// ("http://www.itunes.com/DTDs/Podcast-1.0.dtd" is common).
bool IsNamespace(std::string_view href, std::string_view afterScheme) {
    for (const std::string_view scheme : {"http:", "https:"})
        if (EqualNoCase(href.substr(0, scheme.size()), scheme) && EqualNoCase(href.substr(scheme.size()), afterScheme))
            return true;
    return false;
}

// ---- Fetching -----------------------------------------------------------------------------------

const char* FailureText(HttpError error) {
    switch (error) {
        case HttpError::BadUrl: return "Malformed address";
        case HttpError::Connect: return "Cannot connect to the server";
        case HttpError::Timeout: return "The server did not answer in time";
        case HttpError::TooLarge: return "The feed is larger than 32 MB";
        case HttpError::TooManyRedirects: return "Too many redirects";
        case HttpError::Cancelled: return "Cancelled";
        case HttpError::Tls: return "Secure connection failed";
        case HttpError::LocalRedirect: return "Redirected from the internet to this machine or its network (refused)";
        default: return "Network failure";
    }
}

// The host an address names, in lower case, without user name or port.
std::string HostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[') rest = rest.substr(0, rest.find(']') + 1);
    else rest = rest.substr(0, rest.find(':'));
    std::string host(rest);
    for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return host;
}

// Whether the start of an answer is text a person could read: not sound or
// a picture by its type (many servers send feeds as octet streams), no zero
// byte, and UTF-8 unless the server says it is text.
bool LooksLikeText(std::string_view type, std::string_view start) {
    std::string t(type.substr(0, type.find(';')));
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* media : {"audio/", "video/", "image/", "font/"})
        if (t.rfind(media, 0) == 0) return false;
    if (start.find('\0') != std::string_view::npos) return false;
    return t.rfind("text/", 0) == 0 || IsValidUtf8(start);
}

// What the report shows of the answer: only the addressed server's own
// (never what a redirect to another host brought), only text, and that
// without control characters, at most kPreviewBytes.
std::string ReportPreview(const std::string& url, const HttpResponse& r) {
    const std::string_view start = CutUtf8(r.body, kPreviewBytes);
    if (start.empty() || !LooksLikeText(r.contentType, start)) return {};
    if (!r.finalUrl.empty() && HostOf(r.finalUrl) != HostOf(url)) return {};
    std::string text = BodyText(start);
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) c = ' ';
    return text;
}

// ---- Finding the items in the text --------------------------------------------------------------

struct ItemScan {
    int openings = 0;   // "<item" openings
    int complete = 0;   // of them closed by "</item>"
    std::vector<std::pair<size_t, size_t>> segments;  // [begin, end) of each item's text
};

bool ItemNameEnds(std::string_view text, size_t at) {
    if (at >= text.size()) return true;
    const char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An RSS item or an Atom entry opens or closes here: the length of "<item",
// "<entry", "</item>" or "</entry>", else 0.
size_t OpeningLength(std::string_view rest) {
    if (rest.substr(0, 5) == "<item") return 5;
    if (rest.substr(0, 6) == "<entry") return 6;
    return 0;
}
size_t ClosingLength(std::string_view rest) {
    if (rest.substr(0, 7) == "</item>") return 7;
    if (rest.substr(0, 8) == "</entry>") return 8;
    return 0;
}

// The item (or entry) openings and closings outside CDATA sections and
// comments. An item ends at its closing tag, or where the next one opens, or
// at the end.
ItemScan ScanItems(std::string_view text) {
    ItemScan scan;
    size_t open = std::string_view::npos;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        if (rest.substr(0, 9) == "<![CDATA[") {
            const size_t end = text.find("]]>", i + 9);
            if (end == std::string_view::npos) break;
            i = end + 3;
        } else if (rest.substr(0, 4) == "<!--") {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
        } else if (const size_t n = OpeningLength(rest); n > 0 && ItemNameEnds(text, i + n)) {
            ++scan.openings;
            if (open != std::string_view::npos) scan.segments.emplace_back(open, i);
            open = i;
            i += n;
        } else if (const size_t m = ClosingLength(rest); m > 0) {
            if (open != std::string_view::npos) {
                scan.segments.emplace_back(open, i + m);
                ++scan.complete;
                open = std::string_view::npos;
            }
            i += m;
        } else {
            ++i;
        }
    }
    if (open != std::string_view::npos) scan.segments.emplace_back(open, text.size());
    return scan;
}

// ---- Reading an item ----------------------------------------------------------------------------

// An element's name as the feed wrote it: prefix (from its namespace, or
// from the name itself when the prefix was never declared) and local part.
struct QName {
    std::string_view prefix;
    std::string_view local;
    bool itunes = false;
    bool atom = false;
    bool media = false;
};

QName NameOf(const xmlNode* e) {
    QName q;
    q.local = XmlName(e);
    if (e->ns) {
        if (e->ns->prefix) q.prefix = reinterpret_cast<const char*>(e->ns->prefix);
        if (e->ns->href) {
            const std::string_view href = reinterpret_cast<const char*>(e->ns->href);
            q.itunes = IsNamespace(href, kItunesNamespace);
            q.atom = href == kAtomNamespace;
            q.media = IsNamespace(href, kMediaNamespace);
        }
    } else if (const size_t colon = q.local.find(':'); colon != std::string_view::npos) {
        q.prefix = q.local.substr(0, colon);
        q.local = q.local.substr(colon + 1);
    }
    q.itunes = q.itunes || q.prefix == "itunes";
    q.media = q.media || q.prefix == "media";
    return q;
}

bool IsItem(const xmlNode* e) {
    const QName q = NameOf(e);
    return q.local == "item" && (q.prefix.empty() || q.prefix == "rss");
}

// An Atom entry: in the Atom namespace, or an unqualified entry read on its
// own, away from the feed that declared the namespace.
bool IsEntry(const xmlNode* e) {
    const QName q = NameOf(e);
    if (q.local != "entry") return false;
    return q.atom || (!e->ns && q.prefix.empty() && (!e->parent || e->parent->type != XML_ELEMENT_NODE));
}

bool IsEpisodeElement(const xmlNode* e) { return IsItem(e) || IsEntry(e); }

// The element's content with its markup: text as decoded, child elements as
// plain tags (attributes left out), for the description's HTML.
std::string InnerMarkup(const xmlNode* element, size_t maxBytes) {
    std::string out;
    struct Step {
        const xmlNode* node;
        bool closing;
    };
    std::vector<Step> pending;
    for (const xmlNode* k = element->last; k; k = k->prev) pending.push_back({k, false});
    while (!pending.empty() && out.size() < maxBytes) {
        const Step step = pending.back();
        pending.pop_back();
        const xmlNode* n = step.node;
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) out += reinterpret_cast<const char*>(n->content);
        } else if (n->type == XML_ELEMENT_NODE) {
            const std::string_view name = XmlName(n);
            if (step.closing) {
                out.append("</").append(name).append(">");
                continue;
            }
            out.append("<").append(name).append(">");
            // A line break has no end tag (what broken HTML put inside it still counts).
            if (name != "br") pending.push_back({n, true});
            for (const xmlNode* k = n->last; k; k = k->prev) pending.push_back({k, false});
        }
    }
    return ValidUtf8(CutUtf8(out, maxBytes));
}

std::string TextOf(const xmlNode* element, size_t maxBytes) { return PlainText(XmlText(element), maxBytes); }

// A feed's address for an episode: trimmed, inner blanks escaped, a relative
// one read against base (the feed's own address, or an xml:base), and only a
// web address at all (never file:, javascript: or anything else).
std::string EpisodeAddress(std::string_view raw, std::string_view base) {
    const std::string valid = ValidUtf8(raw);
    const std::string_view trimmed = TrimText(valid);
    std::string url;
    for (const char c : trimmed) {
        if (c == ' ') url += "%20";
        else url += c;
    }
    if (IsHttpUrl(url)) url = WithLowerScheme(url);
    else if (!base.empty() && IsUrlReferenceText(url)) url = ResolveUrl(base, url);
    return UsableStationUrl(url) ? url : std::string();
}

// What relative addresses inside element are read against: its xml:base
// (itself relative to the document's address), else the document's address.
std::string BaseOf(const xmlNode* element, std::string_view documentUrl) {
    std::string base(documentUrl);
    std::vector<std::string> declared;
    for (const xmlNode* n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent) {
        xmlChar* value = xmlGetNsProp(n, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE);
        if (!value) continue;
        declared.emplace_back(reinterpret_cast<const char*>(value));
        xmlFree(value);
        if (declared.size() > 16) break;
    }
    for (auto it = declared.rbegin(); it != declared.rend(); ++it) {
        const std::string_view value = TrimText(*it);
        if (!IsUrlReferenceText(value)) continue;
        std::string next = base.empty() ? WithLowerScheme(value) : ResolveUrl(base, value);
        if (IsHttpUrl(next)) base = std::move(next);
    }
    return base;
}

// media:content that is an episode's sound or picture: an audio or video
// type, or, without a type, an audio or video medium.
bool IsPlayableMedia(const xmlNode* content) {
    const std::string type = ToLowerAscii(XmlAttribute(content, "type"));
    if (!type.empty()) return type.rfind("audio/", 0) == 0 || type.rfind("video/", 0) == 0;
    const std::string medium = ToLowerAscii(XmlAttribute(content, "medium"));
    return medium == "audio" || medium == "video";
}

// An Atom date (2024-01-05T10:00:00Z) in the form RSS writes it (Fri, 05 Jan
// 2024 10:00:00 +0000), which the list line knows; anything else as it is.
std::string RssDate(const std::string& atom) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    char tail[16] = {};
    if (std::sscanf(atom.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%15s", &y, &mo, &d, &h, &mi, &se, tail) < 6 || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60 || y < 1)
        return atom;
    // Days since 1970-01-01 of the civil date (H. Hinnant's algorithm), for the weekday.
    const int yy = y - (mo <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long days = static_cast<long>(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    static const char* const kRssDayNames[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kRssMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The zone: "Z", or +hh:mm / -hh:mm after optional fractions of a second.
    std::string zone = "+0000";
    const char* z = tail;
    if (*z == '.')
        while (*++z >= '0' && *z <= '9') {
        }
    if ((*z == '+' || *z == '-') && std::strlen(z) >= 6 && z[3] == ':') zone = std::string{z[0], z[1], z[2], z[4], z[5]};
    char out[64];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d %s", kRssDayNames[((days % 7) + 7) % 7], d,
                  kRssMonthNames[mo - 1], y, h, mi, se, zone.c_str());
    return out;
}

// The first element of each kind below the item, in document order, not
// looking into an item nested inside it.
std::optional<Episode> ReadItem(const xmlNode* item, std::string_view documentUrl) {
    const xmlNode *title = nullptr, *itunesTitle = nullptr, *description = nullptr, *summary = nullptr,
                  *encoded = nullptr, *pubDate = nullptr, *guid = nullptr, *duration = nullptr;
    std::string url, mediaUrl;
    std::vector<const xmlNode*> pending;
    for (const xmlNode* k = item->last; k; k = k->prev) pending.push_back(k);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsEpisodeElement(n)) continue;
        const QName q = NameOf(n);
        if (q.prefix.empty()) {
            if (q.local == "title" && !title) title = n;
            else if (q.local == "description" && !description) description = n;
            else if (q.local == "pubDate" && !pubDate) pubDate = n;
            else if (q.local == "guid" && !guid) guid = n;
            else if (q.local == "enclosure" && url.empty())
                url = EpisodeAddress(XmlAttribute(n, "url"), BaseOf(n, documentUrl));
            // The iTunes namespace declared as the default one.
            else if (q.itunes && q.local == "duration" && !duration) duration = n;
        } else if (q.media && q.local == "content") {
            if (mediaUrl.empty() && IsPlayableMedia(n))
                mediaUrl = EpisodeAddress(XmlAttribute(n, "url"), BaseOf(n, documentUrl));
        } else if (q.itunes) {
            if (q.local == "duration" && !duration) duration = n;
            else if (q.local == "title" && !itunesTitle) itunesTitle = n;
            else if (q.local == "summary" && !summary) summary = n;
        } else if (q.prefix == "content" && q.local == "encoded" && !encoded) {
            encoded = n;
        }
        for (const xmlNode* k = n->last; k; k = k->prev) pending.push_back(k);
    }
    Episode e;
    if (title) e.title = TextOf(title, kMaxTitleBytes);
    if (e.title.empty() && itunesTitle) e.title = TextOf(itunesTitle, kMaxTitleBytes);
    // Without an enclosure, the item's own media:content is its sound.
    if (url.empty()) url = std::move(mediaUrl);
    if (e.title.empty() || url.empty()) return std::nullopt;
    e.url = std::move(url);
    for (const xmlNode* d : {description, summary, encoded}) {
        if (!d) continue;
        e.description = InnerMarkup(d, kMaxDescriptionBytes);
        if (!TrimText(e.description).empty()) break;
    }
    if (pubDate) e.pubDate = TextOf(pubDate, kMaxFieldBytes);
    if (guid) e.guid = TextOf(guid, kMaxFieldBytes);
    if (duration) e.durationSeconds = ParseDurationText(CutUtf8(XmlText(duration), kMaxFieldBytes));
    return e;
}

// An Atom entry: its title, its first link rel="enclosure" (else its
// media:content), summary or content as the notes, published or updated as
// the date, id as the guid.
std::optional<Episode> ReadEntry(const xmlNode* entry, std::string_view documentUrl) {
    const xmlNode *title = nullptr, *summary = nullptr, *content = nullptr, *published = nullptr, *updated = nullptr,
                  *id = nullptr, *duration = nullptr;
    std::string url, mediaUrl;
    std::vector<const xmlNode*> pending;
    for (const xmlNode* k = entry->last; k; k = k->prev) pending.push_back(k);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type != XML_ELEMENT_NODE || IsEpisodeElement(n)) continue;
        const QName q = NameOf(n);
        if (q.atom || q.prefix.empty()) {
            if (q.local == "title" && !title) title = n;
            else if (q.local == "summary" && !summary) summary = n;
            else if (q.local == "content" && !content) content = n;
            else if (q.local == "published" && !published) published = n;
            else if (q.local == "updated" && !updated) updated = n;
            else if (q.local == "id" && !id) id = n;
            else if (q.local == "link" && url.empty() && ToLowerAscii(XmlAttribute(n, "rel")) == "enclosure")
                url = EpisodeAddress(XmlAttribute(n, "href"), BaseOf(n, documentUrl));
            else if (q.itunes && q.local == "duration" && !duration) duration = n;
        } else if (q.media && q.local == "content") {
            if (mediaUrl.empty() && IsPlayableMedia(n))
                mediaUrl = EpisodeAddress(XmlAttribute(n, "url"), BaseOf(n, documentUrl));
        } else if (q.itunes && q.local == "duration" && !duration) {
            duration = n;
        }
        for (const xmlNode* k = n->last; k; k = k->prev) pending.push_back(k);
    }
    Episode e;
    if (title) e.title = TextOf(title, kMaxTitleBytes);
    if (url.empty()) url = std::move(mediaUrl);
    if (e.title.empty() || url.empty()) return std::nullopt;
    e.url = std::move(url);
    for (const xmlNode* d : {summary, content}) {
        if (!d) continue;
        e.description = InnerMarkup(d, kMaxDescriptionBytes);
        if (!TrimText(e.description).empty()) break;
    }
    if (const xmlNode* date = published ? published : updated) e.pubDate = RssDate(TextOf(date, kMaxFieldBytes));
    if (id) e.guid = TextOf(id, kMaxFieldBytes);
    if (duration) e.durationSeconds = ParseDurationText(CutUtf8(XmlText(duration), kMaxFieldBytes));
    return e;
}

std::optional<Episode> ReadEpisode(const xmlNode* element, std::string_view documentUrl) {
    return IsEntry(element) ? ReadEntry(element, documentUrl) : ReadItem(element, documentUrl);
}

// ---- The two ways of reading a feed -------------------------------------------------------------

struct Reading {
    std::string channelTitle;
    std::vector<Episode> episodes;
};

void Keep(Reading& r, std::optional<Episode> e) {
    if (e && r.episodes.size() < kMaxEpisodes) r.episodes.push_back(std::move(*e));
}

// The title of the RSS channel or of the Atom feed.
std::string ChannelTitleOf(const xmlNode* root) {
    std::string title;
    ForEachXmlElement(root, [&](const xmlNode* n) {
        if (!title.empty() || (XmlName(n) != "channel" && XmlName(n) != "feed") || !NameOf(n).prefix.empty()) return;
        for (const xmlNode* k = n->children; k; k = k->next)
            if (k->type == XML_ELEMENT_NODE && XmlName(k) == "title" && NameOf(k).prefix.empty()) {
                title = TextOf(k, kMaxTitleBytes);
                break;
            }
    });
    return title;
}

// The whole document. Sound when every item is an element of its own (no
// item swallowed by a broken one before it) and none is missing.
bool ReadDocument(const xmlNode* root, const ItemScan& scan, std::string_view documentUrl, Reading& r) {
    std::vector<const xmlNode*> items;
    bool nested = false;
    ForEachXmlElement(root, [&](const xmlNode* n) {
        if (!IsEpisodeElement(n)) return;
        for (const xmlNode* p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent)
            if (IsEpisodeElement(p)) nested = true;
        items.push_back(n);
    });
    r.channelTitle = ChannelTitleOf(root);
    for (const xmlNode* item : items) Keep(r, ReadEpisode(item, documentUrl));
    return !nested && static_cast<int>(items.size()) >= scan.complete;
}

// Item by item, each read as a document of its own, so that one broken item
// (an unclosed tag in its HTML) cannot take the others with it.
Reading ReadItemByItem(std::string_view text, const ItemScan& scan, std::string_view documentUrl) {
    Reading r;
    for (const auto& [begin, end] : scan.segments) {
        XmlDoc doc = ParseXmlSafely(text.substr(begin, end - begin));
        if (doc) Keep(r, ReadEpisode(xmlDocGetRootElement(doc.get()), documentUrl));
        if (r.episodes.size() >= kMaxEpisodes) break;
    }
    // The channel's own elements come before its first item.
    const size_t head = scan.segments.empty() ? text.size() : scan.segments.front().first;
    if (XmlDoc doc = ParseXmlSafely(text.substr(0, head))) r.channelTitle = ChannelTitleOf(xmlDocGetRootElement(doc.get()));
    return r;
}

// ---- Display helpers ----------------------------------------------------------------------------

// Byte offset after count characters from at.
size_t AdvanceChars(std::string_view s, size_t at, size_t count) {
    while (at < s.size() && count > 0) {
        ++at;
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        --count;
    }
    return at;
}

size_t CountChars(std::string_view s) {
    size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A tag that starts a new line or block of text (<p>, </div>, <br/>, <li>).
bool BreaksText(std::string_view tag) {
    size_t i = 1;
    if (i < tag.size() && tag[i] == '/') ++i;
    size_t end = i;
    while (end < tag.size() && ((tag[end] >= 'a' && tag[end] <= 'z') || (tag[end] >= 'A' && tag[end] <= 'Z') ||
                                (tag[end] >= '0' && tag[end] <= '9')))
        ++end;
    std::string name(tag.substr(i, end - i));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static const char* const kBlocks[] = {"p",  "br", "div", "li", "ul", "ol", "h1", "h2", "h3", "h4",
                                          "h5", "h6", "tr",  "td", "th", "hr", "blockquote", "table"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// Every run from "<" to the next ">" removed (a "<" without one stays); a
// tag that breaks the text leaves a space, so words do not run together.
std::string WithoutTags(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t lt = s.find('<', i);
        const size_t gt = lt == std::string_view::npos ? lt : s.find('>', lt);
        if (gt == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, lt - i));
        if (BreaksText(s.substr(lt, gt - lt)) && !out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
        i = gt + 1;
    }
    return out;
}

bool StartsWithTag(std::string_view s, size_t at, std::string_view tag) {
    if (s.size() - at < tag.size()) return false;
    for (size_t k = 0; k < tag.size(); ++k) {
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tag[k]) return false;
    }
    return true;
}

}  // namespace

std::string FetchFeedText(const std::string& url, const std::string& userName, const std::string& password,
                          FetchDiagnostics* d, std::string* finalUrl) {
    // Schemes are case-insensitive: "HTTP://" is as good as "http://".
    if (!IsHttpUrl(url)) {
        if (d) d->errorText = "Unsupported URL scheme (expected http:// or https://)";
        return {};
    }
    HttpRequest request;
    request.url = WithLowerScheme(url);
    request.userName = userName;
    request.password = password;
    request.maxBytes = kMaxFeedBytes;
    request.totalTimeoutMs = 120000;
    const HttpResponse response = HttpFetch(request);
    if (d) {
        d->httpStatus = static_cast<uint32_t>(std::max(0L, response.status));
        d->bytesReceived = static_cast<size_t>(response.received);
        if (!response.ok()) {
            d->networkError = static_cast<uint32_t>(response.error);
            d->errorText = FailureText(response.error);
            if (!response.errorText.empty()) d->errorText += " (" + response.errorText + ")";
        }
        d->responsePreview = ReportPreview(url, response);
    }
    if (!response.ok()) return {};
    if (finalUrl) *finalUrl = response.finalUrl.empty() ? request.url : response.finalUrl;
    return response.body;
}

bool ParseFeedText(std::string_view body, std::string& channelTitle, std::vector<Episode>& episodes,
                   FetchDiagnostics* d, std::string_view documentUrl) {
    episodes.clear();
    channelTitle.clear();
    const std::string text = PrepareXmlText(body);
    const ItemScan scan = ScanItems(text);
    Reading reading;
    const XmlDoc doc = ParseXmlSafely(text);
    const bool sound = doc && ReadDocument(xmlDocGetRootElement(doc.get()), scan, documentUrl, reading);
    if (!sound && !scan.segments.empty()) {
        Reading apart = ReadItemByItem(text, scan, documentUrl);
        if (apart.episodes.size() > reading.episodes.size()) {
            if (apart.channelTitle.empty()) apart.channelTitle = std::move(reading.channelTitle);
            reading = std::move(apart);
        }
    }
    channelTitle = std::move(reading.channelTitle);
    episodes = std::move(reading.episodes);
    if (d) {
        d->itemTags = scan.openings;
        d->episodesExtracted = static_cast<int32_t>(episodes.size());
    }
    return !episodes.empty();
}

bool ParseFeed(const std::string& url, std::string& channelTitle, std::vector<Episode>& episodes,
               const std::string& userName, const std::string& password, FetchDiagnostics* d) {
    episodes.clear();
    channelTitle.clear();
    std::string documentUrl;
    const std::string body = FetchFeedText(url, userName, password, d, &documentUrl);
    if (body.empty()) return false;
    return ParseFeedText(body, channelTitle, episodes, d, documentUrl);
}

// "44 mins", "80 Minutes", "1 hr 5 min", "1h30m", "90 sec", "PT1H2M3S": the
// forms feeds write besides h:mm:ss. Read up to the first word that is no
// unit; nullopt when not even one number with its unit came first.
static std::optional<int64_t> DurationInUnits(std::string_view text) {
    if (text.size() >= 2 && (text[0] == 'P' || text[0] == 'p') && (text[1] == 'T' || text[1] == 't'))
        text.remove_prefix(2);
    constexpr int64_t kCap = int64_t{1} << 40;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    int64_t total = 0;
    bool any = false;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size()) break;
        const size_t start = i;
        int64_t whole = 0;
        while (i < text.size() && isDigit(text[i])) whole = std::min(whole * 10 + (text[i++] - '0'), kCap);
        if (i == start) break;
        double fraction = 0, scale = 0.1;
        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && isDigit(text[i]); ++i, scale /= 10) fraction += (text[i] - '0') * scale;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::string word;
        while (i < text.size() && word.size() < 16 &&
               ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            word += static_cast<char>(text[i++] | 0x20);
        if (i < text.size() && text[i] == '.') ++i;  // "44 min."
        int64_t unit = 0;
        if (word == "h" || word == "hr" || word == "hrs" || word == "hour" || word == "hours") unit = 3600;
        else if (word == "m" || word == "min" || word == "mins" || word == "minute" || word == "minutes") unit = 60;
        else if (word == "s" || word == "sec" || word == "secs" || word == "second" || word == "seconds") unit = 1;
        if (unit == 0) break;
        total = std::min(total + whole * unit + static_cast<int64_t>(fraction * static_cast<double>(unit)), kCap);
        any = true;
    }
    return any ? std::optional<int64_t>(total) : std::nullopt;
}

int32_t ParseDurationText(std::string_view text) {
    text = TrimText(text);
    if (text.find(':') == std::string_view::npos)
        if (const std::optional<int64_t> seconds = DurationInUnits(text))
            return static_cast<int32_t>(std::clamp<int64_t>(*seconds, 0, INT32_MAX));
    // Integers as "%d" reads them, separated by colons; how many were read.
    int64_t numbers[3] = {0, 0, 0};
    int read = 0;
    size_t i = 0;
    while (read < 3) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        const size_t start = i;
        int64_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
            ++i;
        }
        if (i == start) break;
        numbers[read++] = negative ? -value : value;
        if (i >= text.size() || text[i] != ':') break;
        ++i;
    }
    int64_t seconds = 0;
    if (text.find(':') == std::string_view::npos) seconds = read >= 1 ? numbers[0] : 0;
    else if (read >= 3) seconds = numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
    else if (read == 2) seconds = numbers[0] * 60 + numbers[1];
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, INT32_MAX));
}

std::string FormatFetchReport(const std::string& url, const FetchDiagnostics& d) {
    const std::string status =
        "HTTP status: " + (d.httpStatus ? std::to_string(d.httpStatus) : std::string("(not reached)")) + "\r\n";
    std::string error;
    if (d.networkError != 0)
        error = "Network error: " + std::to_string(d.networkError) + (d.errorText.empty() ? "" : " - " + d.errorText) +
                "\r\n";
    else if (!d.errorText.empty())
        error = "Error: " + d.errorText + "\r\n";
    const std::string bytes = "Bytes received: " + std::to_string(d.bytesReceived) + "\r\n";
    const std::string items = "<item> tags in XML: " + std::to_string(d.itemTags) + "\r\n";
    const std::string extracted =
        "Episodes extracted (had audio URL + title): " + std::to_string(d.episodesExtracted) + "\r\n";
    // The line that says why comes first, where a screen reader starts
    // reading; the others follow in their order.
    const bool statusFailed = d.httpStatus < 200 || d.httpStatus > 299;
    const std::string* reason = !error.empty()    ? &error
                                : statusFailed    ? &status
                                : d.itemTags == 0 ? &items
                                                  : &extracted;
    std::string r = *reason + "\r\nFeed URL:\r\n" + url + "\r\n\r\n";
    const std::string* lines[] = {&status, &error, &bytes, &items, &extracted};
    for (const std::string* line : lines)
        if (line != reason) r += *line;
    if (!d.responsePreview.empty()) r += "\r\nResponse preview (first 400 chars):\r\n" + d.responsePreview;
    return r;
}

std::string EpisodeListLine(const Episode& e) {
    std::string line = e.title;
    if (const size_t comma = e.pubDate.find(','); comma != std::string::npos && CountChars(e.pubDate) > comma + 12) {
        const size_t from = AdvanceChars(e.pubDate, comma, 2);
        line += " (" + e.pubDate.substr(from, AdvanceChars(e.pubDate, from, 11) - from) + ")";
    }
    std::string text = PlainText(WithoutTags(CutUtf8(e.description, 64u << 10)), 4096);
    if (CountChars(text) > 150) text = text.substr(0, AdvanceChars(text, 0, 147)) + "...";
    if (!text.empty()) line += " - " + text;
    return line;
}

std::string DescriptionPreview(std::string_view description) {
    // Line breaks of the HTML first, then every other tag goes.
    std::string broken;
    broken.reserve(description.size());
    for (size_t i = 0; i < description.size();) {
        if (description[i] == '<' && StartsWithTag(description, i, "<br")) {
            const size_t gt = description.find('>', i);
            if (gt != std::string_view::npos) {
                broken += '\n';
                i = gt + 1;
                continue;
            }
        } else if (description[i] == '<' && StartsWithTag(description, i, "</p>")) {
            broken += "\n\n";
            i += 4;
            continue;
        } else if (description[i] == '<' && StartsWithTag(description, i, "</div>")) {
            broken += '\n';
            i += 6;
            continue;
        }
        broken += description[i++];
    }
    const std::string plain = DecodeHtmlEntities(WithoutTags(broken));
    // Lines without blanks at either end or control characters; at most one
    // empty line in a row; no blank lines at either end.
    std::string out;
    std::string line;
    int newlines = 0;
    auto flush = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size() : line.find_first_not_of(" \t"));
        if (line.empty()) {
            ++newlines;
            return;
        }
        if (!out.empty()) out += newlines >= 2 ? "\r\n\r\n" : "\r\n";
        out += line;
        line.clear();
        newlines = 1;
    };
    for (const char c : plain) {
        if (c == '\n') flush();
        else if (c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) line += c;
        else if (c != '\r') line += ' ';
    }
    flush();
    return out;
}

}  // namespace tav
