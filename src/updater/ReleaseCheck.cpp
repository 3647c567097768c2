/*
 * Reads the releases API's answer into a ReleaseCheckResult, and fetches that answer.
 * CheckForRelease downloads the list with bounded time and size and passes the body to
 * ReadReleaseList. ReadReleaseList takes the first object in the array as the newest release and
 * reads its version and commit from the notes. It then picks this system's downloads through
 * ChooseAssets and compares the release with the running build. Texts from the release are capped
 * or filtered before they are stored.
 */
#include "updater/ReleaseCheck.h"

#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/Http.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "updater/BuildInfo.h"

namespace tav {

namespace {

// Texts from the release that reach a message box or the screen reader.
constexpr size_t kMaxVersionBytes = 64;
constexpr size_t kMaxCommitChars = 40;
constexpr size_t kMaxNotesBytes = 64 * 1024;

// Lower-case only: digests are lower-cased before this check, and "commit 1A2b" in notes yields
// just "1".
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string StringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// A value the Json type does not hold as an unsigned number gives 0, which the rest of the updater
// reads as an unknown size.
uint64_t SizeMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned()) return 0;
    return it->get<uint64_t>();
}

// Control characters out, at most max bytes, never ending inside a UTF-8 sequence.
std::string Printable(std::string_view text, size_t max) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        out += c;
    }
    // Steps back over UTF-8 continuation bytes. In "abcdéf" with max 5, é fills bytes 4 and 5, so
    // cut moves from 5 to 4 and the result is "abcd".
    if (out.size() > max) {
        size_t cut = max;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::string HttpUrlMember(const Json& object, const char* key) {
    std::string url = StringMember(object, key);
    return IsHttpUrl(url) && url.find_first_of(" \t\r\n") == std::string::npos ? url : std::string();
}

// Builds for other systems, which a Linux copy never takes.
constexpr std::array kOtherSystems = {"windows", "win64", "win32", "win-", "-win", "macos", "darwin", "mac-", "-mac"};
// Processor names release files carry; a file naming another than ours is not for us.
constexpr std::array kProcessors = {"x86_64", "amd64", "aarch64", "arm64", "armhf", "armv7", "i386",
                                    "i686", "riscv64", "ppc64le", "s390x"};

// A processor named in the file name that is not ours rejects the file, and a name with no
// processor passes. On x86_64, "tav-amd64.tgz" passes through the alias, "tav-arm64.tgz" fails,
// and "tav.tgz" passes.
bool ForThisProcessor(std::string_view lowerName) {
    const std::string ours = ToLowerAscii(std::string(BuildProcessor()));
    for (const char* p : kProcessors) {
        if (!Contains(lowerName, p)) continue;
        const bool same = ours == p || (ours == "x86_64" && std::string_view(p) == "amd64") ||
                          (ours == "aarch64" && std::string_view(p) == "arm64");
        if (!same) return false;
    }
    return true;
}

// Accepts exactly "sha256:" plus 64 hex digits in any case and returns the digits lower-cased.
// Anything else gives empty, so the sum then has to come from a checksum file.
std::string Sha256FromDigest(const std::string& digest) {
    const std::string lower = ToLowerAscii(digest);
    if (lower.size() != 7 + 64 || lower.compare(0, 7, "sha256:") != 0) return {};
    for (size_t i = 7; i < lower.size(); ++i)
        if (!IsHex(lower[i])) return {};
    return lower.substr(7);
}

// A tarball whose name says linux beats the first one that names no system, so "tav.tar.gz"
// followed by "tav-linux.tgz" picks the second. The chosen asset then supplies the URL, name, size
// and digest.
void ChooseAssets(const Json& release, ReleaseCheckResult& r) {
    auto assets = release.find("assets");
    if (assets == release.end() || !assets->is_array()) return;
    const Json* archive = nullptr;
    const Json* generic = nullptr;
    for (const Json& asset : *assets) {
        if (!asset.is_object()) continue;
        const std::string name = ToLowerAscii(StringMember(asset, "name"));
        const std::string url = HttpUrlMember(asset, "browser_download_url");
        if (name.empty() || url.empty()) continue;
        bool other = false;
        for (const char* s : kOtherSystems) other = other || Contains(name, s);
        if (other || !ForThisProcessor(name)) continue;
        if (EndsWith(name, ".deb")) {
            r.packageUrl = url;  // a later one replaces an earlier one
        } else if (EndsWith(name, ".tar.gz") || EndsWith(name, ".tgz")) {
            if (Contains(name, "linux")) archive = &asset;
            else if (!generic) generic = &asset;
        }
    }
    if (!archive) archive = generic;
    if (!archive) return;
    r.archiveUrl = HttpUrlMember(*archive, "browser_download_url");
    r.archiveName = StringMember(*archive, "name");
    r.archiveSize = SizeMember(*archive, "size");
    r.archiveSha256 = Sha256FromDigest(StringMember(*archive, "digest"));
    // A checksum file beside it: "<archive>.sha256", else a list of sums.
    const std::string sidecar = ToLowerAscii(r.archiveName) + ".sha256";
    std::string sums;
    // This second pass looks at every asset, including those skipped above. A sidecar match wins
    // over the first sums list. Names are compared lower-cased, so "Tav.tgz" pairs with
    // "tav.tgz.sha256".
    for (const Json& asset : *assets) {
        if (!asset.is_object()) continue;
        const std::string name = ToLowerAscii(StringMember(asset, "name"));
        const std::string url = HttpUrlMember(asset, "browser_download_url");
        if (url.empty()) continue;
        if (name == sidecar) r.checksumUrl = url;
        else if (sums.empty() && (name == "sha256sums" || name == "sha256sums.txt")) sums = url;
    }
    if (r.checksumUrl.empty()) r.checksumUrl = sums;
}

}  // namespace

