/*
 * Runs a folder scan on one process-wide worker thread and hands the result to the UI thread.
 * Starting a scan cancels and joins the previous one, then increments a generation counter. The
 * callback posted to the UI acts only if its generation is still the newest, so the result of a
 * superseded scan is dropped. The scanner sees cancellation through a pointer to the worker's
 * flag.
 */
#include "playlist/AddFolder.h"

#include <thread>
#include <utility>

#include "playlist/OpenEntries.h"
#include "platform/UiThread.h"
#include "i18n/Translate.h"
#include "playlist/FolderScan.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

namespace {

// stop sets cancel before joining, so a running scan can end early. The destructor stops the
// worker during static destruction.
struct ScanWorker {
    std::thread thread;
    std::atomic<bool> cancel{false};
    unsigned generation = 0;  // UI thread only

    void stop() {
        cancel = true;
        if (thread.joinable()) thread.join();
    }
    ~ScanWorker() { stop(); }
};

ScanWorker& Worker() {
    static ScanWorker worker;
    return worker;
}

}  // namespace

std::vector<std::string> CollectFolder(const std::string& folder, const std::atomic<bool>* cancel) {
    std::vector<std::string> files;
    ScanBudget budget;
    budget.cancel = cancel;
    ScanFolder(folder, files, 0, budget);
    return files;
}

void FinishAddFolder(Core& core, std::vector<std::string> files) {
    if (files.empty()) {
        Speak(Translate("No audio files found"));
        return;
    }
    const size_t count = files.size();
    ReplacePlaylistAndStart(core, std::move(files), 0);
    Speak(std::to_string(count) + " " + Translate("files loaded"));
}

void StartAddFolderScan(Core& core, const std::string& folder) {
    ScanWorker& w = Worker();
    // The old thread is joined before a new std::thread is assigned, since assigning to a joinable
    // thread calls std::terminate.
    w.stop();
    // Cleared again because stop left it set.
    w.cancel = false;
    const unsigned generation = ++w.generation;
    w.thread = std::thread([&core, folder, generation] {
        std::vector<std::string> files = CollectFolder(folder, &Worker().cancel);
        // A cancelled scan posts nothing to the UI.
        if (Worker().cancel) return;
        CallOnUi([&core, generation, files = std::move(files)] {
            // Only the newest scan's result counts.
            if (generation == Worker().generation) FinishAddFolder(core, files);
        });
    });
}

void StopFolderScan() { Worker().stop(); }

}  // namespace tav
