/*
 * Downloads, verifies and unpacks a release beside a portable copy, then hands the folder swap to
 * a shell script that runs after the program ends. PrepareUpdate runs on a worker thread and
 * publishes its stage and byte counts through UpdateProgress. It makes a hidden staging folder
 * next to the program folder, gets the expected SHA-256, downloads, checks size and sum, and
 * unpacks. StartFolderSwap only acts on a successful PrepareUpdate result: it writes the lists and
 * kSwapScript into that staging folder and spawns /bin/sh detached. The copy the script starts
 * learns the outcome through UpdateOutcomeAtStart.
 */
#include "updater/UpdateInstall.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Sha256.h"

// Declared here because the POSIX headers need not declare it. StartFolderSwap builds the child's
// environment from it.
extern char** environ;

namespace tav {

// The script runs from the staging folder it is written into, so its final rm of that folder
// removes the script too. carry_back depends on release-entries to tell the release's own entries
// from moved user files.
const char* const kSwapScript = R"SH(#!/bin/sh
# Puts an unpacked Tavrolune release in place of a portable copy once the
# running copy has ended, carries the user's files over untouched (settings,
# database and whatever else is not part of the release, also inside lib/),
# and starts the new copy. When a step fails, the old copy is put back as it
# was and started, told why in TAVROLUNE_UPDATE_FAILED.
#   sh update.sh PID PROGRAM_FOLDER STAGING_FOLDER NEW_FOLDER
# STAGING_FOLDER/release-entries names the release's own entries, one a line:
# "name" in the top folder, "lib/name" inside lib/; STAGING_FOLDER/user-files
# the user's own files, which a release never replaces. Every move is a rename
# on one file system; "mv -T" fails on a name that exists rather than moving
# into it.
set -u
pid=$1 dir=$2 stage=$3 new=$4
list=$stage/release-entries
exe=tavrolune

alive() {
    kill -0 "$1" 2>/dev/null || return 1
    # A zombie has ended; only its parent has not collected it yet.
    state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null)
    [ "$state" != Z ]
}

exists() { [ -e "$1" ] || [ -L "$1" ]; }

in_release() {
    while IFS= read -r line; do
        [ "$line" = "$1" ] && return 0
    done < "$list"
    return 1
}

# Moves the entries of folder $1 that folder $2 lacks into $2.
carry() {
    { [ -d "$1" ] && [ ! -L "$1" ]; } || return 0
    for f in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        exists "$f" || continue
        exists "$2/${f##*/}" && continue
        mv -T -- "$f" "$2/${f##*/}" || return 1
    done
    return 0
}

# Moves back what carry moved: the entries of $1 that are not the release's
# own (names prefixed with $3 in the list) into $2.
carry_back() {
    { [ -d "$1" ] && [ ! -L "$1" ] && [ -d "$2" ]; } || return 0
    for f in "$1"/* "$1"/.[!.]* "$1"/..?*; do
        exists "$f" || continue
        in_release "$3${f##*/}" && continue
        exists "$2/${f##*/}" && continue
        mv -T -- "$f" "$2/${f##*/}"
    done
}

start() {
    cd "$1" 2>/dev/null || cd /
    env -u TAVROLUNE_UPDATE_FAILED -u TAVROLUNE_UPDATE_INSTALLED "$2" "$1/$exe" </dev/null >/dev/null 2>&1 &
}

give_up() {
    carry_back "$new/lib" "$dir/lib" "lib/"
    carry_back "$new" "$dir" ""
    start "$dir" "TAVROLUNE_UPDATE_FAILED=$1"
    rm -rf -- "$stage"
    exit 1
}

n=0
while alive "$pid"; do
    n=$((n + 1))
    if [ "$n" -ge 600 ]; then
        # Still running after a minute: it stays as it is.
        rm -rf -- "$stage"
        exit 1
    fi
    sleep 0.1
done

{ [ -f "$list" ] && [ -d "$new" ] && [ -d "$dir" ]; } || give_up "The unpacked update was missing."
# The user's files win: a new folder that holds one is not put in place.
while IFS= read -r own; do
    [ -n "$own" ] && exists "$new/$own" && give_up "The update holds $own, one of your own files."
