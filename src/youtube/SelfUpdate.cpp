/*
 * Keeps a private copy of yt-dlp current from the latest GitHub release. StartYtdlpUpdate runs as
 * a background job: it waits about five seconds, builds the configuration and calls UpdateYtdlp.
 * UpdateYtdlp reads the release, returns UpToDate when the tag matches an executable copy, and
 * otherwise insists on a published SHA-256 and, where required, https. It then downloads to
 * "yt-dlp.new", checks the size and hash, makes the file executable and syncs it, test-runs it
 * with "--version", and renames it over the old copy. On Installed, the path and tag are stored
 * through the UI thread; a Refused result is spoken to the user.
 */
#include "youtube/SelfUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>


#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "i18n/Translate.h"
#include "platform/Log.h"
#include "platform/UiThread.h"
#include "platform/Http.h"
#include "platform/Paths.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "platform/Sha256.h"
#include "youtube/Jobs.h"
#include "youtube/Ytdlp.h"
#include "youtube/YoutubeJson.h"

namespace tav {

namespace {

// The GitHub REST path of the yt-dlp/yt-dlp repository's latest release.
constexpr const char* kReleasePath = "/repos/yt-dlp/yt-dlp/releases/latest";
constexpr const char* kChecksumAsset = "SHA2-256SUMS";
// The largest download accepted: 256 MiB.
constexpr uint64_t kMaxProgramBytes = 256ull << 20;

YtdlpUpdateResult Failed(std::string tag, std::string reason) {
    YtdlpUpdateResult r;
    r.outcome = YtdlpUpdateOutcome::Failed;
    r.tag = std::move(tag);
    r.reason = std::move(reason);
    return r;
}

// Builds on Failed and keeps the told text, which StartYtdlpUpdate uses to choose the spoken
// message.
YtdlpUpdateResult Refused(std::string tag, std::string reason, const char* told) {
    YtdlpUpdateResult r = Failed(std::move(tag), std::move(reason));
    r.outcome = YtdlpUpdateOutcome::Refused;
    r.told = told;
    return r;
}

// Returns 0 for a missing or non-regular file, so the size check below rejects it, since an asset
// size of 0 is refused earlier.
uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

// What the release says the file's SHA-256 is: the asset's own digest, else
// its line in the release's checksum list. known is false when the release
// lists a checksum that cannot be had (the list is missing the file or will
// not download): nothing is installed then.
std::string ExpectedSha256(const ReleaseInfo& info, const ReleaseAsset& asset, bool& known) {
    known = true;
    // An asset's own digest takes precedence, and the checksum list is downloaded only when the
    // asset has none.
    if (!asset.sha256.empty()) return asset.sha256;
    const ReleaseAsset* sums = info.find(kChecksumAsset);
    if (!sums) {
        known = false;
        return {};
    }
    HttpRequest request;
    request.url = sums->url;
    request.maxBytes = 1u << 20;
    request.totalTimeoutMs = 60000;
    request.failOnHttpError = true;
    // A list address that is not HTTP is not fetched, so its empty response leaves known false.
    const HttpResponse response = IsHttpUrl(sums->url) ? HttpFetch(request) : HttpResponse{};
    std::string sha = response.ok() ? FindSha256For(response.body, asset.name) : std::string();
    // known is also false when the list downloads but has no line for this asset.
    known = !sha.empty();
    return sha;
}

// Flushes the new file's contents to disk so that, after the rename, the program's path does not
// point to data that was never written.
bool SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

// Resolves the base address like YoutubeApiBase: the environment override when IsHttpUrl accepts
// it, with trailing slashes trimmed.
std::string GithubApiBase() {
    const char* v = std::getenv("TAVROLUNE_GITHUB_API_URL");
    std::string base = v && IsHttpUrl(v) ? v : "https://api.github.com";
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// When python3 is present, the asset named "yt-dlp" is chosen whatever the processor. Otherwise
// the machine decides, so "armv7l" gives "yt-dlp_linux_armv7l". An unknown machine gives an empty
// name, which UpdateYtdlp reports as Failed.
std::string ChooseYtdlpAsset(bool havePython3, std::string_view machine) {
    if (havePython3) return "yt-dlp";
    if (machine == "x86_64") return "yt-dlp_linux";
    if (machine == "aarch64" || machine == "arm64") return "yt-dlp_linux_aarch64";
    if (machine == "armv7l") return "yt-dlp_linux_armv7l";
    return {};
}

std::string ChooseYtdlpAsset() {
    const char* path = std::getenv("PATH");
    utsname u{};
    uname(&u);
    // An unset PATH is searched as empty, so python3 counts as absent.
    return ChooseYtdlpAsset(!FindProgramOnPath("python3", path ? path : "").empty(), u.machine);
}

std::string ReadYtdlpVersion() {
    IniFile ini;
    ini.load(ActiveSettingsPath());
    // The stored tag is capped at 64 characters.
    return CapChars(ini.getString("YouTube", "YtdlpVersion"), 64);
}

// Loads, sets and saves the file, so other keys in it are kept; the result is that of the save.
bool WriteYtdlpVersion(const std::string& tag) {
    IniFile ini;
    ini.load(ActiveSettingsPath());
    ini.setString("YouTube", "YtdlpVersion", tag);
    return ini.save(ActiveSettingsPath());
}

YtdlpUpdateResult UpdateYtdlp(const YtdlpUpdateConfig& config) {
    HttpRequest request;
    request.url = config.apiBase + kReleasePath;
    request.headers = {"Accept: application/vnd.github+json"};
    request.maxBytes = 4u << 20;
    request.totalTimeoutMs = 30000;
    const HttpResponse answer = HttpFetch(request);
    if (!answer.ok()) return {};
    const ReleaseInfo info = ParseReleaseInfo(answer.body);
    if (info.tag.empty()) return {};

    const std::string target = config.dataFolder + "/yt-dlp";
    // The release counts as current only when the tag matches and the installed file is
    // executable, so a deleted copy is fetched again even under the same tag.
    if (info.tag == config.installedTag && IsExecutableFile(target)) {
        YtdlpUpdateResult r;
        r.outcome = YtdlpUpdateOutcome::UpToDate;
        r.tag = info.tag;
        r.path = target;
        return r;
    }
    const ReleaseAsset* asset = config.assetName.empty() ? nullptr : info.find(config.assetName);
    if (!asset || !IsHttpUrl(asset->url)) return Failed(info.tag, "the release has no " + config.assetName);
    // The declared size must be usable because it both caps the download and is checked against
    // the file afterwards.
    if (asset->size == 0 || asset->size > kMaxProgramBytes) return Failed(info.tag, "the release gives no usable size");
    // As the program's own updater: a program is installed only against a
    // published SHA-256, and only from https when the release list came so.
    const bool secure = config.requireHttps || StartsWithNoCase(config.apiBase, "https://");
    const ReleaseAsset* sums = asset->sha256.empty() ? info.find(kChecksumAsset) : nullptr;
    for (const ReleaseAsset* file : {asset, sums})
        if (file && secure && !StartsWithNoCase(file->url, "https://"))
            return Refused(info.tag, "the release offers " + file->name + " over plain http: " + file->url,
                           kYtdlpInsecureText);
    // With no digest anywhere the result is Refused and the user is told. A list that exists but
    // cannot be read is only Failed, below.
    if (asset->sha256.empty() && !sums)
        return Refused(info.tag, "the release publishes no SHA-256 for " + asset->name, kYtdlpNoChecksumText);
    bool shaKnown = true;
    const std::string sha = ExpectedSha256(info, *asset, shaKnown);
    if (!shaKnown) return Failed(info.tag, "the published checksum could not be read");

    if (!MakeFolders(config.dataFolder)) return Failed(info.tag, "the data folder cannot be made");
    // The download goes next to the target, so the final rename stays in the same folder and
    // replaces the old copy in one step.
    const std::string temporary = target + ".new";
    HttpRequest download;
    download.url = asset->url;
    // The declared size caps the download, so a larger answer is cut off and then fails the size
    // check.
    download.maxBytes = asset->size;
    download.totalTimeoutMs = 0;  // a slow line takes long; a stall still ends it
    download.failOnHttpError = true;
    if (!HttpDownload(download, temporary).ok()) return Failed(info.tag, "the download failed");
    // Each rejection after the download removes the temporary file.
    auto reject = [&](const std::string& why) {
        std::remove(temporary.c_str());
        return Failed(info.tag, why);
    };
    if (FileSize(temporary) != asset->size) return reject("the download has the wrong size");
    if (Sha256OfFile(temporary) != sha) return reject("the download does not match its checksum");
    // The file is made executable (0755) and synced before its test run.
    if (chmod(temporary.c_str(), 0755) != 0 || !SyncFile(temporary)) return reject("the download cannot be made executable");
    // A copy that does not run here (an interpreter too old, a foreign
    // processor) must not replace one that does.
    YtdlpLimits limits;
    limits.outputTimeout = std::chrono::seconds(60);
    limits.exitWait = std::chrono::seconds(10);
    limits.maxOutputBytes = 64u << 10;
    // The test run is capped at 60 s without output, 10 s to exit and 64 KiB of output.
    if (!RunProgram(temporary, {"--version"}, limits).succeeded()) return reject("the new copy does not run");
    // The rename replaces an existing yt-dlp in place.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return reject("the new copy cannot be put in place");
    YtdlpUpdateResult r;
    r.outcome = YtdlpUpdateOutcome::Installed;
    r.tag = info.tag;
    r.path = target;
    return r;
}

void StartYtdlpUpdate(AppSettings& settings) {
    // The settings live as long as the program; the job ends before it does.
    StartYoutubeJob([&settings] {
        const CancelToken* cancel = CurrentCancelToken();
        // Waits 5 s in 100 ms steps, checking for a cancel at each step, so the program's end is
        // not held up by the delay.
        for (int i = 0; i < 50; ++i) {
            if (cancel && cancel->cancelled()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The installed tag comes from the settings file, so the same release is not downloaded
        // twice.
        YtdlpUpdateConfig config{GithubApiBase(), DataFolderPath(), ReadYtdlpVersion(), ChooseYtdlpAsset()};
        const YtdlpUpdateResult r = UpdateYtdlp(config);
        if (r.outcome == YtdlpUpdateOutcome::Failed || r.outcome == YtdlpUpdateOutcome::Refused)
            WriteLog("YTDLP", "Update to " + r.tag + " not installed: " + r.reason);
        // A refusal stays until the release changes: the user learns why
        // their yt-dlp is not brought up to date.
        if (r.outcome == YtdlpUpdateOutcome::Refused)
            CallOnUi([insecure = r.told == kYtdlpInsecureText] {
                Speak(Translate(insecure ? kYtdlpInsecureText : kYtdlpNoChecksumText));
            });
        if (r.outcome != YtdlpUpdateOutcome::Installed) return;
        // The new path is applied on the job's thread, before the UI thread updates the settings.
        SetYtdlpPath(r.path);
        // The version tag is written only after an install, so a failed or refused update is tried
        // again on the next run.
        CallOnUi([&settings, tag = r.tag, path = r.path] {
            settings.youtube.YtdlpPath = path;
            WriteYtdlpVersion(tag);
        });
    });
}

}  // namespace tav
