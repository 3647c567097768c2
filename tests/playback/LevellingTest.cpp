// Loudness levelling, measured on what comes out (EBU R128 with libebur128):
// Track mode brings files 18 LU apart to the same loudness, Album mode keeps
// an album's own differences, Automatic settles a stream whose level jumps,
// nothing exceeds full scale, and Off leaves the sound as it was.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Fixtures.h"
#include "Player.h"
#include "Wav.h"
#include "WebServer.h"
#include "playback/AudioBackend.h"
#include "playback/engine/Engine.h"
#include "playback/engine/MediaTags.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

constexpr int kLevellingRate = 44100;

// Integrated loudness of frames [begin, end) of a, in LUFS.
double Lufs(const Audio& a, size_t begin = 0, size_t end = static_cast<size_t>(-1)) {
    end = std::min(end, a.frames());
    ebur128_state* st = ebur128_init(static_cast<unsigned>(a.channels), static_cast<unsigned long>(a.rate), EBUR128_MODE_I);
    if (begin < end)
        ebur128_add_frames_float(st, a.samples.data() + begin * static_cast<size_t>(a.channels), end - begin);
    double l = -200;
    ebur128_loudness_global(st, &l);
    ebur128_destroy(&st);
    return l;
}

// A chord of four tones, as loud as lufs (the level may change over time:
// gains is an ffmpeg volume expression of t, in dB relative to lufs).
class Sounds : public ::testing::Environment {
public:
    void SetUp() override {
        dir = new TempDir();
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                            "aevalsrc='0.2*sin(2*PI*220*t)+0.2*sin(2*PI*557*t)+0.2*sin(2*PI*1310*t)+0.2*sin(2*PI*3070*t)'"
                            ":s=44100:d=1",
                            "-ac", "2", "-c:a", "pcm_f32le", dir->file("unit.wav")}));
        Audio unit;
        ASSERT_TRUE(ReadWav(dir->file("unit.wav"), &unit));
        unitLufs = Lufs(unit);
        Make("quiet.flac", -30, 10);
        Make("loud.flac", -12, 10);
        // Tags that say other than what a measurement would: they are what counts.
        Make("loud-tagged.flac", -12, 10, {"-metadata", "REPLAYGAIN_TRACK_GAIN=-3.00 dB"});
        // An album: its two tracks 6 LU apart, album gain -1 dB, track gains
        // that would make them alike.
        Make("album1.flac", -20, 8,
             {"-metadata", "REPLAYGAIN_ALBUM_GAIN=-1.00 dB", "-metadata", "REPLAYGAIN_TRACK_GAIN=+2.00 dB"});
        Make("album2.flac", -14, 8,
             {"-metadata", "REPLAYGAIN_ALBUM_GAIN=-1.00 dB", "-metadata", "REPLAYGAIN_TRACK_GAIN=-4.00 dB"});
        // 25 s at -33 LUFS, then 30 s 15 dB louder.
        Make("jump.flac", -33, 55, {}, "if(lt(t,25),0,15)");
        // Speech with long pauses: 2 s of sound, 4 s of a noise floor 35 dB
        // below (longer than what the leveller listens to at a time).
        Make("bursts.flac", -30, 48, {}, "if(lt(mod(t,6),2),0,-35)");
        // Quiet with loud clicks: a gain that brings it up would clip them.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                            "aevalsrc='0.01*sin(2*PI*440*t)+if(lt(mod(t,0.5),0.002),0.95*sin(2*PI*2000*t),0)':s=44100:d=6",
                            "-ac", "2", "-c:a", "pcm_f32le", dir->file("clicks.wav")}));
    }
    void TearDown() override { delete dir; }

    void Make(const std::string& name, double lufs, double seconds, const std::vector<std::string>& extra = {},
              const std::string& changes = "0") {
        const double db = lufs - unitLufs;
        std::vector<std::string> args = {"-stream_loop", "-1", "-i", dir->file("unit.wav"), "-t", std::to_string(seconds),
                                         "-af", "volume=" + std::to_string(db) + "dB,volume='pow(10," + changes +
                                                    "/20)':eval=frame",
                                         "-c:a", "flac", "-sample_fmt", "s32"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir->file(name));
        ASSERT_TRUE(Ffmpeg(args)) << name;
    }
    static std::string file(const std::string& name) { return dir->file(name); }
    static TempDir* dir;
    static double unitLufs;
};
TempDir* Sounds::dir = nullptr;
double Sounds::unitLufs = 0;
const auto* const kSounds = ::testing::AddGlobalTestEnvironment(new Sounds);