done < "$stage/user-files"
if [ -d "$new/lib" ] && [ ! -L "$new/lib" ]; then
    carry "$dir/lib" "$new/lib" || give_up "Could not move the files in lib into the new version."
fi
carry "$dir" "$new" || give_up "Could not move the settings and other files into the new version."
mv -T -- "$dir" "$stage/previous" || give_up "Could not move the old version aside."
if ! mv -T -- "$new" "$dir"; then
    mv -T -- "$stage/previous" "$dir"
    give_up "Could not put the new version in place."
fi
start "$dir" TAVROLUNE_UPDATE_INSTALLED=1
rm -rf -- "$stage"
exit 0
)SH";

namespace {

// Keeps a lone "/" so the root is never emptied. "/opt/tav//" becomes "/opt/tav", which keeps
// ParentOf and the script's paths consistent.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Works on the plain string: "/opt/tav" gives "/opt", "/tav" gives "/", and a name without a slash
// gives ".".
std::string ParentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string DownloadFailure(const HttpResponse& r) {
    switch (r.error) {
        case HttpError::Timeout: return "The server stopped sending.";
        case HttpError::Connect: return "The server could not be reached.";
        case HttpError::Status: return "The server answered with status " + std::to_string(r.status) + ".";
        case HttpError::TooLarge: return "The download is larger than the release says it is.";
        case HttpError::TooManyRedirects: return "The download was redirected too many times.";
        case HttpError::LocalRedirect:
            return "The download was redirected from the internet to this machine or its network, which is refused.";
        case HttpError::Tls: return "The secure connection to the server failed.";
        case HttpError::File: return "The download could not be saved beside the program.";
        case HttpError::BadUrl: return "The download address cannot be used.";
        default: return "The connection broke off before the whole file arrived.";
    }
}

// Uses lstat, so a symbolic link named like the program does not count. The file must be regular
// and have the owner's execute bit set.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The entries of folder as the script's list names them (prefix + name).
void ListEntries(const std::string& folder, const std::string& prefix, std::string& out) {
    // Errors end the listing silently, so a release without lib/ adds nothing. Hidden entries are
    // listed too, since directory_iterator skips only "." and "..".
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out += prefix + it->path().filename().string() + "\n";
}

}  // namespace

