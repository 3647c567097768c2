#pragma once
// Installing a release over a portable copy: download the archive beside the
// program, check its size and SHA-256 sum, unpack it into a new folder, and,
// once the program has ended, let a small shell script swap the folders,
// carry the user's files over and start the new copy. Until the swap nothing
// of the running copy is touched; every failure says why.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Http.h"
#include "updater/ReleaseArchive.h"
#include "updater/ReleaseCheck.h"

namespace tav {

enum class UpdateStage { Preparing, Downloading, Checking, Unpacking, Finished };

// Written by the worker, read by the progress dialog.
struct UpdateProgress {
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> total{0};
    std::atomic<UpdateStage> stage{UpdateStage::Preparing};
    CancelToken cancel;
};

struct UpdateOptions {
    long connectTimeoutMs = 15000;
    // Fewer than 16 bytes a second for this long ends the download.
    long stallSeconds = 20;
    // The largest archive taken, whatever size the release gives.
    uint64_t maxArchiveBytes = 512ull << 20;
    ArchiveLimits limits;
};

// The user's own files in a portable copy's folder (settings, database,
// the installed-copy marker). The swap keeps them as they are, so a release
// that holds one of them is refused.
inline constexpr const char* kUserFileNames[] = {
    "Tavrolune.ini", "Tavrolune.db", "Tavrolune.db-wal", "Tavrolune.db-shm", "Tavrolune.db-journal", "installed.txt",
};

struct PreparedUpdate {
    std::string error;            // empty: ready to swap
    bool downloadFailed = false;  // the error came from the download itself
    bool cancelled = false;
    std::string programFolder;    // the running copy, without a trailing "/"
    std::string staging;          // beside it: the new folder, the script
    std::string newFolder;        // the unpacked release
    std::string version;
    bool ok() const { return error.empty() && !cancelled; }
};

// The name of the program in a release folder and in the running copy.
inline constexpr const char* kProgramName = "tavrolune";

// Runs on a worker thread. On failure or cancel nothing is left behind.
PreparedUpdate PrepareUpdate(const ReleaseCheckResult& release, const std::string& programFolder,
                             UpdateProgress& progress, const UpdateOptions& options = {});

// Removes what PrepareUpdate left beside the program.
void DiscardUpdate(const PreparedUpdate& update);

// Writes the swap script into the staging folder and starts it in a session
// of its own; it waits for process program to end (at most a minute), then
// swaps. Empty on success, else why it could not be started (the prepared
// update is then discarded).
std::string StartFolderSwap(const PreparedUpdate& update, pid_t program);

// What the script is (POSIX sh). Its arguments: the program's process id,
// the program folder, the staging folder, the new folder.
extern const char* const kSwapScript;

// The copy the script starts learns from its environment what became of the
// update: TAVROLUNE_UPDATE_INSTALLED=1 after a swap, TAVROLUNE_UPDATE_FAILED=
// <why> when the old copy was put back (the next swap script drops both).
// Read once; empty/false when not set.
struct UpdateOutcome {
    bool installed = false;
    std::string failure;
};
UpdateOutcome UpdateOutcomeAtStart();

}  // namespace tav
