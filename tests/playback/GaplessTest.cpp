// Gapless track changes, measured on the signal: one continuous tone cut at
// an arbitrary sample into two files, played as a playlist through each tempo
// engine, must come out as one tone (no hole, no step larger than the tone's
// own), and the track changes (title, playlist, announcement) at the join.
// With gapless playback off the track ends and the next one opens, as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlayerListener.h"
#include "playback/engine/Engine.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

constexpr double kAmp = 0.5;
constexpr int kRate = 44100;
// Where the tone is cut: not on a codec frame, a block or a cycle.
constexpr int kCut = 61237;
constexpr double kSeconds = 3.0;

const char* EngineName(int e) { return e == 0 ? "soundtouch" : e == 1 ? "speedy" : "signalsmith"; }

// The two halves of one tone in each format, and the tone whole.
class Halves : public ::testing::Environment {
public:
    void SetUp() override {
        dir = new TempDir();
        const std::string tone = "aevalsrc='" + std::to_string(kAmp) + "*sin(2*PI*440*t)':s=" + std::to_string(kRate) +
                                 ":d=" + std::to_string(kSeconds);
        const std::string cut = std::to_string(kCut);
        struct Format {
            const char* ext;
            std::vector<std::string> codec;
        };
        const Format formats[] = {{"flac", {}},
                                  {"wav", {"-c:a", "pcm_s16le"}},
                                  {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
                                  // Its edit list to the sample, as iTunes writes it (FFmpeg's
                                  // default rounds it to a millisecond).
                                  {"m4a", {"-c:a", "aac", "-b:a", "192k", "-movie_timescale", std::to_string(kRate)}}};
        for (const Format& f : formats) {
            for (int part = 0; part < 2; ++part) {
                std::vector<std::string> args = {"-f", "lavfi", "-i", tone, "-ac", "2", "-af",
                                                 part == 0 ? "atrim=end_sample=" + cut
                                                           : "atrim=start_sample=" + cut + ",asetpts=PTS-STARTPTS",
                                                 "-metadata", std::string("title=Part ") + (part == 0 ? "A" : "B")};
                args.insert(args.end(), f.codec.begin(), f.codec.end());
                args.push_back(file(std::string(part == 0 ? "a." : "b.") + f.ext));
                ASSERT_TRUE(Ffmpeg(args)) << f.ext;
            }
        }
        // The second half in another format: mono at half the rate.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", tone, "-af", "atrim=start_sample=" + cut + ",asetpts=PTS-STARTPTS",
                            "-ac", "1", "-ar", "22050", file("b-mono22.flac")}));
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", tone, "-ac", "2", file("whole.flac")}));
    }
    void TearDown() override { delete dir; }
    static std::string file(const std::string& name) { return dir->file(name); }
    static TempDir* dir;
};
TempDir* Halves::dir = nullptr;
const auto* const kHalves = ::testing::AddGlobalTestEnvironment(new Halves);

// Where the player said the track changed, in rendered frames, and the title
// then.
class TrackChanges final : public tav::PlayerListener {
public:
    explicit TrackChanges(const size_t& frames) : frames_(frames) {}
    void playerTrackChanged() override {
        at.push_back(frames_);
        titles.push_back(CurrentPlayer().audio().title());
    }
    void playerTrackJoined(const std::string& location, double previousLength) override {
        joined.push_back(location);
        endedAt.push_back(previousLength);
    }
    std::vector<size_t> at;
    std::vector<std::string> titles, joined;
    std::vector<double> endedAt;

private:
    const size_t& frames_;
};

class Gapless : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.started());
        CurrentPlayer().addListener(&changes);
    }
    void TearDown() override { CurrentPlayer().removeListener(&changes); }

    // Plays the playlist from its first entry and pulls the mix in steps of
    // a UI tick's worth, ticking the player between them as the window's
    // timer does; an end of track goes to the next entry as the window sends it.
    Audio Play(const std::vector<std::string>& entries, int engine, float tempo, double maxSeconds = 8.0) {
        auto& s = tav::Settings();
        s.advanced.TempoAlgorithm = engine;
        CurrentPlayer().state().Tempo = tempo;
        tav::Playlist& pl = CurrentCore().playlist;
        pl.entries = entries;
        pl.current = -1;
        tav::StartTrack(CurrentCore(), 0, true);
        player.spoken();  // the first track's announcement
        changes.at.clear();
        changes.titles.clear();
        Audio a;
        std::vector<float> buf(2048 * 2);
        const size_t limit = static_cast<size_t>(maxSeconds * kRate);
        int idle = 0;
        while (frames < limit && idle < 50) {
            const uint32_t got = tav::engine::RenderOutput(buf.data(), 2048);
            a.samples.insert(a.samples.end(), buf.begin(), buf.begin() + static_cast<long>(got) * 2);
            frames = a.frames();
            idle = got == 0 ? idle + 1 : 0;
            CurrentPlayer().tick();
            for (const auto& m : player.poster.take())
                if (const auto* end = m.as<tav::msg::EndOfTrack>()) {
                    ++ends;
                    CurrentPlayer().handleEndOfTrack(end->kind);
                    if (pl.current + 1 >= pl.size()) return a;
                    tav::NextTrack(CurrentCore(), true);
                }
        }
        return a;
    }

    OfflinePlayer player;
    size_t frames = 0;
    int ends = 0;
    TrackChanges changes{frames};
};

