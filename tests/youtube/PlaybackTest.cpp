// Playing YouTube items through the engine with the stand-in yt-dlp, without
// a video engine (hidden by the lib folder beside this test): fetched first,
// heard, chapters read from the m4a; played
// from the cache; old entries refreshed and replaced; items superseded by the
// next; what cannot play says so.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Player.h"
#include "Signal.h"
#include "YoutubeTestUtil.h"
#include "playback/PlaybackSession.h"
#include "playback/Tags.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"
#include "youtube/Cache.h"
#include "youtube/YoutubePlayback.h"

namespace {

using Texts = std::vector<std::string>;
using tavtest::CurrentPlayer;
using yttest::FinishJobs;
using yttest::YoutubeEnv;

bool Exists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link counts only if its target exists.
    return stat(path.c_str(), &st) == 0;
}

class YoutubePlay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.started());
        // Both checks are assertions: without a started player and without a video engine, the
        // rest of the test has no meaning.
        ASSERT_FALSE(tav::IsVideoEngineAvailable());
    }

    // Lets the fetches finish and their results reach the UI thread.
    void finish() {
        // Jobs finish on worker threads and post their results to the poster; several rounds let a
        // result that starts further work be drained too.
        for (int round = 0; round < 3; ++round) FinishJobs(player.poster);
    }
    std::string loadedTitle() { return tav::GetTagValue(tav::Session().tagStream, "TITLE"); }
    std::vector<std::string> chapterLines() {
        std::vector<std::string> lines;
        for (const tav::Chapter& c : tav::Session().chapters)
            lines.push_back(std::to_string(static_cast<int>(c.start + 0.5)) + " " + c.title);
        return lines;
    }

    YoutubeEnv y;
    tavtest::OfflinePlayer player;
};

TEST_F(YoutubePlay, FetchedFirstThenHeardWithItsChapters) {
    y.env.set("FAKE_YTDLP_HZ", "660");
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "tone0000001"));
    // The first play only starts a fetch and announces it; "Playing" and the title arrive after
    // finish.
    EXPECT_EQ(player.spoken(), Texts{"Downloading audio"});
    finish();
    EXPECT_EQ(player.spoken(), Texts{"Playing"});
    EXPECT_EQ(loadedTitle(), "Stand-in tone0000001");
    EXPECT_EQ(chapterLines(), (Texts{"0 Opening", "4 Closing"}));
    EXPECT_TRUE(tav::IsCacheCurrent("tone0000001"));
    const tavtest::Audio a = player.render(2.0);
    const auto left = a.channel(0, 4410);
    EXPECT_GT(tavtest::Rms(left), 0.03);
    EXPECT_NEAR(tavtest::DominantFrequency(left, a.rate), 660.0, 5.0);

    // Again: from the cache, without yt-dlp.
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "tone0000001"));
    // The cache hit is announced at once, and the recorded calls stay at one.
    EXPECT_EQ(player.spoken(), Texts{"Playing from cache"});
    finish();
    EXPECT_EQ(y.calls().size(), 1u);
    EXPECT_EQ(chapterLines().size(), 2u);
}

TEST_F(YoutubePlay, AnEntryFromBeforeChaptersIsRefreshedAndReplaced) {
    y.env.set("FAKE_YTDLP_CHAPTERS", "0");
    std::string path;
    ASSERT_TRUE(tav::EnsureCachedAudio("old0000001", path));
    // Removing the .v2 marker makes the entry look older than chapter support, so playing it must
    // start a refresh.
    std::remove((y.cacheFolder() + "/yt-old0000001.v2").c_str());  // made by an older version
    y.env.set("FAKE_YTDLP_CHAPTERS", "1");

    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "old0000001"));
    EXPECT_EQ(player.spoken(), Texts{"Playing from cache"});
    // The old copy plays at once without chapters, while the refresh runs in the background and is
    // not yet current.
    EXPECT_TRUE(chapterLines().empty());
    finish();  // the background refresh
    EXPECT_TRUE(Exists(y.cacheFolder() + "/yt-old0000001.refresh.m4a"));
    EXPECT_FALSE(tav::IsCacheCurrent("old0000001"));

    // The next play promotes the refreshed copy: chapters appear, the entry becomes current and
    // the .refresh.m4a file is gone.
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "old0000001"));
    EXPECT_EQ(player.spoken(), Texts{"Playing from cache"});
    EXPECT_EQ(chapterLines(), (Texts{"0 Opening", "4 Closing"}));
    EXPECT_TRUE(tav::IsCacheCurrent("old0000001"));
    EXPECT_FALSE(Exists(y.cacheFolder() + "/yt-old0000001.refresh.m4a"));
    finish();
    EXPECT_EQ(y.calls().size(), 2u) << "one fill, one refresh";
}