BuildIdentity RunningBuild() { return {std::string(BuildVersion()), std::string(BuildCommit())}; }

// Returns the hex run after the first "commit " that is followed by one, at most 40 characters.
// For example, "commit message, commit abc1234" gives "abc1234".
std::string CommitInNotes(std::string_view notes) {
    constexpr std::string_view key = "commit ";
    for (size_t at = notes.find(key); at != std::string_view::npos; at = notes.find(key, at + 1)) {
        size_t end = at + key.size();
        while (end < notes.size() && IsHex(notes[end])) ++end;
        if (end > at + key.size())
            return std::string(notes.substr(at + key.size(), std::min(end - at - key.size(), kMaxCommitChars)));
    }
    return {};
}

// Takes digits and dots only, so "**Version:** v1.2" yields nothing at that spot and the scan
// moves on.
std::string VersionInNotes(std::string_view notes) {
    constexpr std::string_view key = "**Version:** ";
    for (size_t at = notes.find(key); at != std::string_view::npos; at = notes.find(key, at + 1)) {
        size_t end = at + key.size();
        while (end < notes.size() && (std::isdigit(static_cast<unsigned char>(notes[end])) || notes[end] == '.'))
            ++end;
        if (end > at + key.size())
            return std::string(notes.substr(at + key.size(), std::min(end - at - key.size(), kMaxVersionBytes)));
    }
    return {};
}

// Comparing seven-character prefixes makes a short and a full hash of one commit equal, e.g.
// "abc1234" and "abc1234def…". When either side has no commit, the version strings decide,
// compared exactly.
bool IsOtherBuild(const std::string& version, const std::string& commit, const BuildIdentity& build) {
    if (!commit.empty() && !build.commit.empty())
        return commit.substr(0, 7) != build.commit.substr(0, 7);
    return version != build.version;
}

// An empty body stands for a failed fetch and is reported as a connection failure. A body that is
// not an array, or an array without objects, means no releases.
ReleaseCheckResult ReadReleaseList(std::string_view body, const BuildIdentity& build) {
    ReleaseCheckResult r;
    if (body.empty()) {
        r.error = kConnectFailedText;
        return r;
    }
    const Json list = ParseJsonTolerant(body);
    const Json* release = nullptr;
    if (list.is_array())
        for (const Json& item : list)
            if (item.is_object()) {
                release = &item;
                break;
            }
    if (!release) {
        r.error = kNoReleasesText;
        return r;
    }
    // Notes are cut to 64 KiB before the commit and version markers are looked for, so a marker
    // past that point is not found.
    r.notes = StringMember(*release, "body").substr(0, kMaxNotesBytes);
    r.commit = CommitInNotes(r.notes);
    r.version = VersionInNotes(r.notes);
    if (r.version.empty()) {
        std::string tag = StringMember(*release, "tag_name");
        if (!tag.empty() && (tag[0] == 'v' || tag[0] == 'V')) tag.erase(0, 1);
        r.version = Printable(tag, kMaxVersionBytes);
    }
    r.pageUrl = HttpUrlMember(*release, "html_url");
    ChooseAssets(*release, r);
    if (r.archiveUrl.empty() && r.packageUrl.empty()) {
        r.error = kNoDownloadText;
        return r;
    }
    r.updateAvailable = IsOtherBuild(r.version, r.commit, build);
    return r;
}

std::string ReleasesEndpoint() {
    const char* host = std::getenv("TAVROLUNE_RELEASES_URL");
    std::string base = host && *host ? host : std::string(DefaultReleasesHost());
    while (!base.empty() && base.back() == '/') base.pop_back();
    const char* repo = std::getenv("TAVROLUNE_RELEASES_REPOSITORY");
    std::string repository = repo && *repo ? repo : std::string(DefaultReleasesRepository());
    // owner/name of letters, digits, "-", "_" and ".", nothing that changes the path.
    const size_t slash = repository.find('/');
    bool valid = slash != std::string::npos && slash > 0 && slash + 1 < repository.size() &&
                 repository.find('/', slash + 1) == std::string::npos && repository.find("..") == std::string::npos;
    for (char c : repository)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '/');
    if (!valid) repository = std::string(DefaultReleasesRepository());
    return base + "/repos/" + repository + "/releases";
}

// Connect time is at most 15 s. The stall window is timeoutMs in seconds, clamped to 1..20, so
// 30000 gives 20 and 500 gives 1. secureSource follows the endpoint's scheme, and PrepareUpdate
// uses it to require https downloads.
ReleaseCheckResult CheckForRelease(const std::string& endpoint, const BuildIdentity& build, long timeoutMs) {
    HttpRequest request;
    request.url = endpoint;
    request.headers = {"Accept: application/vnd.github.v3+json"};
    request.totalTimeoutMs = timeoutMs;
    request.connectTimeoutMs = std::min(timeoutMs, 15000L);
    request.lowSpeedSeconds = std::max(1L, std::min(timeoutMs / 1000, 20L));
    request.maxBytes = 8u << 20;
    const HttpResponse response = HttpFetch(request);
    // The status is not looked at: an error page reads as no releases.
    ReleaseCheckResult r = ReadReleaseList(response.ok() ? std::string_view(response.body) : std::string_view(), build);
    r.secureSource = StartsWithNoCase(endpoint, "https://");
    return r;
}

}  // namespace tav
