#pragma once
// The release check: the newest published release, whether it is another
// build than this one, and which of its downloads fits this copy.
#include <cstdint>
#include <string>
#include <string_view>

namespace tav {

// Built on a worker thread and handed to the UI thread in msg::ReleaseChecked.
struct ReleaseCheckResult {
    bool updateAvailable = false;   // the newest release is not this build
    std::string version;            // of the newest release
    std::string commit;             // named in its notes, may be empty
    std::string archiveUrl;         // the portable archive for this system, may be empty
    std::string archiveName;
    uint64_t archiveSize = 0;       // as the release lists it; 0 when it does not say
    std::string archiveSha256;      // the digest published with the asset (64 lower-case hex), may be empty
    std::string checksumUrl;        // a checksum file published for the archive, may be empty
    std::string packageUrl;         // a Debian package, may be empty
    std::string pageUrl;            // the release's web page, may be empty
    std::string notes;              // the release notes
    std::string error;              // non-empty when the check failed
    bool automatic = false;         // the start-up check, not the menu command
    bool secureSource = true;       // the list came over https: downloads must too
};

struct BuildIdentity {
    std::string version;
    std::string commit;  // empty: compare by version only
};
BuildIdentity RunningBuild();

inline constexpr const char* kConnectFailedText = "Failed to connect to GitHub. Please check your internet connection.";
inline constexpr const char* kNoReleasesText = "No releases found.";
inline constexpr const char* kNoDownloadText = "No Linux download available for this release.";

// Reads the API's answer (a list of releases, newest first) without any
// network: the newest release, the comparison with build, the downloads.
ReleaseCheckResult ReadReleaseList(std::string_view body, const BuildIdentity& build);

// The commit ("commit 1a2b3c4...") and the version ("**Version:** 1.2.3")
// named in release notes; empty when they are not there.
std::string CommitInNotes(std::string_view notes);
std::string VersionInNotes(std::string_view notes);

// Equality only: a release whose commit (when its notes name one and this
// build knows its own) or else whose version differs is an update, older or
// newer alike.
bool IsOtherBuild(const std::string& version, const std::string& commit, const BuildIdentity& build);

// "<host>/repos/<owner/name>/releases": TAVROLUNE_RELEASES_URL and
// TAVROLUNE_RELEASES_REPOSITORY from the environment, else the defaults set
// in CMake. A repository that is not "owner/name" is ignored.
std::string ReleasesEndpoint();

// The whole check against endpoint: GET with the API's headers, bounded by
// timeoutMs in all, then ReadReleaseList.
ReleaseCheckResult CheckForRelease(const std::string& endpoint, const BuildIdentity& build,
                                   long timeoutMs = 30000);

}  // namespace tav
