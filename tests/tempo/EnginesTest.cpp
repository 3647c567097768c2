// The three tempo engines through the player's own opening path: tempo, pitch
// and rate change what is heard as asked, the first frame heard is the first
// frame of the file, seeks land where asked, the end is posted, stereo stays
// aligned, and a change while playing takes effect without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/tempo/SignalsmithProcessor.h"
#include "playback/tempo/TempoProcessor.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

const char* EngineName(int e) { return e == 0 ? "soundtouch" : e == 1 ? "speedy" : "signalsmith"; }

// Files every test of this file reads, made once.
class Media : public ::testing::Environment {
public:
    void SetUp() override {
        dir = new TempDir();
        ASSERT_TRUE(MakeTone(dir->file("tone5.flac"), 440, 5.0));
        ASSERT_TRUE(MakeTone(dir->file("tone10.flac"), 440, 10.0));
        // A tone from 0 to 6 s with a gap of silence at 4.0 ... 4.5 s.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc='if(between(t,4.0,4.5),0,0.4*sin(2*PI*440*t))':s=44100:d=6",
                            "-ac", "2", dir->file("gap.flac")}));
        // Silence, then a tone from 0.3 s on.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc='if(lt(t,0.3),0,0.4*sin(2*PI*440*t))':s=44100:d=2", "-ac",
                            "2", dir->file("late.flac")}));
        // Identical channels of a moving tone with noise: anything that treats
        // the channels apart shows as a difference between them.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                            "aevalsrc='0.3*sin(2*PI*(220+60*sin(2*PI*0.5*t))*t)+0.05*(random(0)-0.5)':s=44100:d=4",
                            "-ac", "2", dir->file("mono-in-stereo.flac")}));
        // A rate the finer stretcher does not support.
        ASSERT_TRUE(MakeTone(dir->file("low-rate.wav"), 440, 2.0, {}, 4000, 2));
    }
    void TearDown() override { delete dir; }
    static std::string file(const std::string& name) { return dir->file(name); }
    static TempDir* dir;
};
TempDir* Media::dir = nullptr;
const auto* const kMedia = ::testing::AddGlobalTestEnvironment(new Media);

// Opens a file with an engine and the given tempo, pitch and rate.
bool Open(int engine, const std::string& path, float tempo = 0, float pitch = 0, float rate = 1) {
    tav::Settings().advanced.TempoAlgorithm = engine;
    auto& s = tav::ThePlayerState();
    s.Tempo = tempo;
    s.Pitch = pitch;
    s.Rate = rate;
    return CurrentPlayer().open(path);
}

// The largest second difference of channel 0 in [begin, end): a discontinuity
// in a tone shows as a spike far above the tone's own curvature.
double Roughness(const Audio& a, size_t begin, size_t end) {
    const auto x = a.channel(0);
    double most = 0;
    for (size_t i = std::max<size_t>(begin, 1); i + 1 < std::min(end, x.size()); ++i)
        most = std::max(most, std::abs(static_cast<double>(x[i + 1]) - 2.0 * x[i] + x[i - 1]));
    return most;
}

// Where a tone starts, to the sample: the first sample above a tenth of the
// level the tone reaches soon after.
double Onset(const Audio& a) {
    const auto x = a.channel(0);
    const double peak = Peak(x);
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > 0.1 * peak) return static_cast<double>(i) / a.rate;
    return a.seconds();
}

struct SpeedCase {
    const char* name;
    float tempo, pitch, rate;
    double seconds, hz;  // expected from 5 s of 440 Hz
};

const SpeedCase kSpeedCases[] = {
    {"tempo_plus_100", 100, 0, 1, 2.5, 440},  {"pitch_plus_12", 0, 12, 1, 5.0, 880},
    {"rate_2", 0, 0, 2, 2.5, 880},            {"tempo_minus_50", -50, 0, 1, 10.0, 440},
    {"tempo_and_pitch", 50, -5, 1, 10.0 / 3, 440 * 0.7491535384},
};

class Speed : public ::testing::TestWithParam<std::tuple<int, SpeedCase>> {};

TEST_P(Speed, ChangesDurationAndFrequencyAsAskedAndPostsTheEnd) {
    const int engine = std::get<0>(GetParam());
    const SpeedCase& c = std::get<1>(GetParam());
    OfflinePlayer player;
    ASSERT_TRUE(Open(engine, Media::file("tone5.flac"), c.tempo, c.pitch, c.rate));
    ASSERT_EQ(tav::GetTempoProcessor()->getType(), engine);
    Audio a = player.render(30);
    EXPECT_TRUE(player.ended()) << "the end of the stream was not posted";
    EXPECT_NEAR(a.seconds(), c.seconds, c.seconds * 0.03);
    EXPECT_NEAR(DominantFrequency(a.channel(0, 4410, a.frames() - 4410), a.rate), c.hz, c.hz * 0.01);
    // Never silent in the middle: a stretcher that loses its input shows here.
    EXPECT_GT(Rms(a.channel(0, a.frames() / 2 - 2205, a.frames() / 2 + 2205)), 0.04);
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 5.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Engines, Speed, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kSpeedCases)),
                         [](const auto& p) {
                             return std::string(EngineName(std::get<0>(p.param))) + "_" + std::get<1>(p.param).name;
                         });

class Engine : public ::testing::TestWithParam<int> {};