TEST_F(YoutubePlay, ACachedFileWithChaptersIsMarkedWithoutARefresh) {
    std::string path;
    ASSERT_TRUE(tav::EnsureCachedAudio("chap0000001", path));
    std::remove((y.cacheFolder() + "/yt-chap0000001.v2").c_str());
    // This file already carries chapters, so playing it only marks it current, and yt-dlp is not
    // run again.
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "chap0000001"));
    finish();
    EXPECT_TRUE(tav::IsCacheCurrent("chap0000001"));
    EXPECT_EQ(y.calls().size(), 1u);
}

TEST_F(YoutubePlay, TheLatestItemWins) {
    // The delay keeps the first fetch running, so the second play replaces it; only the latest
    // item is played and the first leaves no cached file.
    y.env.set("FAKE_YTDLP_DELAY", "30");
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "slow0000001"));
    EXPECT_EQ(player.spoken(), Texts{"Downloading audio"});
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "tone0000002"));
    EXPECT_EQ(player.spoken(), Texts{"Downloading audio"});
    finish();
    EXPECT_EQ(player.spoken(), Texts{"Playing"});
    EXPECT_EQ(loadedTitle(), "Stand-in tone0000002");
    EXPECT_EQ(tav::FindCachedAudio("slow0000001"), "") << "the first fetch was stopped";
}

TEST_F(YoutubePlay, WhatCannotPlaySaysSo) {
    // An identifier that is no identifier fails at once, with no fetch announced.
    EXPECT_FALSE(tav::PlayYoutube(CurrentPlayer(), "../../etc/passwd"));
    EXPECT_EQ(player.spoken(), Texts{"Failed to play this video"});

    for (const char* id : {"broken00001", "nothing0001"}) {
        // Valid identifiers are accepted and announced as downloads; the failure, a broken id or
        // an empty yt-dlp path, is spoken only after the jobs finish, and nothing plays.
        if (id[0] == 'n') tav::SetYtdlpPath("");
        EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), id));
        EXPECT_EQ(player.spoken(), Texts{"Downloading audio"});
        finish();
        EXPECT_EQ(player.spoken(), Texts{"Failed to play this video"}) << id;
    }
    EXPECT_EQ(tav::Session().playStream, 0u);
}

TEST_F(YoutubePlay, AFileTheEngineCannotOpenIsFetchedAfresh) {
    std::filesystem::create_directories(y.cacheFolder());
    // The engine's error box comes first, then a fetch starts in place of the unreadable file.
    tavtest::WriteFile(y.cacheFolder() + "/yt-bad00000001.m4a", "this is no audio");
    EXPECT_TRUE(tav::PlayYoutube(CurrentPlayer(), "bad00000001"));
    EXPECT_EQ(player.ui.boxes.size(), 1u) << "the engine's error box";
    EXPECT_EQ(player.spoken(), Texts{"Downloading audio"});
    finish();
    EXPECT_EQ(player.spoken(), Texts{"Playing"});
    EXPECT_EQ(loadedTitle(), "Stand-in bad00000001");
}

TEST_F(YoutubePlay, VideoModeWithoutAVideoEngine) {
    // With video mode on and no video engine, the call fails quietly: a spoken message, no box and
    // no yt-dlp run.
    tav::Settings().youtube.VideoMode = true;
    EXPECT_FALSE(tav::PlayYoutube(CurrentPlayer(), "tone0000003"));
    EXPECT_EQ(player.spoken(), Texts{"Failed to load video"});
    EXPECT_TRUE(player.ui.boxes.empty()) << "quiet";
    EXPECT_TRUE(y.calls().empty());
}

TEST_F(YoutubePlay, ALateSwitchMessageIsIgnored) {
    EXPECT_FALSE(tav::YoutubeSwitchPending());
    // A switch request with nothing pending changes nothing and speaks nothing.
    tav::SwitchStreamToCache(CurrentPlayer(), "tone0000004");
    EXPECT_TRUE(player.spoken().empty());
    EXPECT_EQ(tav::Session().playStream, 0u);
}

}  // namespace