// Each step either advances progress.stage or returns through fail, so every return leaves the
// stage at Finished. No download starts before there is a sum to check it against.
PreparedUpdate PrepareUpdate(const ReleaseCheckResult& release, const std::string& programFolder,
                             UpdateProgress& progress, const UpdateOptions& options) {
    PreparedUpdate u;
    u.programFolder = WithoutTrailingSlash(programFolder);
    u.version = release.version;
    // fail removes the staging folder and clears staging and newFolder, so a failed result never
    // names removed paths. It also samples cancelled, so a Cancel during any step makes ok() false
    // whatever the message says.
    const auto fail = [&](std::string error, bool download = false) {
        u.error = std::move(error);
        u.downloadFailed = download;
        u.cancelled = progress.cancel.cancelled();
        DiscardUpdate(u);
        u.staging.clear();
        u.newFolder.clear();
        progress.stage.store(UpdateStage::Finished);
        return u;
    };
    const auto secure = [&](const std::string& url) {
        return !release.secureSource || StartsWithNoCase(url, "https://");
    };
    if (release.archiveUrl.empty()) return fail(kNoDownloadText);
    if (!secure(release.archiveUrl) || !secure(release.checksumUrl))
        return fail("The release's files are not offered over a secure (https) connection.");

    // The new folder is made beside the program, so the swap is a rename.
    const std::string parent = ParentOf(u.programFolder);
    // The script renames the program folder, which needs write access to its parent. It also moves
    // the user's files out of the folder, which needs write access to the folder itself.
    if (::access(parent.c_str(), W_OK | X_OK) != 0 || ::access(u.programFolder.c_str(), W_OK | X_OK) != 0)
        return fail("Tavrolune cannot write to its folder or to the folder that holds it (" + parent +
                    "), so it cannot put the new version there.");
    // mkdtemp replaces the six X's with a unique suffix and creates the folder with mode 0700. At
    // "/" the prefix is dropped, so the path does not start with "//".
    std::string staging = (parent == "/" ? std::string() : parent) + "/.tavrolune-update-XXXXXX";
    if (!::mkdtemp(staging.data()))
        return fail("Tavrolune cannot make a folder for the update in " + parent + ": " + std::strerror(errno) + ".");
    u.staging = staging;

    // The published sum first: without one there is no point downloading.
    std::string expected = release.archiveSha256;
    // The checksum file is fetched only when the asset carried no digest. It is capped at 1 MiB,
    // and an HTTP error status fails the fetch.
    if (expected.empty() && !release.checksumUrl.empty()) {
        HttpRequest request;
        request.url = release.checksumUrl;
        request.maxBytes = 1u << 20;
        request.failOnHttpError = true;
        request.connectTimeoutMs = options.connectTimeoutMs;
        request.lowSpeedSeconds = options.stallSeconds;
        request.cancel = &progress.cancel;
        const HttpResponse sums = HttpFetch(request);
        if (progress.cancel.cancelled()) return fail("Cancelled.");
        if (!sums.ok()) return fail(DownloadFailure(sums), true);
        expected = FindSha256For(sums.body, release.archiveName);
    }
    if (expected.empty())
        return fail("The release publishes no SHA-256 sum for its archive, so the download cannot be checked.");

    // A release list may say anything; the cap holds whatever it says.
    if (release.archiveSize > options.maxArchiveBytes)
        return fail("The release's archive is larger than an update may be (" +
                        std::to_string(options.maxArchiveBytes >> 20) + " MB).",
                    true);
    progress.total.store(release.archiveSize);
    progress.stage.store(UpdateStage::Downloading);
    const std::string archive = staging + "/download.tar.gz";
    HttpRequest request;
    request.url = release.archiveUrl;
    // When the release lists a size, receiving more than that stops the transfer, which is the
    // TooLarge case. With size 0, only the option's cap bounds the download.
    request.maxBytes = release.archiveSize > 0 ? release.archiveSize : options.maxArchiveBytes;
    request.totalTimeoutMs = 0;  // a long download ends by the stall rule or Cancel
    request.connectTimeoutMs = options.connectTimeoutMs;
    request.lowSpeedSeconds = options.stallSeconds;
    request.cancel = &progress.cancel;
    // Returns false once cancel is set. When the server reports a length, it replaces the listed
    // total shown by the dialog.
    request.progress = [&](uint64_t received, uint64_t total) {
        progress.received.store(received);
        if (total > 0) progress.total.store(total);
        return !progress.cancel.cancelled();
    };
    const HttpResponse got = DownloadToFile(request, archive);
    if (progress.cancel.cancelled()) return fail("Cancelled.");
    if (!got.ok()) return fail(DownloadFailure(got), true);
    // A listed size must match exactly, which catches a short transfer that ended without an
    // error. With no listed size, this check is skipped and the sum alone decides.
    if (release.archiveSize > 0 && got.received != release.archiveSize)
        return fail("The download is incomplete: " + std::to_string(got.received) + " of " +
                        std::to_string(release.archiveSize) + " bytes arrived.",
                    true);

    progress.stage.store(UpdateStage::Checking);
    const std::string sum = Sha256OfFile(archive);
    if (sum.empty()) return fail("The download could not be read back.");
    if (sum != expected) return fail("The download does not match the SHA-256 sum published with the release.");
    if (progress.cancel.cancelled()) return fail("Cancelled.");

    progress.stage.store(UpdateStage::Unpacking);
    // The archive is deleted whether or not unpacking succeeded. Anything else left in staging is
    // removed by fail.
    const UnpackResult unpacked = UnpackRelease(archive, staging + "/unpacked", options.limits);
    ::unlink(archive.c_str());
    if (!unpacked.ok()) return fail(unpacked.error);
    // unpacked.root is the release folder: either the unpack folder or the single folder that all
    // members share.
    if (!IsExecutableFile(unpacked.root + "/" + kProgramName))
        return fail(std::string("The release holds no ") + kProgramName + " program.");
    // The script enforces the same rule through user-files. Checking here tells the user before a
    // restart, and lstat also catches links and folders under those names.
    for (const char* own : kUserFileNames) {
        struct stat st {};
        if (::lstat((unpacked.root + "/" + own).c_str(), &st) == 0)
            return fail(std::string("The release holds ") + own +
                        ", which is one of your own files; it would replace yours, so it is not installed.");
    }
    if (progress.cancel.cancelled()) return fail("Cancelled.");
    u.newFolder = unpacked.root;
    progress.stage.store(UpdateStage::Finished);
    return u;
}

