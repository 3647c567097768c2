// Convolution reverb measured through the player: impulse responses made
// for the purpose, rendered through decoding, tempo stream, chain and mixer.
#include <gtest/gtest.h>

#include "Player.h"
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "EffectsTestUtil.h"
#include "effects/Convolution.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"

using namespace tavtest;

namespace {

constexpr size_t kPartition = 1024;  // the wet signal lags by one partition

// A WAV header for 16-bit PCM with the data size it claims.
std::string WavHeader(uint32_t dataBytes, uint16_t channels = 1, uint32_t rate = 44100) {
    std::string h;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](uint16_t v) {
        h.push_back(static_cast<char>(v & 0xff));
        h.push_back(static_cast<char>(v >> 8));
    };
    h += "RIFF";
    u32(36 + dataBytes);
    h += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    h += "data";
    u32(dataBytes);
    return h;
}

class Conv : public EffectsTest {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // Different material left and right, with a click to find by eye.
        input_ = Generate(*dir_, "in.wav",
                          "0.3*sin(2*PI*300*t)+0.2*sin(2*PI*1770*t)+if(eq(n\\,22050)\\,0.4\\,0)|"
                          "0.25*sin(2*PI*523*t)-0.1*sin(2*PI*2900*t)",
                          2);
        // Left: a unit impulse at 100 ms; right: half at 150 ms.
        delta_ = Generate(*dir_, "delta.wav", "if(eq(n\\,4410)\\,1\\,0)|if(eq(n\\,6615)\\,0.5\\,0)", 0.2);
        monoDelta_ = Generate(*dir_, "monodelta.wav", "if(eq(n\\,4410)\\,1\\,0)", 0.2);
        delta48k_ = Generate(*dir_, "delta48k.wav", "if(eq(n\\,4800)\\,1\\,0)", 0.2, 48000);
        // Noise falling by 60 dB over 3 s, then nothing.
        room_ = Generate(*dir_, "room.wav", "0.5*(random(0)-0.5)*exp(-2.3026*t)", 3);
        burst_ = Generate(*dir_, "burst.wav", "if(lt(t\\,0.2)\\,0.4*(random(0)-0.5)\\,0)|if(lt(t\\,0.2)\\,0.4*(random(1)-0.5)\\,0)", 5);
        monoInput_ = Generate(*dir_, "monoin.wav", "0.3*sin(2*PI*440*t)", 1);
        // Refused files.
        empty_ = dir_->file("empty.wav");
        WriteFile(empty_, WavHeader(0));
        corrupt_ = dir_->file("corrupt.wav");
        WriteFile(corrupt_, "RIFF\x10\x00\x00\x00WAVEjunkjunkjunk" + std::string(3000, '\x7f'));
        // 200 MB of 16-bit samples, 400 MB as floats: sparse, so quick to make.
        huge_ = dir_->file("huge.wav");
        const uint32_t bytes = 200u * 1000u * 1000u;
        WriteFile(huge_, WavHeader(bytes));
        if (truncate(huge_.c_str(), static_cast<off_t>(bytes) + 44) != 0) huge_.clear();
    }
    static void TearDownTestSuite() { delete dir_; }

    void SetUp() override {
        EffectsTest::SetUp();
        ASSERT_TRUE(CurrentEffects().convolution().load(delta_));
    }

    // Enabled at mix and gain, rendered.
    Audio Wet(const std::string& file, double seconds, float mix, float gainDb = 0.0f) {
        tav::SetEffectParam(CurrentPlayer(), 28, mix);
        tav::SetEffectParam(CurrentPlayer(), 29, gainDb);
        CurrentEffects().setDspEnabled(tav::kDspConvolution, true);
        Audio a = Render(file, seconds);
        CurrentEffects().setDspEnabled(tav::kDspConvolution, false);
        return a;
    }
    Audio Dry(const std::string& file, double seconds) {
        CurrentEffects().setDspEnabled(tav::kDspConvolution, false);
        return Render(file, seconds);
    }

    // Largest |out[n] - (dry * in[n] + wet * in[n - delay])| of one channel.
    static double Mismatch(const Audio& in, const Audio& out, int channel, size_t delay, double dry, double wet,
                           size_t from = 0) {
        const auto x = in.channel(channel), y = out.channel(channel);
        double worst = 0;
        for (size_t n = from; n < std::min(x.size(), y.size()); ++n) {
            const double delayed = n >= delay ? x[n - delay] : 0.0;
            worst = std::max(worst, std::fabs(y[n] - (dry * x[n] + wet * delayed)));
        }
        return worst;
    }

    static TempDir* dir_;
    static std::string input_, delta_, monoDelta_, delta48k_, room_, burst_, monoInput_, empty_, corrupt_, huge_;
};
TempDir* Conv::dir_ = nullptr;
std::string Conv::input_, Conv::delta_, Conv::monoDelta_, Conv::delta48k_, Conv::room_, Conv::burst_,
    Conv::monoInput_, Conv::empty_, Conv::corrupt_, Conv::huge_;

TEST_F(Conv, AnImpulseAt100MsGivesADelayedCopyAtTheWetLevel) {
    const Audio dry = Dry(input_, 2);
    ASSERT_GT(dry.frames(), 80000u);
    // Mix 50 %: half the input now, half of it 100 ms (plus the partition) later;
    // the right side has its own response (half, at 150 ms).
    const Audio half = Wet(input_, 2, 50);
    ASSERT_EQ(half.samples.size(), dry.samples.size());
    EXPECT_LT(Mismatch(dry, half, 0, 4410 + kPartition, 0.5, 0.5), 1e-5);
    EXPECT_LT(Mismatch(dry, half, 1, 6615 + kPartition, 0.5, 0.25), 1e-5);
    // One sample early or late is far off.
    EXPECT_GT(Mismatch(dry, half, 0, 4410 + kPartition + 1, 0.5, 0.5), 1e-3);
    EXPECT_GT(Mismatch(dry, half, 0, 4410 + kPartition - 1, 0.5, 0.5), 1e-3);
    // +6 dB doubles the wet part (10^(6/20)).
    const Audio loud = Wet(input_, 2, 100, 6);
    EXPECT_LT(Mismatch(dry, loud, 0, 4410 + kPartition, 0.0, std::pow(10.0, 6.0 / 20)), 2e-5);
}

