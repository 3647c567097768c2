// With the video engine (the real libmpv, no picture, no sound device): a
// YouTube item streams at once while its audio is fetched, then playback
// moves to the cached file at the same position, where the effects apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <thread>

#include "Player.h"
#include "Signal.h"
#include "YoutubeTestUtil.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "storage/AppSettings.h"
#include "video/VideoBackend.h"
#include "video/VideoEngine.h"
#include "youtube/Ytdlp.h"
#include "youtube/Cache.h"
#include "youtube/YoutubePlayback.h"
#include "platform/UiThread.h"

namespace {

using tavtest::CurrentCore;
using tavtest::CurrentPlayer;
using tavtest::OpenUrl;

using Texts = std::vector<std::string>;
using yttest::YoutubeEnv;
using yttest::YoutubeServer;

template <typename F>
bool WaitFor(F done, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class YoutubeStream : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new YoutubeServer;
        // Its index first: the server does not take range requests.
        tavtest::MakeTone(server_->folder.file("stream.m4a"), 330, 30, {"-movflags", "+faststart"});
        tav::SetVideoOptionOverrides({{"vo", "null"}, {"ao", "null"}});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_->ready());
        ASSERT_TRUE(player.started());
        if (!tav::IsVideoEngineAvailable()) GTEST_SKIP() << "no libmpv here";
        // As the shell does: the video engine runs the program's own yt-dlp.
        player.player.setVideoBackend(std::make_unique<tav::VideoBackend>(
            tav::Settings(), player.player.state(), player.player.session(), [] { return tav::YtdlpPath(); }));
        y.env.set("FAKE_YTDLP_STREAM_URL", server_->url("/download/stream.m4a"));
        y.env.set("FAKE_YTDLP_HZ", "550");
        y.env.set("FAKE_YTDLP_SECONDS", "30");
        y.env.set("FAKE_YTDLP_DELAY", "3");
    }
    void TearDown() override {
        tav::StopYoutubeJobs();
        player.player.release();
        tav::ShutdownVideoEngine();
    }
    // The identifiers of the cached-audio messages posted so far.
    std::vector<std::string> lookups() {
        std::vector<std::string> ids;
        for (const tav::PostedMessage& m : yttest::FinishJobs(player.poster))
            if (const auto* cached = m.as<tav::msg::YoutubeCached>()) ids.push_back(cached->id);
        return ids;
    }
    // As the main window runs: what the engine's thread and the background
    // fetch hand to the UI thread, and the cached-audio messages, until what is said
    // matches done (or the time is up). Everything said meanwhile, in order.
    Texts runUntil(const std::function<bool(const Texts&)>& done, double seconds = 60) {
        Texts said;
        WaitFor([&] {
            for (tav::PostedMessage& m : player.poster.take()) {
                if (const auto* call = m.as<tav::msg::CallOnUi>()) {
                    if (call->fn) call->fn();
                } else if (const auto* cached = m.as<tav::msg::YoutubeCached>()) {
                    tav::SwitchStreamToCache(CurrentPlayer(), cached->id);
                }
            }
            for (std::string& t : player.spoken()) said.push_back(std::move(t));
            return done(said);
        }, seconds);
        return said;
    }

    static YoutubeServer* server_;
    YoutubeEnv y;
    tavtest::OfflinePlayer player;
};
YoutubeServer* YoutubeStream::server_ = nullptr;

TEST_F(YoutubeStream, StreamsThenSwitchesToTheCacheAtTheSamePosition) {
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "slowstream1"));
    EXPECT_EQ(player.spoken(), Texts{"Streaming, effects will activate shortly"});
    EXPECT_TRUE(tav::YoutubeSwitchPending());
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Video);
    EXPECT_FALSE(tav::Session().videoLoaded) << "no picture: the window stays small";
    EXPECT_EQ(tav::VideoPropertyText("vid"), "no");
    ASSERT_TRUE(WaitFor([] { return tav::VideoPosition() > 1.5; })) << "the stream plays";

    EXPECT_EQ(lookups(), Texts{"slowstream1"});
    const double streamed = CurrentPlayer().position();
    tav::SwitchStreamToCache(CurrentPlayer(), "slowstream1");
    EXPECT_EQ(player.spoken(), Texts{"Effects activated"});
    EXPECT_FALSE(tav::YoutubeSwitchPending());
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    EXPECT_GE(CurrentPlayer().position(), streamed - 0.3) << "went on where the stream was";
    EXPECT_EQ(tav::Session().chapters.size(), 2u);
    EXPECT_EQ(tav::VideoPropertyText("vid"), "auto") << "the picture is back for the next video";
    const tavtest::Audio a = player.render(1.0);
    EXPECT_NEAR(tavtest::DominantFrequency(a.channel(0), a.rate), 550.0, 5.0) << "the cached file is heard";

    // The engine resolved the address with the same yt-dlp.
    bool resolved = false;
    for (const auto& call : y.calls())
        resolved = resolved || (std::find(call.begin(), call.end(), "-J") != call.end() &&
                                call.back() == "https://www.youtube.com/watch?v=slowstream1");
    EXPECT_TRUE(resolved);
    // A second message for it changes nothing.
    tav::SwitchStreamToCache(CurrentPlayer(), "slowstream1");
    EXPECT_TRUE(player.spoken().empty());
}

