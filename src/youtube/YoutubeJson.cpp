/*
 * Turns untrusted JSON from yt-dlp, the Data API search and the release listing into bounded
 * VideoEntry, ApiSearchPage and ReleaseInfo values. Each parser reads its document with
 * ParseJsonTolerant and its members with ValueText, which gives strings and numbers as text and
 * nothing for any other kind. Texts meant for display pass through CleanText with a cap per field.
 * Entries without a valid identifier or a non-empty title are dropped, and counts are bounded:
 * kMaxVideoEntries entries, 200 assets, lines of kMaxLineBytes.
 */
#include "youtube/YoutubeJson.h"

#include <cmath>
#include <initializer_list>

#include "platform/Json.h"
#include "platform/Utf8.h"
#include "platform/FormatTime.h"
#include "platform/Markup.h"
#include "storage/IniFile.h"

namespace tav {

namespace {

constexpr size_t kTitleChars = 500;
constexpr size_t kChannelChars = 200;
constexpr size_t kDurationChars = 32;
// 1 MiB: a longer yt-dlp line is skipped whole, not cut.
constexpr size_t kMaxLineBytes = 1u << 20;
// Far beyond any real page token; the address it goes into stays bounded.
constexpr size_t kMaxPageTokenBytes = 4096;

// A member's value as text: a string as it is, a number as its digits; null,
// objects, arrays and booleans give nothing.
std::string ValueText(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    // to_string gives six decimals, and the trailing zeros and a bare point are stripped: 253.0
    // becomes "253.000000" and then "253", 12.5 becomes "12.5", 0.0 becomes "0". Infinities and
    // NaN give nothing.
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (!std::isfinite(v)) return {};
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    return {};
}

std::string FirstValue(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        std::string v = ValueText(object, key);
        // The first key with non-empty text wins, so an empty "id" falls back to "video_id".
        if (!v.empty()) return v;
    }
    return {};
}

// yt-dlp's flat listings give "duration" as seconds (253.0); a list line
// says that the way every other time is said.
std::string DurationText(const Json& object) {
    const std::string text = CleanText(ValueText(object, "duration_string"), kDurationChars);
    if (!text.empty()) return text;
    const auto it = object.find("duration");
    if (it == object.end()) return {};
    if (it->is_number()) {
        const double seconds = it->get<double>();
        // Negative, non-finite or absurdly large numbers give no duration rather than a strange
        // time.
        if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e9) return {};
        return FormatTime(seconds);
    }
    return CleanText(ValueText(object, "duration"), kDurationChars);
}

bool IsHex(std::string_view s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    // Empty text counts as hex; the caller checks the length first.
    return true;
}