TEST_F(Conv, MixZeroIsBitIdenticalAndAMonoStreamIsUntouched) {
    const Audio dry = Dry(input_, 2);
    const Audio none = Wet(input_, 2, 0, 12);
    ASSERT_EQ(none.samples.size(), dry.samples.size());
    EXPECT_TRUE(none.samples == dry.samples);
    const Audio monoDry = Dry(monoInput_, 1);
    const Audio monoWet = Wet(monoInput_, 1, 100);
    EXPECT_TRUE(monoWet.samples == monoDry.samples);
}

TEST_F(Conv, AMonoResponseServesBothSidesAndAThirdChannelIsIgnored) {
    // Left 100 ms, right 200 ms, a third channel of noise that must not be heard.
    const std::string three = Generate(*dir_, "three.wav",
                                       "if(eq(n\\,4410)\\,1\\,0)|if(eq(n\\,8820)\\,1\\,0)|random(0)", 0.3);
    const Audio dry = Dry(input_, 2);
    struct Case {
        std::string file;
        uint32_t chans;
        size_t left, right;  // delays in frames
    };
    for (const Case& c : {Case{monoDelta_, 1, 4410, 4410}, Case{three, 3, 4410, 8820}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(CurrentEffects().convolution().load(c.file));
        EXPECT_EQ(CurrentEffects().convolution().info().chans, c.chans);
        const Audio wet = Wet(input_, 2, 100);
        EXPECT_LT(Mismatch(dry, wet, 0, c.left + kPartition, 0, 1), 1e-5);
        EXPECT_LT(Mismatch(dry, wet, 1, c.right + kPartition, 0, 1), 1e-5);
    }
}

TEST_F(Conv, AResponseAt48kHzIsResampledToTheStream) {
    ASSERT_TRUE(CurrentEffects().convolution().load(delta48k_));
    EXPECT_EQ(CurrentEffects().convolution().info().rate, 48000u);
    const Audio dry = Dry(input_, 2);
    const Audio wet = Wet(input_, 2, 100);
    // Still 100 ms at 44.1 kHz, at the same level (the band-limited impulse
    // rings a little around the click, so the tones are compared after it).
    const size_t delay = 4410 + kPartition;
    EXPECT_LT(Mismatch(dry, wet, 0, delay, 0, 1, 22050 + delay + 2000), 0.01);
    EXPECT_LT(Mismatch(dry, wet, 1, delay, 0, 1, delay + 2000), 0.01);
    EXPECT_GT(Mismatch(dry, wet, 0, delay + 5, 0, 1, 22050 + delay + 2000), 0.05);
}

TEST_F(Conv, ADecayingThreeSecondResponseRingsForAboutThreeSeconds) {
    ASSERT_TRUE(CurrentEffects().convolution().load(room_));
    EXPECT_NEAR(static_cast<double>(CurrentEffects().convolution().info().frames) / 44100, 3.0, 0.01);
    const Audio wet = Wet(burst_, 5, 100);
    ASSERT_TRUE(AllFinite(wet));
    const double start = LevelDb(wet, 0, 0.2, 0.4);
    // The burst ends at 0.2 s: -50 dB 2.5 s later, gone once the response is over.
    const double at2_5 = LevelDb(wet, 0, 2.65, 2.75) - start;
    EXPECT_LT(at2_5, -40.0);
    EXPECT_GT(at2_5, -62.0);
    EXPECT_GT(LevelDb(wet, 1, 2.65, 2.75) - start, -62.0);
    EXPECT_LT(LevelDb(wet, 0, 3.5, 4.5), -120.0);
}

TEST_F(Conv, BadFilesAreRefusedAndThePreviousResponseStays) {
    const std::string previous = CurrentEffects().convolution().info().path;
    ASSERT_FALSE(huge_.empty());
    for (const std::string& bad : {empty_, corrupt_, huge_, dir_->file("missing.wav"), dir_->path()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CurrentEffects().convolution().load(bad));
        EXPECT_EQ(CurrentEffects().convolution().info().path, previous);
    }
    const Audio dry = Dry(input_, 1.5);
    const Audio wet = Wet(input_, 1.5, 100);
    EXPECT_LT(Mismatch(dry, wet, 0, 4410 + kPartition, 0, 1), 1e-5);
}

TEST_F(Conv, ANewResponseWhilePlayingTakesOverAtOnce) {
    tav::SetEffectParam(CurrentPlayer(), 28, 100);
    CurrentEffects().setDspEnabled(tav::kDspConvolution, true);
    ASSERT_TRUE(CurrentPlayer().open(input_));
    const Audio before = player.render(0.5);
    ASSERT_TRUE(CurrentEffects().convolution().load(room_));
    const Audio after = player.render(1.0);
    EXPECT_TRUE(AllFinite(after));
    EXPECT_GT(PeakOf(after, 0, 0.1, 1.0), 0.01);
    EXPECT_EQ(CurrentEffects().convolution().info().path, room_);
    EXPECT_GT(PeakOf(before, 0, 0.2, 0.5), 0.1);
}

}  // namespace