TEST_P(Engine, FirstFrameHeardIsTheFirstFrameOfTheFile) {
    {
        // A tone from the very start is heard from the very start.
        OfflinePlayer player;
        ASSERT_TRUE(Open(GetParam(), Media::file("tone5.flac"), 100));
        Audio a = player.render(0.5);
        EXPECT_LT(FirstLoudFrame(a, 0.02), a.rate * 0.005);
    }
    {
        // A tone that starts after 0.3 s of silence starts 0.3 s into what is heard.
        OfflinePlayer player;
        ASSERT_TRUE(Open(GetParam(), Media::file("late.flac"), 0, 3));
        Audio a = player.render(1.0);
        EXPECT_NEAR(Onset(a), 0.3, 0.01);
    }
}

TEST_P(Engine, SeeksLandWhereAsked) {
    OfflinePlayer player;
    ASSERT_TRUE(Open(GetParam(), Media::file("gap.flac")));
    tav::GetTempoProcessor()->seek(3.5);
    EXPECT_NEAR(CurrentPlayer().position(), 3.5, 0.001);
    Audio a = player.render(1.0);
    EXPECT_NEAR(static_cast<double>(FirstQuietFrame(a, 0.01)) / a.rate, 0.5, 0.02);
    EXPECT_GT(Rms(a.channel(0, 0, 4410)), 0.05);
}

TEST_P(Engine, SeekWhilePlayingAtTempoDropsWhatWasBuffered) {
    OfflinePlayer player;
    ASSERT_TRUE(Open(GetParam(), Media::file("gap.flac"), 100));
    player.render(0.5);
    tav::GetTempoProcessor()->seek(3.0);
    EXPECT_NEAR(CurrentPlayer().position(), 3.0, 0.001);
    Audio a = player.render(1.0);
    // One source second at double speed: the gap comes after half a second.
    EXPECT_NEAR(static_cast<double>(FirstQuietFrame(a, 0.01)) / a.rate, 0.5, 0.02);
}

TEST_P(Engine, PositionIsWhatIsHeardInSourceTime) {
    OfflinePlayer player;
    ASSERT_TRUE(Open(GetParam(), Media::file("tone10.flac"), 100));
    EXPECT_NEAR(CurrentPlayer().position(), 0.0, 0.01);
    player.render(1.0);
    EXPECT_NEAR(CurrentPlayer().position(), 2.0, 0.08);
    player.render(1.0);
    EXPECT_NEAR(CurrentPlayer().position(), 4.0, 0.08);
}

TEST_P(Engine, StereoChannelsStayAligned) {
    OfflinePlayer player;
    ASSERT_TRUE(Open(GetParam(), Media::file("mono-in-stereo.flac"), 50, 3));
    Audio a = player.render(10);
    ASSERT_GT(a.seconds(), 2.0);
    const auto left = a.channel(0), right = a.channel(1);
    double diff = 0;
    for (size_t i = 0; i < left.size(); ++i) diff = std::max(diff, std::abs(static_cast<double>(left[i]) - right[i]));
    EXPECT_LT(diff, 1e-4 * Peak(left)) << "the channels came apart";
    EXPECT_GT(Rms(left), 0.1);
}

TEST_P(Engine, ChangesWhilePlayingTakeEffectWithoutAClick) {
    OfflinePlayer player;
    ASSERT_TRUE(Open(GetParam(), Media::file("tone10.flac"), 50, 2));
    Audio before = player.render(1.0);
    tav::TempoProcessor* tp = tav::GetTempoProcessor();
    tp->setTempo(100);
    tp->setPitch(5);
    Audio after = player.render(1.5);
    ASSERT_NEAR(after.seconds(), 1.5, 0.01);
    // What was buffered plays out first; then the new speed and pitch hold.
    // 1.5 s + (0.5 s x 1.5) + (1 s x 2) of the source have been heard.
    EXPECT_NEAR(CurrentPlayer().position(), 4.25, 0.15);
    EXPECT_NEAR(DominantFrequency(after.channel(0, after.frames() - 22050), after.rate), 440 * std::pow(2.0, 5 / 12.0),
                5.0);
    const double steady = Roughness(before, 4410, before.frames());
    EXPECT_LT(Roughness(after, 0, after.frames()), 3.0 * steady + 0.002) << "steady " << steady;
}

INSTANTIATE_TEST_SUITE_P(Engines, Engine, ::testing::Values(0, 1, 2),
                         [](const auto& p) { return std::string(EngineName(p.param)); });

TEST(Fallback, AnEngineThatCannotBeBuiltGivesSoundTouch) {
    OfflinePlayer player;
    // The finer stretcher is not built for a 4 kHz file.
    ASSERT_TRUE(Open(2, Media::file("low-rate.wav"), 100));
    EXPECT_EQ(tav::GetTempoProcessor()->getType(), 0);
    EXPECT_TRUE(player.ui.boxes.empty());
    Audio a = player.render(10);
    EXPECT_TRUE(player.ended());
    EXPECT_NEAR(a.seconds(), 1.0, 0.03);
    EXPECT_NEAR(DominantFrequency(a.channel(0, 4410, a.frames() - 4410), a.rate), 440, 5);
}

TEST(Signalsmith, TonalityLimitIsKeptUntilASeekAndSetAgainWithThePitch) {
    OfflinePlayer player;
    tav::Settings().signalsmith.TonalityLimit = 8000;
    ASSERT_TRUE(Open(2, Media::file("tone5.flac"), 0, 2));
    auto* tp = dynamic_cast<tav::SignalsmithProcessor*>(tav::GetTempoProcessor());
    ASSERT_NE(tp, nullptr);
    EXPECT_NEAR(tp->tonalityLimit(), 8000.0 / 44100, 1e-6);
    tp->seek(1.0);
    EXPECT_EQ(tp->tonalityLimit(), 0.0);
    tp->setPitch(3);
    EXPECT_NEAR(tp->tonalityLimit(), 8000.0 / 44100, 1e-6);
}

}  // namespace
