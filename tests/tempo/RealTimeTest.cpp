// The engines on the real output path, paced in real time by SDL's disk
// driver: the refill thread and the user-interface thread meet, with tempo and
// pitch changed all the time (the refill must never find the processor taken
// for long), seeks, and the stream released while it plays.
#include <gtest/gtest.h>

#include "playlist/Core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "Fixtures.h"
#include "Player.h"
#include "Wav.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/StreamTempoProcessor.h"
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
        tav::SetPoster(&poster);
        tav::SetUiServices(&ui);
    }
    ~DiskOutput() {
        core.player.audio().shutdown();
        tav::SetPoster(nullptr);
        tav::SetUiServices(nullptr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    bool ended() const { return poster.count<tav::msg::EndOfTrack>() > 0; }
    QueuePoster poster;
    RecordingUi ui;
    tav::Core core;
};

// Seconds of sound (10 ms windows above the level): a hole or silence added
// by an output that ran dry does not count.
double Sounding(const Audio& a) {
    size_t loud = 0;
    for (size_t i = 0; i + 441 <= a.frames(); i += 441) {
        double s = 0;
        for (size_t k = i; k < i + 441; ++k) s += static_cast<double>(a.samples[k * 2]) * a.samples[k * 2];
        if (std::sqrt(s / 441) >= 0.02) ++loud;
    }
    return loud * 0.01;
}

class RealTime : public ::testing::TestWithParam<int> {};

TEST_P(RealTime, ChangesWhilePlayingNeverStarveTheRefillAndTheEndComes) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("t.flac"), 440, 3.0));
    const std::string raw = dir.file("out.raw");
    {
        DiskOutput out(raw);
        ASSERT_TRUE(out.core.player.audio().start());
        out.core.settings.advanced.TempoAlgorithm = GetParam();
        out.core.player.state().Tempo = 100;
        ASSERT_TRUE(out.core.player.open(dir.file("t.flac")));
        auto* tp = dynamic_cast<tav::StreamTempoProcessor*>(out.core.player.audio().tempo());
        ASSERT_NE(tp, nullptr);
        const auto start = std::chrono::steady_clock::now();
        // The user-interface thread changes the speed and asks for the
        // position without pause, as a held key and the status bar do.
        for (int i = 0; !out.ended() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30); ++i) {
            tp->setTempo(i % 2 ? 90.0f : 110.0f);
            tp->setPitch(i % 4 < 2 ? 0.0f : 1.0f);
            (void)out.core.player.position();
            (void)tp->getLength();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(out.ended());
        EXPECT_LE(tp->busyRefills(), 3u) << "refills kept finding the processor taken";
    }
    Audio a;
    ASSERT_TRUE(ReadRawFloat(raw, 44100, 2, &a));
    // 3 s at about double speed.
    EXPECT_NEAR(Sounding(a), 1.5, 0.2);
}

TEST_P(RealTime, SeekingAndReleasingWhilePlayingIsSafe) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("t.flac"), 440, 5.0));
    DiskOutput out(dir.file("out.raw"));
    ASSERT_TRUE(out.core.player.audio().start());
    out.core.settings.advanced.TempoAlgorithm = GetParam();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(out.core.player.open(dir.file("t.flac")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out.core.player.audio().tempo()->seek(3.0);
        // Playing goes on while the seek refills (long on a loaded machine):
        // from 0.1 s, anything from 3 s on is the seek's doing.
        const double landed = out.core.player.position();
        EXPECT_GE(landed, 3.0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.core.player.position() <= landed && !out.ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(out.core.player.position() > landed || out.ended()) << "nothing played after the seek";
        // What opening the next track does: the played stream and the
        // processor go while the refill thread may be inside the procedure.
        out.core.player.audio().release();
        out.core.player.audio().destroyTempo();
    }
    EXPECT_EQ(out.core.player.audio().currentTempo(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, RealTime, ::testing::Values(1, 2), [](const auto& p) {
    return std::string(p.param == 1 ? "speedy" : "signalsmith");
});

}  // namespace
