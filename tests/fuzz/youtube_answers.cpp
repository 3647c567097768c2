// What yt-dlp prints and what the Data API and the releases API answer, read
// as the YouTube code reads them; also pasted addresses and titles made into
// file names. Whatever the bytes: every entry has an identifier fit for an
// address and a file name and a title fit for speech, lists stay bounded, and
// a file name never leaves its folder.
#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "platform/Sha256.h"
#include "youtube/Downloads.h"
#include "youtube/Search.h"
#include "youtube/YoutubeJson.h"

using tavfuzz::Require;

namespace {

bool Speakable(const std::string& s, size_t maxBytes) {
    if (s.size() > maxBytes || !tav::IsValidUtf8(s)) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

void CheckEntries(const std::vector<tav::VideoEntry>& entries) {
    Require(entries.size() <= tav::kMaxVideoEntries, "a bounded list");
    for (const tav::VideoEntry& e : entries) {
        Require(tav::IsYoutubeId(e.videoId), "an identifier");
        Require(!e.title.empty() && Speakable(e.title, 500 * 4), "a title fit for speech");
        Require(Speakable(e.channel, 200 * 4) && Speakable(e.duration, 32 * 4), "channel and duration fit for speech");
        Require(tav::IsValidUtf8(tav::ResultLine(e)), "a list line");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);

    std::vector<tav::VideoEntry> entries;
    tav::ParseYtdlpEntries(text, entries);
    CheckEntries(entries);

    const tav::ApiSearchPage page = tav::ParseApiSearchPage(text);
    CheckEntries(page.entries);
    // The token goes back as it came, so it must arrive in the address as one
    // value of bounded length: encoded, it adds no parameter.
    const std::string url = tav::ApiSearchUrl("http://h", "q", "k", page.nextPageToken);
    const std::string sent = url.substr(url.find("&key=k") + 6);
    Require(page.nextPageToken.size() <= 4096 &&
                (page.nextPageToken.empty() ? sent.empty() : sent.rfind("&pageToken=", 0) == 0) &&
                sent.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%", 11) ==
                    std::string::npos,
            "a page token that goes into an address as one value");

    const tav::ReleaseInfo release = tav::ParseReleaseInfo(text);
    Require(release.tag.size() <= 64 && Speakable(release.tag, 64), "a tag fit for the settings file");
    Require(release.assets.size() <= 200, "a bounded asset list");
    for (const tav::ReleaseAsset& a : release.assets)
        Require(a.sha256.empty() || a.sha256.size() == 64, "a whole checksum");
    const std::string sum = tav::FindSha256For(text, "yt-dlp");
    Require(sum.empty() || (sum.size() == 64 && sum.find_first_not_of("0123456789abcdef") == std::string::npos),
            "a checksum of hex digits");

    std::string id;
    bool playlist = false, channel = false;
    if (tav::ParseYoutubeUrl(text, id, playlist, channel)) Require(!id.empty(), "an identifier was found");
    Require(!(playlist && channel), "one kind of address");

    const std::string name = tav::SafeTitle(text);
    Require(!name.empty() && name.size() <= 200 && tav::IsValidUtf8(name), "a bounded file name");
    Require(name.find('/') == std::string::npos && name.find("..") == std::string::npos && name.front() != '.',
            "a name that stays in its folder");
    for (unsigned char c : name) Require(c >= 0x20 && c != 0x7F, "no control characters in a file name");
    return 0;
}
