// The speech engine's nonlinear speed-up on real synthetic speech: sentences
// spoken by espeak-ng with a second of silence between them, played at double
// speed. Pauses must shrink far more than speech, the whole about halve, and
// with the speed-up off everything must shrink alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Player.h"
#include "Wav.h"
#include "playback/AudioBackend.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

constexpr int kRate = 44100;

// RMS of channel 0 in 10 ms windows.
std::vector<double> Envelope(const Audio& a) {
    // 441 frames, or 10 ms at 44100 Hz; a trailing part shorter than one window is dropped by the
    // loop bound.
    const size_t win = kRate / 100;
    std::vector<double> env;
    for (size_t i = 0; i + win <= a.frames(); i += win) {
        double s = 0;
        // Samples are interleaved stereo, so index k * 2 is frame k of channel 0.
        for (size_t k = i; k < i + win; ++k) s += static_cast<double>(a.samples[k * 2]) * a.samples[k * 2];
        env.push_back(std::sqrt(s / win));
    }
    return env;
}

// Seconds of the `count` longest silent runs (the pauses between sentences)
// and the total length.
struct Pauses {
    double pauses = 0, total = 0;
    double speech() const { return total - pauses; }
};

Pauses Measure(const Audio& a, size_t count) {
    const auto env = Envelope(a);
    std::vector<double> sorted(env);
    std::sort(sorted.begin(), sorted.end());
    // The threshold follows the 90th percentile window, so it follows the recording's level: a
    // percentile of 0.2 gives a threshold of 0.01.
    const double quiet = sorted[sorted.size() * 9 / 10] * 0.05;  // 26 dB under the loud parts
    std::vector<size_t> runs;
    size_t run = 0;
    for (double v : env) {
        if (v < quiet) {
            ++run;
        } else {
            // A run is counted when sound resumes; a run still open at the end is added after the
            // loop.
            if (run) runs.push_back(run);
            run = 0;
        }
    }
    if (run) runs.push_back(run);
    // Sorting largest first lets the loop below take the `count` longest runs; shorter gaps
    // between words are left out.
    std::sort(runs.rbegin(), runs.rend());
    Pauses p;
    // Each run length is in 10 ms windows, so 100 windows add one second.
    for (size_t i = 0; i < count && i < runs.size(); ++i) p.pauses += runs[i] * 0.01;
    p.total = a.seconds();
    return p;
}

class NonlinearSpeedup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const char* sentences[] = {
            "The meeting moves to Thursday.", "Please bring your notes.",   "Twice the speed is easy to follow.",
            "We start again after the break.", "Questions come at the end.", "Thank you all for listening.",
        };
        std::vector<float> all;
        // A fixed seed gives the same noise, and so the same measurements, on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.0005f, 0.0005f);  // a quiet room, about -70 dB
        for (size_t i = 0; i < std::size(sentences); ++i) {
            const std::string raw = dir_->file("s" + std::to_string(i) + ".wav");
            const std::string trimmed = dir_->file("t" + std::to_string(i) + ".wav");
            ASSERT_EQ(tavtest::Run({"espeak-ng", "-s", "165", "-w", raw, sentences[i]}), 0) << "espeak-ng is needed";
            // The filter trims only leading silence; reversing, trimming and reversing again trims
            // the tail too, so the only pauses are the one-second gaps added below.
            const std::string cut = "silenceremove=start_periods=1:start_threshold=-45dB";
            ASSERT_TRUE(Ffmpeg({"-i", raw, "-af", cut + ",areverse," + cut + ",areverse", "-ar", "44100", "-ac", "2",
                                "-c:a", "pcm_f32le", trimmed}));
            Audio a;
            ASSERT_TRUE(ReadWav(trimmed, &a));
            // Two floats per stereo frame, so kRate * 2 zeros make exactly one second.
            if (i > 0) all.insert(all.end(), static_cast<size_t>(kRate) * 2, 0.0f);  // one second
            all.insert(all.end(), a.samples.begin(), a.samples.end());
        }
        // Noise is added to the left sample and copied to the right, so the channels stay
        // identical and the pauses are not exact digital zeros.
        for (size_t i = 0; i < all.size(); i += 2) all[i] = all[i + 1] = all[i] + noise(rng);
        const std::string rawPath = dir_->file("speech.f32");
        FILE* f = std::fopen(rawPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(all.data(), sizeof(float), all.size(), f), all.size());
        std::fclose(f);
        path_ = dir_->file("speech.flac");
        ASSERT_TRUE(Ffmpeg({"-f", "f32le", "-ar", "44100", "-ac", "2", "-i", rawPath, path_}));
        // The samples are kept in memory so the input can be measured without decoding the FLAC.
        source_ = new Audio();
        source_->samples = std::move(all);
    }
    static void TearDownTestSuite() {
        delete source_;
        delete dir_;
    }

    // Plays the speech with the Speedy engine at double speed.
    static Audio Play(bool nonlinear) {
        OfflinePlayer player;
        tav::Settings().advanced.TempoAlgorithm = 1;
        tav::Settings().speedy.NonlinearSpeedup = nonlinear;
        tav::ThePlayerState().Tempo = 100;
        EXPECT_TRUE(CurrentPlayer().open(path_));
        Audio a = player.render(60);
        EXPECT_TRUE(player.ended());
        return a;
    }

    // Six sentences leave five gaps, about 5 s of pause in all.
    static constexpr size_t kPauses = 5;
    static TempDir* dir_;
    static std::string path_;
    static Audio* source_;
};
TempDir* NonlinearSpeedup::dir_ = nullptr;
std::string NonlinearSpeedup::path_;
Audio* NonlinearSpeedup::source_ = nullptr;

TEST_F(NonlinearSpeedup, ShortensPausesMoreThanSpeechAndHalvesTheWhole) {
    const Pauses in = Measure(*source_, kPauses);
    // Without this check, the ratios below would be taken against pauses that Measure did not
    // find.
    ASSERT_NEAR(in.pauses, 5.0, 0.4) << "the fixture's pauses were not found";
    const Pauses out = Measure(Play(true), kPauses);
    // For example, 5 s of pauses that come out as 1.5 s give 0.3; each failure message prints the
    // other ratio to show which part took up the shortening.
    const double pauses = out.pauses / in.pauses, speech = out.speech() / in.speech();
    EXPECT_NEAR(out.total / in.total, 0.5, 0.05);
    EXPECT_LT(pauses, 0.4) << "speech shrank to " << speech;
    EXPECT_GT(speech, 0.55) << "pauses shrank to " << pauses;
}

TEST_F(NonlinearSpeedup, SwitchedOffShrinksPausesAndSpeechAlike) {
    const Pauses in = Measure(*source_, kPauses);
    const Pauses out = Measure(Play(false), kPauses);
    // With the speed-up off, pauses and speech each come out at about half.
    EXPECT_NEAR(out.total / in.total, 0.5, 0.03);
    EXPECT_NEAR(out.pauses / in.pauses, 0.5, 0.08);
    EXPECT_NEAR(out.speech() / in.speech(), 0.5, 0.08);
}

}  // namespace