// 1 ms windows in which the tone never reaches half its level: a hole.
size_t LongestHoleMs(const Audio& a, size_t begin, size_t end) {
    const auto x = a.channel(0);
    const size_t w = static_cast<size_t>(a.rate / 1000);
    size_t holes = 0, run = 0;
    for (size_t i = begin; i + w <= std::min(end, x.size()); i += w) {
        float most = 0;
        for (size_t k = i; k < i + w; ++k) most = std::max(most, std::abs(x[k]));
        run = most < kAmp / 2 ? run + 1 : 0;
        holes = std::max(holes, run);
    }
    return holes;
}

// The largest step from one sample to the next in [begin, end).
double LargestStep(const Audio& a, size_t begin, size_t end) {
    const auto x = a.channel(0);
    double most = 0;
    for (size_t i = std::max<size_t>(begin, 1); i < std::min(end, x.size()); ++i)
        most = std::max(most, std::abs(static_cast<double>(x[i]) - x[i - 1]));
    return most;
}

struct Case {
    const char* ext;
    int engine;
    float tempo;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.ext) + "_" + EngineName(info.param.engine) + "_tempo" +
           std::to_string(static_cast<int>(info.param.tempo));
}

class GaplessJoin : public Gapless, public ::testing::WithParamInterface<Case> {};

TEST_P(GaplessJoin, TwoHalvesOfAToneSoundAsOneAndTheTrackChangesAtTheJoin) {
    const Case c = GetParam();
    const std::string a = Halves::file(std::string("a.") + c.ext), b = Halves::file(std::string("b.") + c.ext);
    tav::Settings().speech.TrackChange = true;
    const Audio out = Play({a, b}, c.engine, c.tempo);
    const double speed = 1.0 + c.tempo / 100.0;
    const double expected = kSeconds / speed;
    // Everything was heard, once: the two halves take as long as the tone.
    ASSERT_NEAR(out.seconds(), expected, 0.15) << "rendered " << out.seconds() << " s";
    EXPECT_EQ(ends, 1) << "one end, after the second half";
    const size_t begin = static_cast<size_t>(0.1 * kRate), end = out.frames() - static_cast<size_t>(0.1 * kRate);
    EXPECT_EQ(LongestHoleMs(out, begin, end), 0u) << "a hole of a millisecond or more";
    // The tone's own largest step, with room for a lossy codec's error and a
    // tempo engine's splices.
    const double toneStep = 2 * kAmp * std::sin(M_PI * 440.0 / kRate);
    const double allowed = toneStep * (c.tempo == 0 && (std::string(c.ext) == "flac" || std::string(c.ext) == "wav")
                                           ? 1.02
                                           : 1.3);
    EXPECT_LE(LargestStep(out, begin, end), allowed) << "tone step " << toneStep;

    // The track changed once, at the join (a tick's length after it at most),
    // to the second half, which the playlist follows.
    ASSERT_EQ(changes.at.size(), 1u);
    const double joinHeard = static_cast<double>(changes.at[0]) / kRate;
    const double join = kCut / static_cast<double>(kRate) / speed;
    EXPECT_GE(joinHeard, join - 0.06);
    EXPECT_LE(joinHeard, join + 0.15);
    EXPECT_EQ(changes.titles[0], "Part B");
    ASSERT_EQ(changes.joined.size(), 1u);
    EXPECT_EQ(changes.joined[0], b);
    EXPECT_NEAR(changes.endedAt[0], kCut / static_cast<double>(kRate), 0.03);
    EXPECT_EQ(CurrentCore().playlist.current, 1);
    const auto said = player.spoken();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Part B");
}

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const char* ext : {"flac", "wav", "mp3", "m4a"})
        for (int engine = 0; engine < 3; ++engine)
            for (float tempo : {0.0f, 50.0f}) cases.push_back({ext, engine, tempo});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, GaplessJoin, ::testing::ValuesIn(AllCases()), Name);

