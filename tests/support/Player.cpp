/*
 * Backs the player tests with recording doubles and one global pointer. QueuePoster stores posted
 * messages under a mutex so tests can count or take them. gCurrent names the live OfflinePlayer:
 * while it exists, the tav accessors such as Settings() and ThePlayerState() return that player's
 * core objects, and otherwise they return function-local statics, so storage tests without a
 * player still get records. The OfflinePlayer constructor registers itself first, resets the
 * records, points the settings file into its own folder, installs the doubles and starts the
 * engine without output; the destructor unregisters and undoes these steps.
 */
#include "Player.h"

#include <chrono>
#include <thread>

#include "playback/engine/Engine.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"

namespace tavtest {

// The mutex lets tests count or take messages while other messages are being posted.
void QueuePoster::post(tav::PostedMessage m) {
    std::lock_guard l(m_);
    q_.push_back(std::move(m));
}

int QueuePoster::count(std::type_index type) const {
    std::lock_guard l(m_);
    int n = 0;
    for (const auto& m : q_)
        if (m.type() == type) ++n;
    return n;
}

// Moves every message out and empties the queue, so later counts, ended() among them, start again
// from zero.
std::vector<tav::PostedMessage> QueuePoster::take() {
    std::lock_guard l(m_);
    std::vector<tav::PostedMessage> v(std::make_move_iterator(q_.begin()), std::make_move_iterator(q_.end()));
    q_.clear();
    return v;
}

namespace {
OfflinePlayer* gCurrent = nullptr;
}  // namespace

// These dereference gCurrent without a check, so they need a live OfflinePlayer.
tav::Core& CurrentCore() { return gCurrent->core; }
tav::Player& CurrentPlayer() { return gCurrent->core.player; }
tav::Effects& CurrentEffects() { return gCurrent->core.player.effects(); }

}  // namespace tavtest

namespace tav {
AppSettings& Settings() {
    static AppSettings own;
    return tavtest::gCurrent ? tavtest::CurrentCore().settings : own;
}
PlayerState& ThePlayerState() {
    static PlayerState own;
    return tavtest::gCurrent ? tavtest::CurrentPlayer().state() : own;
}
Playlist& ThePlaylist() {
    static Playlist own;
    return tavtest::gCurrent ? tavtest::CurrentCore().playlist : own;
}
RecentFiles& TheRecentFiles() {
    static RecentFiles own;
    return tavtest::gCurrent ? tavtest::CurrentCore().recent : own;
}
HotkeyList& TheHotkeys() {
    static HotkeyList own;
    return tavtest::gCurrent ? tavtest::CurrentCore().hotkeys : own;
}
PlaybackSession& Session() {
    static PlaybackSession none;
    return tavtest::gCurrent ? tavtest::CurrentPlayer().session() : none;
}
// Without a player there are no tempo processors, so both functions return nullptr.
TempoProcessor* GetTempoProcessor() { return tavtest::gCurrent ? tavtest::CurrentPlayer().audio().tempo() : nullptr; }
TempoProcessor* CurrentTempoProcessor() {
    return tavtest::gCurrent ? tavtest::CurrentPlayer().audio().currentTempo() : nullptr;
}
}  // namespace tav

namespace tavtest {

bool OpenUrl(const std::string& url, bool quiet) {
    tav::OpenOptions options;
    options.quiet = quiet;
    return CurrentPlayer().open(url, options);
}

OfflinePlayer::OfflinePlayer() {
    // gCurrent is set first so the resets below go to this player's core, not to the statics.
    gCurrent = this;
    tav::Settings() = tav::AppSettings{};
    tav::ThePlayerState() = tav::PlayerState{};
    tav::ThePlaylist() = tav::Playlist{};
    tav::TheRecentFiles() = tav::RecentFiles{};
    tav::UseSettingsFile(home.file("Tavrolune.ini"));
    tav::SetUiServices(&ui);
    tav::SetPoster(&poster);
    tav::AnnouncementQueue::instance().setOutput(&speech);
    tav::AnnouncementQueue::instance().init();
    // started_ records whether the engine came up on its output-less device, for started().
    started_ = core.player.audio().startWithoutOutput();
}

OfflinePlayer::~OfflinePlayer() {
    // Unregistering first makes the resets at the end clear the statics, not this player's core.
    if (gCurrent == this) gCurrent = nullptr;
    tav::AnnouncementQueue::instance().shutdown();
    tav::AnnouncementQueue::instance().setOutput(nullptr);
    core.player.audio().shutdown();
    tav::SetPoster(nullptr);
    tav::SetUiServices(nullptr);
    tav::Settings() = tav::AppSettings{};
    tav::ThePlayerState() = tav::PlayerState{};
}

std::vector<std::string> OfflinePlayer::spoken() {
    // Draining first moves queued announcements into speech.said; clearing it makes each call
    // return only new texts.
    tav::AnnouncementQueue::instance().drain();
    std::vector<std::string> texts;
    for (auto& u : speech.said) texts.push_back(u.text);
    speech.said.clear();
    return texts;
}

Audio OfflinePlayer::render(double maxSeconds, double wallSeconds) {
    Audio a;
    a.rate = 44100;
    a.channels = 2;
    // For maxSeconds 2.5 the limit is 110250 frames. Each pull asks for at most 4096 frames into
    // an interleaved stereo buffer, and a pull of got frames adds got*2 samples.
    const size_t limit = static_cast<size_t>(maxSeconds * 44100);
    std::vector<float> buf(4096 * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!ended() && a.frames() < limit && std::chrono::steady_clock::now() < deadline) {
        const uint32_t want = static_cast<uint32_t>(std::min<size_t>(4096, limit - a.frames()));
        const uint32_t got = tav::engine::RenderOutput(buf.data(), want);
        a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + static_cast<long>(got) * 2);
        // A short pull before the end waits 2 ms for more data instead of spinning.
        if (got < want && !ended()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return a;
}

}  // namespace tavtest