class Levelling : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(player.started()); }

    // Plays location in mode to its end (ticking as the window does) and
    // returns what came out.
    Audio Play(const std::string& location, int mode, double maxSeconds = 70) {
        tav::Settings().playback.Levelling = mode;
        tav::Playlist& pl = CurrentCore().playlist;
        pl.entries = {location};
        tav::StartTrack(CurrentCore(), 0, true);
        return RenderToEnd(maxSeconds);
    }
    Audio PlayList(const std::vector<std::string>& entries, int mode, double maxSeconds = 70) {
        tav::Settings().playback.Levelling = mode;
        tav::Playlist& pl = CurrentCore().playlist;
        pl.entries = entries;
        tav::StartTrack(CurrentCore(), 0, true);
        return RenderToEnd(maxSeconds);
    }
    Audio RenderToEnd(double maxSeconds) {
        tav::Playlist& pl = CurrentCore().playlist;
        Audio a;
        std::vector<float> buf(2048 * 2);
        int idle = 0;
        while (a.seconds() < maxSeconds && idle < 2000) {
            const uint32_t got = tav::engine::RenderOutput(buf.data(), 2048);
            a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + static_cast<long>(got) * 2);
            idle = got == 0 ? idle + 1 : 0;
            if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            CurrentPlayer().tick();
            // Rendering runs far faster than playing: the measurement of a
            // file prepared to follow gets the seconds it has when playing.
            if (!CurrentPlayer().audio().nextLocation().empty())
                CurrentPlayer().audio().levels().waitAllKnown(std::chrono::seconds(10));
            for (const auto& m : player.poster.take())
                if (const auto* end = m.as<tav::msg::EndOfTrack>()) {
                    CurrentPlayer().handleEndOfTrack(end->kind);
                    if (pl.current + 1 >= pl.size()) return a;
                    tav::NextTrack(CurrentCore(), true);
                }
        }
        return a;
    }
    static size_t At(double seconds) { return static_cast<size_t>(seconds * kLevellingRate); }

    OfflinePlayer player;
};

TEST_F(Levelling, TrackModeBringsFiles18LuApartToTheSameLoudness) {
    const Audio quiet = Play(Sounds::file("quiet.flac"), 1);
    const Audio loud = Play(Sounds::file("loud.flac"), 1);
    ASSERT_GT(quiet.seconds(), 9.5);
    ASSERT_GT(loud.seconds(), 9.5);
    // Measured on the whole file, from its first sample.
    const double q = Lufs(quiet), l = Lufs(loud);
    EXPECT_NEAR(q, l, 1.0);
    EXPECT_NEAR(q, -18.0, 1.0);
    EXPECT_NEAR(l, -18.0, 1.0);
    EXPECT_LE(Peak(quiet.samples), 1.0);
    EXPECT_LE(Peak(loud.samples), 1.0);
}

TEST_F(Levelling, TagsGiveTheGainWhereTheyExist) {
    const Audio out = Play(Sounds::file("loud-tagged.flac"), 1);
    // -12 LUFS with the tag's -3 dB, not the -6 dB a measurement gives.
    EXPECT_NEAR(Lufs(out), -15.0, 0.5);
}

TEST_F(Levelling, AlbumModeKeepsTheAlbumsOwnDifference) {
    const Audio a1 = Play(Sounds::file("album1.flac"), 2);
    const Audio a2 = Play(Sounds::file("album2.flac"), 2);
    EXPECT_NEAR(Lufs(a2) - Lufs(a1), 6.0, 1.0);
    EXPECT_NEAR(Lufs(a1), -21.0, 1.0);
    // In Track mode the same files come out alike.
    const Audio t1 = Play(Sounds::file("album1.flac"), 1);
    const Audio t2 = Play(Sounds::file("album2.flac"), 1);
    EXPECT_NEAR(Lufs(t2), Lufs(t1), 1.0);
}

