// The releases API's answer as the release check reads it, and the checksum
// files a release publishes: whatever the server says, the texts that reach
// a message box stay short and plain, and only web addresses become downloads.
#include <cctype>

#include "FuzzSupport.h"
#include "platform/Http.h"
#include "updater/ReleaseCheck.h"
#include "platform/Sha256.h"

using tavfuzz::Require;

namespace {

bool LowerHex(const std::string& s, size_t size) {
    if (s.size() != size) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    return true;
}

bool Plain(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

bool Download(const std::string& url) {
    return url.empty() || (tav::IsHttpUrl(url) && url.find_first_of(" \t\r\n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    const tav::ReleaseCheckResult r = tav::ReadReleaseList(text, {"1.0.12", "abc1234"});
    Require(r.version.size() <= 64 && Plain(r.version), "the version is short and plain");
    Require(r.commit.size() <= 40, "the commit is short");
    Require(r.archiveSha256.empty() || LowerHex(r.archiveSha256, 64), "a published sum is 64 hex digits");
    Require(Download(r.archiveUrl) && Download(r.packageUrl) && Download(r.checksumUrl) && Download(r.pageUrl),
            "downloads are web addresses");
    Require(r.error.empty() == (!r.archiveUrl.empty() || !r.packageUrl.empty()),
            "a release without a download is an error, one with a download is not");
    Require(!r.updateAvailable || r.error.empty(), "a failed check offers nothing");

    const std::string sum = tav::FindSha256For(text, "tavrolune-1.0.13-linux-x86_64.tar.gz");
    Require(sum.empty() || LowerHex(sum, 64), "a sum from a sums file is 64 hex digits");
    return 0;
}