// A video that cannot be played, as with a dead address or no network: the
// engine and the fetch both fail after "Streaming" was said. The failure is
// spoken, and title and status line no longer name anything.
TEST_F(YoutubeStream, ADeadVideoSpeaksItsFailure) {
    y.env.set("FAKE_YTDLP_STREAM_URL", "");  // the address lookup fails
    // What the status line and the window title hear of the player.
    struct Heard final : tav::PlayerListener {
        int trackChanges = 0;
        void playerTrackChanged() override { ++trackChanges; }
    } heard;
    player.player.addListener(&heard);
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "broken00001"));  // and so does the fetch
    const int changes = heard.trackChanges;
    // Said alone, or joined to a text queued just before it ("Downloading
    // audio, Failed to play this video") when both come at once.
    const auto failure = [](const std::string& t) {
        const std::string f = "Failed to play this video";
        return t == f || (t.size() > f.size() + 2 && t.ends_with(", " + f));
    };
    const Texts said = runUntil([&](const Texts& t) { return !t.empty() && failure(t.back()); });
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front(), "Streaming, effects will activate shortly");
    EXPECT_TRUE(failure(said.back())) << said.back();
    EXPECT_EQ(std::count_if(said.begin(), said.end(), failure), 1);
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Nothing);
    EXPECT_GT(heard.trackChanges, changes) << "title and status line are told";
    player.player.removeListener(&heard);
    EXPECT_FALSE(tav::YoutubeSwitchPending());
    EXPECT_EQ(tav::VideoPropertyText("vid"), "auto") << "the picture is back for the next video";
}

// The engine cannot resolve the address, but the fetch works: the item is
// then on its way as without a video engine, and plays from the start.
TEST_F(YoutubeStream, AStreamThatFailsWhileTheFetchWorksPlaysTheFetchedFile) {
    y.env.set("FAKE_YTDLP_STREAM_URL", "");
    y.env.set("FAKE_YTDLP_FILL_DELAY", "4");
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "nostream001"));
    const Texts said = runUntil([](const Texts& t) { return !t.empty() && t.back() == "Playing"; });
    EXPECT_EQ(said, (Texts{"Streaming, effects will activate shortly", "Downloading audio", "Playing"}));
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    const tavtest::Audio a = player.render(1.0);
    EXPECT_NEAR(tavtest::DominantFrequency(a.channel(0), a.rate), 550.0, 5.0) << "the fetched file is heard";
}

// With "play as video" on, a failure after "Playing video" is spoken too.
TEST_F(YoutubeStream, VideoModeSpeaksALaterFailure) {
    y.env.set("FAKE_YTDLP_STREAM_URL", "");
    player.core.settings.youtube.VideoMode = true;
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "broken00002"));
    const Texts said = runUntil([](const Texts& t) { return t.size() >= 2; }, 30);
    player.core.settings.youtube.VideoMode = false;
    EXPECT_EQ(said, (Texts{"Playing video", "Failed to load video"}));
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Nothing);
}

TEST_F(YoutubeStream, ALaterItemAbandonsThePendingSwitch) {
    std::string path;
    ASSERT_TRUE(tav::EnsureCachedAudio("cached00001", path));
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "slowstream2"));
    EXPECT_EQ(player.spoken(), Texts{"Streaming, effects will activate shortly"});
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "cached00001"));
    EXPECT_EQ(player.spoken(), Texts{"Playing from cache"});
    EXPECT_FALSE(tav::YoutubeSwitchPending());
    EXPECT_EQ(tav::VideoPropertyText("vid"), "auto");
    EXPECT_TRUE(lookups().empty()) << "the abandoned fetch was stopped";
    tav::SwitchStreamToCache(CurrentPlayer(), "slowstream2");  // had it come late
    EXPECT_TRUE(player.spoken().empty());
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    EXPECT_EQ(tav::FindCachedAudio("slowstream2"), "");
}

}  // namespace