TEST_F(Levelling, AutomaticSettlesAfterA15DbJumpWithoutClipping) {
    const Audio out = Play(Sounds::file("jump.flac"), 3);
    ASSERT_GT(out.seconds(), 54.0);
    // The last ten seconds of each part.
    EXPECT_NEAR(Lufs(out, At(15), At(25)), -18.0, 1.0);
    EXPECT_NEAR(Lufs(out, At(45), At(55)), -18.0, 1.0);
    EXPECT_LE(Peak(out.samples), 1.0);
}

TEST_F(Levelling, AutomaticDoesNotSwellInThePausesOfSpeech) {
    const Audio out = Play(Sounds::file("bursts.flac"), 3);
    ASSERT_GT(out.seconds(), 47.0);
    // Once settled, each burst starts as loud as the one before ended: the
    // gain did not rise in the pause between them. (The same stretch of the
    // chord, which repeats every second, is compared.)
    for (double burst = 18.0; burst < 47.0; burst += 6.0) {
        const double before = Rms(out.channel(0, At(burst - 5.0), At(burst - 4.8)));
        const double after = Rms(out.channel(0, At(burst), At(burst + 0.2)));
        EXPECT_NEAR(Db(after / before), 0.0, 1.0) << "burst at " << burst << " s";
    }
    EXPECT_NEAR(Lufs(out, At(18), At(48)), -18.0, 1.5);
}

TEST_F(Levelling, AStreamInTrackModeIsLevelledAsAutomaticDoes) {
    WebServer server(Sounds::dir->path());
    ASSERT_TRUE(server.ready());
    const Audio out = Play(server.url("/file/jump.flac"), 1);
    ASSERT_GT(out.seconds(), 54.0);
    EXPECT_NEAR(Lufs(out, At(45), At(55)), -18.0, 1.0);
}

TEST_F(Levelling, TheLimiterKeepsLoudPeaksOfABoostedFileBelowFullScale) {
    const Audio out = Play(Sounds::file("clicks.wav"), 1);
    ASSERT_GT(out.seconds(), 5.5);
    // The quiet tone was raised a lot: the clicks would be far over full scale.
    EXPECT_GT(CurrentPlayer().audio().levels().gainDb(CurrentPlayer().session().tagStream), 6.0);
    const double peak = Peak(out.samples);
    EXPECT_LE(peak, 0.9);
    EXPECT_GT(peak, 0.5) << "limited, not silenced";
}

