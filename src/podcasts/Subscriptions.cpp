/*
 * Keeps the dialog's in-memory copy of the podcast subscriptions in step with the database. Each
 * change (subscribe, unsubscribe, move) first goes to the database and then calls
 * ReloadSubscriptions. Import runs ReadOpmlOutlines and ReadOpmlText, then the network step
 * NameOutlines, then the database step StoreOutlines. ImportOpmlFile chains the three steps on a
 * worker, and AddOutlines pairs the storing with a reload. Export turns the list into OPML text
 * with OpmlDocument and writes it through ExportOpml.
 */
#include "podcasts/Subscriptions.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Url.h"
#include "platform/Utf8.h"
#include "platform/Xml.h"
#include "platform/Markup.h"
#include "platform/Scanners.h"

namespace tav {

namespace {

// Counts only the outlines that were kept. Once this many are kept, every later outline in the
// document is dropped.
constexpr size_t kMaxOutlines = 10000;
// Passed to PlainText as the limit for an outline's name.
constexpr size_t kMaxSubscriptionNameBytes = 1000;

std::string UnknownPodcast() { return Translate("Unknown Podcast"); }

// Text for an attribute value in double quotes. What XML does not allow
// would make the whole file unreadable to other programs: control
// characters become spaces, the non-characters U+FFFE and U+FFFF and
// invalid UTF-8 (a name kept by an older version) do not stay.
std::string Escaped(std::string_view raw, bool apostrophe) {
    const std::string text = ValidUtf8(raw);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsNonCharacterAt(text, i)) {
            // A non-character takes three bytes in UTF-8. Adding 2 here, plus the loop's ++i,
            // drops all three bytes.
            i += 2;
            continue;
        }
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Names pass true. Feed addresses pass false and keep a literal apostrophe, which is
            // harmless inside a double-quoted value.
            case '\'': out += apostrophe ? "&apos;" : "'"; break;
            // The cast makes bytes of 0x80 and above compare as large, so multi-byte UTF-8 passes
            // through unchanged. Tab and newline also become spaces.
            default: out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c; break;
        }
    }
    return out;
}

// The value of the attribute whose name is xmlUrl in any case.
std::string FeedAttribute(const xmlNode* outline) {
    for (const xmlAttr* a = outline->properties; a; a = a->next) {
        // Names are compared in lower case, so "xmlURL" or "XMLURL" match too. The value is then
        // read under the attribute's real name, and the first match wins.
        const std::string name = ToLowerAscii(reinterpret_cast<const char*>(a->name));
        if (name == "xmlurl") return XmlAttribute(outline, reinterpret_cast<const char*>(a->name));
    }
    return {};
}

}  // namespace

std::vector<PodcastSubscription>& SubscriptionList() {
    // A function-local static: it is built on the first call and is not tied to any dialog.
    static std::vector<PodcastSubscription> list;
    return list;
}

void ReloadSubscriptions() { SubscriptionList() = ListPodcastSubscriptions(); }

std::string CountedText(const char* english, std::initializer_list<int> numbers) {
    std::string text = Translate(english);
    size_t from = 0;
    for (const int n : numbers) {
        // The search resumes after the digits just inserted, so they are never taken for a
        // placeholder. Numbers beyond the last "%d" are ignored. For example, "Imported %d feeds,
        // %d skipped" with {3, 12} gives "Imported 3 feeds, 12 skipped".
        const size_t at = text.find("%d", from);
        if (at == std::string::npos) break;
        const std::string digits = std::to_string(n);
        text.replace(at, 2, digits);
        from = at + digits.size();
    }
    return text;
}

FeedCheck CheckFeed(const std::string& url, const std::string& userName, const std::string& password) {
    FeedCheck check;
    std::vector<Episode> episodes;
    // The episodes are parsed only to fill ok and are then thrown away.
    check.ok = ParseFeed(url, check.title, episodes, userName, password, &check.diagnostics);
    return check;
}

