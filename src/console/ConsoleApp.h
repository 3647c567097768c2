#pragma once
// The console program's shell: the main loop on the UI thread (keys or
// command lines from standard input, messages other threads post, the
// ending signals), the same command dispatch as the window, the ":" command
// line and the numbered lists its searches give.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "console/ConsoleArguments.h"
#include "console/KeyDecoder.h"
#include "console/LineEditor.h"
#include "console/Screen.h"
#include "console/Terminal.h"
#include "controls/TrackInfo.h"
#include "history/SongHistory.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "playback/PlayerListener.h"
#include "podcasts/Downloads.h"
#include "podcasts/Feed.h"
#include "podcasts/Search.h"
#include "radio/StationSearch.h"
#include "storage/Database.h"
#include "youtube/YoutubeJson.h"

namespace tav {

struct Core;

// A numbered list the last command printed; ":N" chooses line N.
struct ConsoleList {
    enum class Kind { None, Stations, Streams, Favorites, PodcastResults, Subscriptions, Episodes, Videos,
                      Bookmarks, Playlist, Recent, Devices, Presets, History };
    Kind kind = Kind::None;
    std::vector<std::string> lines;
    std::vector<StationResult> stations;
    std::vector<StationStream> streams;
    std::vector<RadioFavorite> favorites;
    std::vector<PodcastSearchResult> podcasts;
    std::vector<PodcastSubscription> subscriptions;
    std::vector<Episode> episodes;
    std::string feedName;  // the subscription the episodes came from; empty for a search result's
    std::vector<Bookmark> bookmarks;
    std::vector<int> commands;  // recent files, devices, presets: the command of each line
};

class ConsoleApp : public Poster, public UiServices, public PlayerListener {
public:
    ConsoleApp(Core& core, const ConsoleOptions& options);
    ~ConsoleApp() override;
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    // Sets up, plays the command line's files (or the kept playlist), runs
    // the loop until the user quits, a signal ends it or (in batch mode) the
    // commands are done and nothing plays any more; then saves and ends.
    // The exit code.
    int run();

    // Poster: any thread.
    void post(PostedMessage message) override;

    // UiServices: a box becomes a line; a question is asked on the terminal
    // (y or n), and answered No in batch mode.
    int messageBox(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) override;

    // PlayerListener: the end of a track runs the Next command, as in the window.
    void playerEndOfTrack(MediaKind kind) override;

    // The text of a command line, as typed after ":" or read in batch mode.
    void runCommandLine(const std::string& line);

private:
    // ---- The loop ----
    enum class Wait { Done, Cancelled };
    void loopOnce(int timeoutMs);
    void readInput();
    void handleKeys(const std::vector<KeyPress>& keys);
    void handleKey(const KeyPress& key);
    void takeBatchLines();
    void handlePosted(bool onlySpeech);
    void handleMessage(const PostedMessage& m);
    bool batchIdle() const;
    // Runs work on a worker thread while the loop goes on: Escape (or an
    // ending signal) cancels it through the CancelToken in force there, and
    // onCancel. What other threads post meanwhile waits, except speech.
    Wait waitFor(const std::function<void()>& work, std::chrono::milliseconds slowAfter = {},
                 const std::function<void()>& onSlow = {}, const std::function<void()>& onCancel = {});

    // ---- Commands ----
    void bindCommands();
    void dispatchKey(const KeyPress& key);
    void dispatch(Command command);
    void openLine(const std::string& text);
    void say(const std::string& text, bool interrupt = true);
    void showList(ConsoleList list, const std::string& heading);
    void choose(int number, const std::string& action);
    void showKeys();
    void showHelp();
    void showStatus();

    void cmdOpen(const std::string& args, bool append);
    void cmdJump(const std::string& args);
    void cmdRadio(const std::string& args);
    void cmdFavorites();
    void cmdFavorite(const std::string& args);
    void cmdPodcastSearch(const std::string& args);
    void cmdSubscriptions();
    void cmdSubscribe(const std::string& args);
    void cmdEpisodes(const std::string& args);
    void cmdDownload(const std::string& args);
    void cmdYoutube(const std::string& args);
    void cmdYoutubeMore();
    void cmdBookmarks();
    void cmdPlaylist();
    void cmdRecent();
    void cmdDevices();
    void cmdPresets(const std::string& args);
    void cmdHistory();
    void cmdSet(const std::string& args);
    void cmdToggle(const std::string& args);
    void cmdKey(const std::string& args);
    void cmdWait(const std::string& args);
    void cmdSpeak(const std::string& args);
    void loadEpisodes(const std::string& feedUrl, const std::string& feedName);
    void playStationResult(const StationResult& result);
    void showVideos(bool ok, std::vector<VideoEntry> entries, const std::string& nextPageToken, bool more);

    Core& core_;
    ConsoleOptions options_;
    CommandDispatcher commands_;
    Screen screen_;
    ScreenSpeech speech_;
    Terminal terminal_;
    KeyDecoder decoder_;
    LineEditor editor_;
    DownloadQueue downloads_;  // the episode downloads, stopped at the end
    SongHistoryRecorder songHistory_;
    StreamTitleAnnouncer titleAnnouncer_;
    ConsoleList list_;

    // What other threads posted, and the pipe that wakes the loop.
    std::mutex postMutex_;
    std::deque<PostedMessage> posted_;
    bool postOpen_ = false;
    int wakeRead_ = -1, wakeWrite_ = -1;

    bool interactive_ = false;  // keys from a terminal; else command lines
    bool inputOpen_ = true;     // standard input not at its end
    std::string inputBuffer_;   // batch mode: bytes of a line not yet complete
    std::deque<std::string> batchLines_;
    std::chrono::steady_clock::time_point resumeInput_{};  // ":wait" holds the lines until then
    bool quit_ = false;
    int endSignal_ = 0;
    // A wait in progress: its cancel, and whether Escape asked for it.
    std::function<void()> cancelWait_;
    bool waiting_ = false;
    // Batch mode: since when nothing has played (the epoch: something plays).
    std::chrono::steady_clock::time_point idleSince_{};
};

}  // namespace tav