TEST_F(Levelling, WhatIsRecordedIsLevelledAsWhatIsHeard) {
    TempDir out;
    auto& rec = tav::Settings().recording;
    rec.Path = out.path();
    rec.Format = 0;  // WAV
    tav::Settings().playback.Levelling = 1;
    CurrentCore().playlist.entries = {Sounds::file("quiet.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    CurrentPlayer().recording().toggle();
    ASSERT_TRUE(CurrentPlayer().recording().active());
    const std::string path = CurrentPlayer().recording().currentPath();
    const Audio heard = RenderToEnd(20);
    CurrentPlayer().recording().stop();
    Audio recorded;
    ASSERT_TRUE(ReadWav(path, &recorded)) << path;
    ASSERT_NEAR(recorded.seconds(), heard.seconds(), 0.05);
    EXPECT_NEAR(Lufs(recorded), -18.0, 1.0);
    EXPECT_NEAR(Lufs(recorded), Lufs(heard), 0.1);
}

TEST_F(Levelling, OffLeavesTheSoundUntouched) {
    const Audio out = Play(Sounds::file("loud.flac"), 0);
    Audio raw;
    ASSERT_TRUE(Ffmpeg({"-i", Sounds::file("loud.flac"), "-c:a", "pcm_f32le", Sounds::file("loud-raw.wav")}));
    ASSERT_TRUE(ReadWav(Sounds::file("loud-raw.wav"), &raw));
    ASSERT_EQ(out.frames(), raw.frames());
    double most = 0;
    for (size_t i = 0; i < out.samples.size(); ++i) most = std::max(most, std::abs(double(out.samples[i]) - raw.samples[i]));
    EXPECT_EQ(most, 0.0);
}

TEST_F(Levelling, AtAGaplessJoinTheNextFileHasItsOwnGainFromItsFirstSample) {
    const Audio out = PlayList({Sounds::file("quiet.flac"), Sounds::file("loud.flac")}, 1, 30);
    ASSERT_GT(out.seconds(), 19.5) << out.seconds();
    // Just before and just after the join, the same level (over the same
    // stretch of the chord, which repeats every second).
    const double before = Rms(out.channel(0, At(9.0), At(9.2)));
    const double after = Rms(out.channel(0, At(10.0), At(10.2)));
    EXPECT_NEAR(Db(after / before), 0.0, 1.0);
    EXPECT_EQ(CurrentCore().playlist.current, 1);
}

TEST_F(Levelling, TheKeyOfTheModeChangesWhatIsHeardWhilePlaying) {
    tav::Settings().playback.Levelling = 0;
    CurrentCore().playlist.entries = {Sounds::file("quiet.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    std::vector<float> buf(4096 * 2);
    Audio a;
    const auto pull = [&](double seconds) {
        for (size_t n = 0; n < At(seconds);) {
            const uint32_t got = tav::engine::RenderOutput(buf.data(), 4096);
            a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + static_cast<long>(got) * 2);
            n += got;
            if (got == 0) break;
        }
    };
    pull(2);
    CurrentPlayer().setLevelling(1);
    // The measurement runs beside playing; the gain comes when it is known.
    CurrentPlayer().audio().levels().waitKnown(CurrentPlayer().session().tagStream, std::chrono::seconds(5));
    pull(3);
    EXPECT_NEAR(Lufs(a, At(0.5), At(2)), -30.0, 1.0);
    EXPECT_NEAR(Lufs(a, At(3), At(5)), -18.0, 1.0);
    // No click where the limiter came in: no step beyond the music's own.
    double most = 0;
    const auto x = a.channel(0);
    for (size_t i = At(1.9); i < At(2.1); ++i) most = std::max(most, std::abs(double(x[i]) - x[i - 1]));
    EXPECT_LT(most, 0.05);
}

TEST(LoudnessTags, GainsAsTaggersWriteThem) {
    struct Case {
        const char* key;
        const char* value;
        bool track;
        float gain;
    };
    const Case cases[] = {
        {"REPLAYGAIN_TRACK_GAIN", "-6.54 dB", true, -6.54f},
        {"REPLAYGAIN_TRACK_GAIN", "+1.20 dB", true, 1.2f},
        {"REPLAYGAIN_TRACK_GAIN", " 3", true, 3.0f},
        {"REPLAYGAIN_ALBUM_GAIN", "-0.5", false, -0.5f},
        // Opus: Q7.8 towards -23 LUFS, 5 dB below ReplayGain's reference.
        {"R128_TRACK_GAIN", "-1280", true, 0.0f},
        {"R128_ALBUM_GAIN", "256", false, 6.0f},
    };
    for (const Case& c : cases) {
        const auto rg = tav::engine::ReplayGainFromTags(
            [&](const char* key) { return std::string(key) == c.key ? c.value : nullptr; });
        ASSERT_TRUE(rg) << c.key << "=" << c.value;
        EXPECT_EQ(c.track ? rg->hasTrack : rg->hasAlbum, true);
        EXPECT_NEAR(c.track ? rg->trackGain : rg->albumGain, c.gain, 1e-4) << c.key << "=" << c.value;
    }
    // What does not read is no gain: the file is measured instead.
    for (const char* bad : {"", "dB", "six", "nan", "inf", "9999", "-70 dB", "6,5 dB"}) {
        const auto rg = tav::engine::ReplayGainFromTags(
            [&](const char* key) { return std::string(key) == "REPLAYGAIN_TRACK_GAIN" ? bad : nullptr; });
        if (std::string(bad) == "6,5 dB")
            EXPECT_TRUE(rg && rg->trackGain == 6.0f) << "the number before the comma";
        else
            EXPECT_FALSE(rg) << bad;
    }
}

}  // namespace