TEST_F(Gapless, ANextFileOfAnotherRateAndChannelCountIsConvertedToTheRunningStream) {
    const Audio out = Play({Halves::file("a.flac"), Halves::file("b-mono22.flac")}, 0, 0);
    ASSERT_NEAR(out.seconds(), kSeconds, 0.1);
    const size_t begin = static_cast<size_t>(0.1 * kRate), end = out.frames() - static_cast<size_t>(0.1 * kRate);
    EXPECT_EQ(LongestHoleMs(out, begin, end), 0u);
    // The resampler knows nothing before the second file's first sample: its
    // first output samples are a little off, never a jump.
    EXPECT_LE(LargestStep(out, begin, end), 2 * kAmp * std::sin(M_PI * 440.0 / kRate) * 1.25);
    // Both sides carry the mono half at its level.
    const auto l = out.channel(0, kCut + 4410, kCut + 22050), r = out.channel(1, kCut + 4410, kCut + 22050);
    EXPECT_NEAR(Rms(l), kAmp / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(Rms(r), kAmp / std::sqrt(2.0), 0.02);
    EXPECT_EQ(CurrentCore().playlist.current, 1);
}

TEST_F(Gapless, OffTheTrackEndsAndTheNextOneOpensAsBefore) {
    tav::Settings().playback.Gapless = false;
    const Audio out = Play({Halves::file("a.flac"), Halves::file("b.flac")}, 0, 0);
    // The end of the first half was posted and the second opened anew.
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(changes.joined.empty());
    EXPECT_EQ(CurrentCore().playlist.current, 1);
    EXPECT_NEAR(out.seconds(), kSeconds, 0.2);
}

TEST_F(Gapless, SeekingBackBeforeAJoinThatWasNotHeardPlaysTheFirstFileAgain) {
    auto& pl = CurrentCore().playlist;
    pl.entries = {Halves::file("a.flac"), Halves::file("b.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    tav::Player& p = CurrentPlayer();
    ASSERT_TRUE(p.seekTo(1.3));
    p.tick();  // near the end: the next file is prepared
    ASSERT_EQ(p.audio().nextLocation(), pl.entries[1]);
    // Rendering up to just before the join: reading has gone on into the
    // second file (the buffers are ahead of what is heard).
    std::vector<float> buf(4096 * 2);
    tav::engine::RenderOutput(buf.data(), static_cast<uint32_t>(0.06 * kRate));
    p.tick();
    EXPECT_EQ(pl.current, 0);
    EXPECT_NEAR(p.length(), kCut / static_cast<double>(kRate), 0.01) << "the first file's length, not the sum";
    ASSERT_TRUE(p.seekTo(0.5));
    EXPECT_NEAR(p.position(), 0.5, 0.01);
    EXPECT_EQ(p.audio().nextLocation(), pl.entries[1]) << "still prepared";
    // Played from there, the join comes again, once.
    while (p.audio().nextLocation() == pl.entries[1] && frames < 10 * kRate) {
        frames += tav::engine::RenderOutput(buf.data(), 2048);
        p.tick();
    }
    EXPECT_EQ(pl.current, 1);
    ASSERT_EQ(changes.joined.size(), 1u);
    EXPECT_NEAR(p.position(), 0.0, 0.1);
    EXPECT_NEAR(p.length(), kSeconds - kCut / static_cast<double>(kRate), 0.01);
}

TEST_F(Gapless, ShuffleOrARepeatModeChangedAfterPreparingChoosesTheNextEntryAgain) {
    auto& pl = CurrentCore().playlist;
    pl.entries = {Halves::file("a.flac"), Halves::file("b.flac"), Halves::file("whole.flac")};
    tav::StartTrack(CurrentCore(), 0, true);
    tav::Player& p = CurrentPlayer();
    ASSERT_TRUE(p.seekTo(1.3));
    p.tick();
    ASSERT_EQ(p.audio().nextLocation(), pl.entries[1]);
    tav::CycleRepeatMode(CurrentCore());  // repeat track
    EXPECT_TRUE(p.audio().nextLocation().empty());
    p.tick();
    EXPECT_EQ(p.audio().nextLocation(), pl.entries[0]) << "the same track again";
}

}  // namespace