SubscribeOutcome AddCheckedFeed(const std::string& url, const FeedCheck& check) {
    const std::string name = check.title.empty() ? UnknownPodcast() : check.title;
    // A result below 1 means nothing was added. The list is then left untouched, so its indexes
    // stay valid.
    if (AddPodcastSubscription(name, WithLowerScheme(url), "") < 1)
        return {false, Translate("Already subscribed or failed")};
    ReloadSubscriptions();
    return {true, Translate("Podcast added")};
}

SubscribeOutcome Subscribe(const std::string& name, const std::string& feedUrl) {
    if (AddPodcastSubscription(name, WithLowerScheme(feedUrl), "") < 1)
        return {false, Translate("Already subscribed or failed")};
    ReloadSubscriptions();
    return {true, Translate("Subscribed")};
}

std::string UnsubscribeQuestion(const std::string& name) { return Translate("Unsubscribe from \"") + name + "\"?"; }

bool Unsubscribe(int index) {
    std::vector<PodcastSubscription>& list = SubscriptionList();
    // A bad index returns before the database is touched or the list is reloaded.
    if (index < 0 || index >= static_cast<int>(list.size())) return false;
    const bool deleted = DeletePodcastSubscription(list[static_cast<size_t>(index)].id);
    // The reload happens even when the delete failed, so the list always matches the database.
    ReloadSubscriptions();
    return deleted;
}

std::optional<SubscriptionMove> MoveSubscription(int index, int delta) {
    std::vector<PodcastSubscription>& list = SubscriptionList();
    const int target = index + delta;
    const int size = static_cast<int>(list.size());
    // Any delta whose target falls inside the list is accepted, not only -1 and +1.
    if (delta == 0 || index < 0 || index >= size || target < 0 || target >= size) return std::nullopt;
    std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(target)]);
    // The swapped in-memory list is the order that gets saved. The name below is read after the
    // reload, so it comes from the database's order.
    SavePodcastOrder(list);
    ReloadSubscriptions();
    SubscriptionMove move;
    move.index = target;
    const std::string& name = list[static_cast<size_t>(target)].name;
    // For example, moving index 2 with delta -1 gives target 1. The spoken text is then "<name at
    // 1> moved below <name at 0>".
    move.spoken = target == 0 ? name + Translate(" moved to top")
                              : name + Translate(" moved below ") + list[static_cast<size_t>(target - 1)].name;
    return move;
}

void MarkRefreshed(int id) { TouchPodcastSubscription(id); }

std::vector<OpmlOutline> ReadOpmlText(std::string_view text) {
    std::vector<OpmlOutline> out;
    const XmlDoc doc = ParseXmlSafely(PrepareXmlText(text));
    // Text that does not parse yields no outlines.
    if (!doc) return out;
    ForEachXmlElement(xmlDocGetRootElement(doc.get()), [&](const xmlNode* e) {
        if (out.size() >= kMaxOutlines || XmlName(e) != "outline") return;
        OpmlOutline o;
        // Exports write "HTTP://" too; kept as "http://", which every fetch takes.
        o.feedUrl = WithLowerScheme(TrimText(ValidUtf8(FeedAttribute(e))));
        // Outlines are rejected here before they are named or counted against kMaxOutlines.
        if (!UsableStationUrl(o.feedUrl)) return;  // a category, or no web address
        o.name = PlainText(XmlAttribute(e, "text"), kMaxSubscriptionNameBytes);
        // The title is used only when text is missing or cleans to nothing.
        if (o.name.empty()) o.name = PlainText(XmlAttribute(e, "title"), kMaxSubscriptionNameBytes);
        out.push_back(std::move(o));
    });
    return out;
}

std::vector<OpmlOutline> ReadOpmlOutlines(const std::string& path) {
    struct stat st {};
    // Missing paths, non-regular files (directories, devices), empty files and files over 10 MiB
    // are rejected before any read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 ||
        static_cast<uint64_t>(st.st_size) > kMaxOpmlBytes)
        return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<size_t>(st.st_size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Trimmed to the bytes actually read, in case the file shrank after stat.
    text.resize(static_cast<size_t>(in.gcount()));
    return ReadOpmlText(text);
}

