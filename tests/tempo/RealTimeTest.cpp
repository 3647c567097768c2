// The engines on the real output path, paced in real time by SDL's disk
// driver: the refill thread and the user-interface thread meet, with tempo and
// pitch changed all the time (no hole may open in what is heard), seeks, and
// the stream released while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "Player.h"
#include "Wav.h"
#include "playback/AudioEngine.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "platform/Posting.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

class DiskOutput {
public:
    explicit DiskOutput(const std::string& raw) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        tav::Settings() = tav::AppSettings{};
        tav::SetPoster(&poster);
        tav::SetUiServices(&ui);
    }
    ~DiskOutput() {
        tav::FreeAudioEngine();
        tav::SetPoster(nullptr);
        tav::SetUiServices(nullptr);
        tav::Settings() = tav::AppSettings{};
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    bool ended() const { return poster.count(tav::kMsgCommand, 204) > 0; }
    QueuePoster poster;
    RecordingUi ui;
};

// The longest run of silence (10 ms windows) between the first and the last sound.
double LongestGap(const Audio& a) {
    const size_t first = FirstLoudFrame(a, 0.02);
    size_t longest = 0, run = 0;
    for (size_t i = first; i + 441 <= a.frames(); i += 441) {
        double s = 0;
        for (size_t k = i; k < i + 441; ++k) s += static_cast<double>(a.samples[k * 2]) * a.samples[k * 2];
        if (std::sqrt(s / 441) < 0.02) {
            run += 441;
        } else {
            longest = std::max(longest, run);
            run = 0;
        }
    }
    return static_cast<double>(longest) / a.rate;
}

class RealTime : public ::testing::TestWithParam<int> {};

TEST_P(RealTime, ChangesWhilePlayingLeaveNoHoleAndTheEndComes) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("t.flac"), 440, 3.0));
    const std::string raw = dir.file("out.raw");
    {
        DiskOutput out(raw);
        ASSERT_TRUE(tav::StartAudioEngine());
        tav::Settings().advanced.TempoAlgorithm = GetParam();
        tav::Settings().playback.Tempo = 100;
        ASSERT_TRUE(tav::OpenMedia(dir.file("t.flac")));
        ASSERT_EQ(tav::GetTempoProcessor()->getType(), GetParam());
        const auto start = std::chrono::steady_clock::now();
        int i = 0;
        while (!out.ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            tav::TempoProcessor* tp = tav::GetTempoProcessor();
            tp->setTempo(i % 2 ? 90.0f : 110.0f);
            tp->setPitch(i % 4 < 2 ? 0.0f : 1.0f);
            (void)tav::CurrentPosition();
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        EXPECT_TRUE(out.ended());
    }
    Audio a;
    ASSERT_TRUE(ReadRawFloat(raw, 44100, 2, &a));
    // 3 s at about double speed.
    const double sounding = static_cast<double>(a.frames() - FirstLoudFrame(a, 0.02)) / a.rate;
    EXPECT_NEAR(sounding, 1.5, 0.2);
    EXPECT_LT(LongestGap(a), 0.05) << "the output ran dry while parameters changed";
}

TEST_P(RealTime, SeekingAndReleasingWhilePlayingIsSafe) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("t.flac"), 440, 5.0));
    DiskOutput out(dir.file("out.raw"));
    ASSERT_TRUE(tav::StartAudioEngine());
    tav::Settings().advanced.TempoAlgorithm = GetParam();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(tav::OpenMedia(dir.file("t.flac")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tav::GetTempoProcessor()->seek(3.0);
        // Playing goes on while the seek refills (long on a loaded machine);
        // from 0.1 s, anything at 3 s or a little later is the seek's doing.
        const double landed = tav::CurrentPosition();
        EXPECT_GE(landed, 3.0);
        EXPECT_LT(landed, 4.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_GT(tav::CurrentPosition(), landed) << "nothing played after the seek";
        // What opening the next track does: the played stream and the
        // processor go while the refill thread may be inside the procedure.
        tav::ReleaseAudio();
        tav::DestroyTempoProcessor();
    }
    EXPECT_EQ(tav::CurrentTempoProcessor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, RealTime, ::testing::Values(1, 2), [](const auto& p) {
    return std::string(p.param == 1 ? "speedy" : "signalsmith");
});

}  // namespace