std::string LowerHex(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool IsYoutubeId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

std::string CleanText(std::string_view text, size_t maxChars) {
    const std::string valid = RepairUtf8(text);
    std::string out;
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        // Bytes below 0x20 and DEL become spaces. In the repaired UTF-8, the C1 controls U+0080 to
        // U+009F are 0xC2 followed by 0x80 to 0x9F, so each such pair becomes one space.
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            out += ' ';  // a C1 control character
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    // The cap is applied after trimming and can leave a space at its new end, which the loop that
    // follows removes.
    out = CapChars(std::move(out), maxChars);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void ParseYtdlpEntries(std::string_view output, std::vector<VideoEntry>& out) {
    size_t start = 0;
    // Counts the entries already in out before the call, so appends stop at kMaxVideoEntries in
    // total.
    while (start < output.size() && out.size() < kMaxVideoEntries) {
        size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only lines starting with "{" are parsed, so yt-dlp's warnings and errors are skipped
        // without parsing.
        if (line.empty() || line.front() != '{' || line.size() > kMaxLineBytes) continue;
        const Json object = ParseJsonTolerant(RepairUtf8(line));
        if (!object.is_object()) continue;
        VideoEntry e;
        e.videoId = FirstValue(object, {"id", "video_id", "display_id"});
        e.title = CleanText(FirstValue(object, {"title", "fulltitle"}), kTitleChars);
        if (!IsYoutubeId(e.videoId) || e.title.empty()) continue;
        e.channel = CleanText(FirstValue(object, {"channel", "uploader", "uploader_id", "channel_id"}), kChannelChars);
        e.duration = DurationText(object);
        out.push_back(std::move(e));
    }
}

ApiSearchPage ParseApiSearchPage(std::string_view body) {
    ApiSearchPage page;
    const Json doc = ParseJsonTolerant(body);
    if (!doc.is_object()) return page;
    // The token goes back as it came ("CAUQAA==" and all): the address
    // percent-encodes it, so any text is safe there; only its length is held.
    if (std::string token = ValueText(doc, "nextPageToken"); token.size() <= kMaxPageTokenBytes)
        page.nextPageToken = std::move(token);
    const auto items = doc.find("items");
    if (items == doc.end() || !items->is_array()) return page;
    // True even when every item is rejected: an empty result stays distinct from an error answer.
    page.hasItems = true;
    for (const Json& item : *items) {
        if (page.entries.size() >= kMaxVideoEntries) break;
        if (!item.is_object()) continue;
        const auto id = item.find("id");
        const auto snippet = item.find("snippet");
        if (id == item.end() || snippet == item.end()) continue;
        VideoEntry e;
        // A search for videos gives {"kind": ..., "videoId": ...}.
        e.videoId = id->is_object() ? ValueText(*id, "videoId") : std::string();
        // Entities are decoded before cleaning, so a control character they produce still becomes
        // a space.
        e.title = CleanText(DecodeHtmlEntities(ValueText(*snippet, "title")), kTitleChars);
        if (!IsYoutubeId(e.videoId) || e.title.empty()) continue;
        e.channel = CleanText(DecodeHtmlEntities(ValueText(*snippet, "channelTitle")), kChannelChars);
        page.entries.push_back(std::move(e));
    }
    return page;
}

// Returns the first asset with that name, or nullptr; the pointer is valid while assets is
// unchanged.
const ReleaseAsset* ReleaseInfo::find(std::string_view name) const {
    for (const ReleaseAsset& a : assets)
        if (a.name == name) return &a;
    return nullptr;
}

ReleaseInfo ParseReleaseInfo(std::string_view body) {
    ReleaseInfo info;
    const Json doc = ParseJsonTolerant(body);
    if (!doc.is_object()) return info;
    std::string tag = ValueText(doc, "tag_name");
    // The tag is stored in the settings file and compared as text.
    if (tag.size() > 64 || CleanText(tag, 64) != tag) tag.clear();
    info.tag = tag;
    const auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_array()) return info;
    for (const Json& a : *assets) {
        if (info.assets.size() >= 200) break;
        if (!a.is_object()) continue;
        ReleaseAsset asset;
        asset.name = ValueText(a, "name");
        asset.url = ValueText(a, "browser_download_url");
        const auto size = a.find("size");
        // Either an unsigned number or a positive signed integer is taken; anything else leaves
        // the size 0.
        if (size != a.end() && size->is_number_unsigned()) asset.size = size->get<uint64_t>();
        else if (size != a.end() && size->is_number_integer() && size->get<long long>() > 0)
            asset.size = static_cast<uint64_t>(size->get<long long>());
        const std::string digest = ValueText(a, "digest");
        // 71 is the 7 characters of "sha256:" plus 64 hex digits; any other form leaves sha256
        // empty.
        if (digest.size() == 71 && digest.compare(0, 7, "sha256:") == 0 && IsHex(std::string_view(digest).substr(7)))
            asset.sha256 = LowerHex(std::string_view(digest).substr(7));
        // Checked after parsing: an asset with an empty name, or one over 200 characters, is not
        // kept.
        if (asset.name.empty() || asset.name.size() > 200) continue;
        info.assets.push_back(std::move(asset));
    }
    return info;
}

}  // namespace tav