std::string OpmlDocument(const std::vector<PodcastSubscription>& list) {
    std::string out = "\xEF\xBB\xBF";
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<opml version=\"2.0\">\n";
    out += "  <head>\n";
    out += "    <title>Tavrolune Podcast Subscriptions</title>\n";
    out += "  </head>\n";
    out += "  <body>\n";
    for (const PodcastSubscription& s : list)
        out += "    <outline type=\"rss\" text=\"" + Escaped(s.name, true) + "\" xmlUrl=\"" + Escaped(s.feedUrl, false) +
               "\"/>\n";
    out += "  </body>\n";
    out += "</opml>\n";
    return out;
}

bool ExportOpml(const std::string& path, const std::vector<PodcastSubscription>& list) {
    return SaveFileAtomically(path, OpmlDocument(list));
}

void NameOutlines(std::vector<OpmlOutline>& outlines) {
    // This is the token of the current thread, which ImportOpmlFile installs with CancelScope. It
    // is null when no token is installed.
    const CancelToken* cancel = CurrentCancelToken();
    for (OpmlOutline& o : outlines) {
        // The token is checked before each outline. An early return leaves the remaining names
        // empty, and StoreOutlines later fills them with "Unknown Podcast".
        if (cancel && cancel->cancelled()) return;
        if (!o.name.empty()) continue;
        std::string title;
        std::vector<Episode> episodes;
        // Fetch failures are ignored: a feed that cannot be read only loses its title.
        ParseFeed(o.feedUrl, title, episodes, "", "", nullptr);
        o.name = title.empty() ? UnknownPodcast() : title;
    }
}

namespace {

std::string ImportSummary(const ImportOutcome& r) {
    return r.skipped == 0 ? CountedText("Imported %d feeds", {r.imported})
                          : CountedText("Imported %d feeds, %d skipped", {r.imported, r.skipped});
}

}  // namespace

ImportOutcome StoreOutlines(const std::vector<OpmlOutline>& outlines, const CancelToken* cancel) {
    ImportOutcome r;
    std::vector<NamedAddress> rows;
    rows.reserve(outlines.size());
    for (const OpmlOutline& o : outlines) rows.push_back({o.name.empty() ? UnknownPodcast() : o.name, o.feedUrl});
    // The callback returns true to go on. With a null cancel it always goes on.
    const BulkAddResult added = AddPodcastSubscriptions(rows, [cancel] { return !cancel || !cancel->cancelled(); });
    if (added.cancelled) {
        r.cancelled = true;
        r.spoken = Translate("Import cancelled");
        return r;
    }
    // Nothing stored (no database, a full disk): every feed is skipped.
    r.imported = added.stored ? added.addedCount() : 0;
    // For example, 10 outlines with 7 added give "Imported 7 feeds, 3 skipped". If nothing was
    // stored, all 10 count as skipped.
    r.skipped = static_cast<int>(outlines.size()) - r.imported;
    r.spoken = ImportSummary(r);
    return r;
}

ImportOutcome AddOutlines(const std::vector<OpmlOutline>& outlines) {
    // No token is passed, so this import cannot be cancelled.
    ImportOutcome r = StoreOutlines(outlines);
    ReloadSubscriptions();
    return r;
}

ImportOutcome ImportOpmlFile(const std::string& path, const CancelToken* cancel) {
    std::vector<OpmlOutline> outlines = ReadOpmlOutlines(path);
    // An unreadable or oversized file and a file without feed outlines all get the same answer.
    if (outlines.empty()) {
        ImportOutcome r;
        r.noFeeds = true;
        r.spoken = Translate("No feeds found in file");
        return r;
    }
    // The scope makes the token visible to NameOutlines through CurrentCancelToken. A cancel
    // during naming is not reported here: StoreOutlines sees the same token next.
    if (cancel) {
        CancelScope scope(cancel);
        NameOutlines(outlines);
    } else {
        NameOutlines(outlines);
    }
    return StoreOutlines(outlines, cancel);
}

}  // namespace tav
