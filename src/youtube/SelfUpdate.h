#pragma once
// Keeping yt-dlp current: YouTube changes often, and the distribution's copy
// falls behind. At every start, 5 seconds in, the newest release is asked
// for; when its tag differs from the one installed last (or our copy is
// gone) the release's Linux program is downloaded into the data folder,
// checked (size, the SHA-256 the release publishes, that it runs) and
// renamed into place. Any failure leaves the old copy as it was. Silent,
// except when a release is refused for what it lacks (no published SHA-256,
// files offered over plain http when the release list came over https):
// the log and the user are told why.
#include <string>
#include <string_view>

namespace tav {

struct AppSettings;

// The releases API, TAVROLUNE_GITHUB_API_URL or the real one (no trailing "/").
std::string GithubApiBase();

// Which file of a release to install: the "yt-dlp" zipapp where python3 is
// on the PATH (it runs on any processor and is small), else the standalone
// build for this processor ("yt-dlp_linux", "yt-dlp_linux_aarch64",
// "yt-dlp_linux_armv7l"); empty when there is none.
std::string ChooseYtdlpAsset(bool havePython3, std::string_view machine);
std::string ChooseYtdlpAsset();

// The tag installed last: YtdlpVersion in section YouTube of the settings
// file, read and written there directly (UI thread for the write).
std::string ReadYtdlpVersion();
bool WriteYtdlpVersion(const std::string& tag);


struct YtdlpUpdateConfig {
    std::string apiBase;       // GithubApiBase()
    std::string dataFolder;    // the copy goes to dataFolder + "/yt-dlp"
    std::string installedTag;  // ReadYtdlpVersion()
    std::string assetName;     // ChooseYtdlpAsset()
    // The release's files must come over https. Always so when apiBase is an
    // https address, as the program's own updater holds its releases to.
    bool requireHttps = false;
};
// Refused: the release lacks what makes it safe to install; nothing was
// downloaded, and trying again will not help until the release changes.
enum class YtdlpUpdateOutcome { NoRelease, UpToDate, Installed, Failed, Refused };
struct YtdlpUpdateResult {
    YtdlpUpdateOutcome outcome = YtdlpUpdateOutcome::NoRelease;
    std::string tag;
    std::string path;    // the installed copy
    std::string reason;  // why it failed, for the log
    std::string told;    // for a refusal: what the user is told (English, to be translated)
};

// What the user hears when a release is refused.
inline constexpr const char* kYtdlpNoChecksumText =
    "The yt-dlp update was not installed: its release publishes no SHA-256 checksum to check it with.";
inline constexpr const char* kYtdlpInsecureText =
    "The yt-dlp update was not installed: its release is not offered over a secure (https) connection.";
// One check and, when needed, one installation. Blocking; any thread.
YtdlpUpdateResult UpdateYtdlp(const YtdlpUpdateConfig& config);

// At start-up: the check on a thread of its own after 5 seconds; a new copy
// becomes the yt-dlp in use and its tag is stored.
void StartYtdlpUpdate(AppSettings& settings);

}  // namespace tav