// Removing staging also removes the unpacked release and any script written there. Errors are
// ignored, and an empty staging does nothing.
void DiscardUpdate(const PreparedUpdate& update) {
    if (update.staging.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(update.staging, ignored);
}

// Empty means started. The script then runs on its own, so its later failures reach the user only
// through TAVROLUNE_UPDATE_FAILED in the copy it starts.
std::string StartFolderSwap(const PreparedUpdate& update, pid_t program) {
    const auto fail = [&](const std::string& why) {
        DiscardUpdate(update);
        return why;
    };
    if (!update.ok() || update.newFolder.empty()) return fail("There is no prepared update.");
    // The new folder takes the place of the old one with the old one's access.
    struct stat old {};
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits. If the old folder
    // cannot be read with stat, the new one keeps its unpacked mode.
    if (::stat(update.programFolder.c_str(), &old) == 0) ::chmod(update.newFolder.c_str(), old.st_mode & 07777);
    std::string entries;
    // Top-level names come first, then lib/ names with a "lib/" prefix, one per line, which is the
    // form in_release compares against.
    ListEntries(update.newFolder, "", entries);
    ListEntries(update.newFolder + "/lib", "lib/", entries);
    const std::string script = update.staging + "/update.sh";
    std::string userFiles;
    for (const char* own : kUserFileNames) userFiles += std::string(own) + "\n";
    // errno here is whatever the failing save left behind.
    if (!SaveFileAtomically(update.staging + "/release-entries", entries) ||
        !SaveFileAtomically(update.staging + "/user-files", userFiles) || !SaveFileAtomically(script, kSwapScript))
        return fail(std::string("Cannot write the update script: ") + std::strerror(errno) + ".");

    // The script and the copy it starts get none of our descriptors (the
    // single-instance lock among them) and none of an earlier update's notes.
    std::vector<std::string> env;
    // env owns the copied strings and envp points into them, so env must stay alive until
    // posix_spawn returns.
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("TAVROLUNE_UPDATE_FAILED=") || entry.starts_with("TAVROLUNE_UPDATE_INSTALLED="))
            continue;
        env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string pid = std::to_string(program);
    const char* argv[] = {"/bin/sh",
                          script.c_str(),
                          pid.c_str(),
                          update.programFolder.c_str(),
                          update.staging.c_str(),
                          update.newFolder.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The standard streams go to /dev/null, and every descriptor from 3 up is closed in the child.
    // posix_spawn_file_actions_addclosefrom_np is a glibc extension.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session separates the script from the program's terminal and process group, so it
    // keeps running after the program ends.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int rc =
        posix_spawn(&child, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The child is never waited for. Only a failure to start it is reported, and the prepared
    // update is then discarded.
    if (rc != 0) return fail("Failed to launch update script.");
    return {};
}

// Computed on the first call, as a static local that is initialised once even across threads.
// Later changes to the environment are not seen, and the failure text is cut to 500 bytes.
UpdateOutcome UpdateOutcomeAtStart() {
    static const UpdateOutcome outcome = [] {
        UpdateOutcome o;
        const char* installed = std::getenv("TAVROLUNE_UPDATE_INSTALLED");
        o.installed = installed && std::strcmp(installed, "1") == 0;
        if (const char* failed = std::getenv("TAVROLUNE_UPDATE_FAILED")) o.failure = std::string(failed).substr(0, 500);
        return o;
    }();
    return outcome;
}

}  // namespace tav
