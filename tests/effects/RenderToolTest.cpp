// tavrolune-render's effect options: parameters by name, key or number,
// effects switched on, the reverb chosen, a preset from a settings file,
// and refusals of what it does not know.
#include <gtest/gtest.h>

#include <cmath>

#include "EffectsTestUtil.h"
#include "Wav.h"

using namespace tavtest;

namespace {

const std::string kRender = std::string(TAVROLUNE_BUILD_DIR) + "/tavrolune-render";

class RenderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        tone_ = Generate(*dir_, "60.wav", "0.1*sin(2*PI*60*t)", 2);
    }
    static void TearDownTestSuite() { delete dir_; }

    // Renders with the options; the level of the second half in dB, or NaN.
    double Level(const std::vector<std::string>& options, int* status = nullptr, const std::string& input = tone_) {
        std::vector<std::string> argv = {kRender};
        argv.insert(argv.end(), options.begin(), options.end());
        const std::string out = dir_->file("out.wav");
        argv.push_back(input);
        argv.push_back(out);
        std::string said;
        const int rc = tavtest::Run(argv, &said);
        if (status) *status = rc;
        Audio a;
        if (rc != 0 || !ReadWav(out, &a)) return NAN;
        return LevelDb(a, 0, 1.0, 2.0);
    }

    static TempDir* dir_;
    static std::string tone_;
};
TempDir* RenderTool::dir_ = nullptr;
std::string RenderTool::tone_;

TEST_F(RenderTool, EffectOptionsAreHeard) {
    const double plain = Level({});
    ASSERT_FALSE(std::isnan(plain));
    EXPECT_NEAR(Level({"--enable", "EQ", "--set", "EQ Bass=12"}) - plain, 12.0, 1.0);
    EXPECT_NEAR(Level({"--enable", "eq", "--set", "EQBass=12", "--set", "17=-6"}) - plain, 6.0, 1.0);
    // Without the EQ switched on, its parameters wait.
    EXPECT_NEAR(Level({"--set", "EQ Bass=12"}) - plain, 0.0, 0.01);
    // A reverb chosen adds its tail's energy.
    EXPECT_GT(Level({"--reverb", "1", "--set", "Reverb Mix=100"}), plain - 20.0);
}

TEST_F(RenderTool, PresetFromASettingsFile) {
    const std::string ini = dir_->file("Tavrolune.ini");
    WriteFile(ini,
              "[DSPEffects]\nCompressor=1\n[DSPParams]\nCompGain=3\n"
              "[Presets]\nCount=1\nName0=Boost\n"
              "[Preset_Boost]\nPitch=0\nDSPEnabled2=1\nDSPEnabled3=0\nParam17=-9\nParam18=0\n");
    const double plain = Level({});
    EXPECT_NEAR(Level({"--settings", ini, "--preset", "Boost"}) - plain, -9.0, 0.1);
    // Without the preset the settings file's own state: the compressor's
    // make-up gain on a tone below its threshold.
    EXPECT_NEAR(Level({"--settings", ini}) - plain, 3.0, 0.1);
    int status = 0;
    Level({"--settings", ini, "--preset", "Nope"}, &status);
    EXPECT_EQ(status, 2);
}

TEST_F(RenderTool, RefusesWhatItDoesNotKnow) {
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"--set", "Bass=3"}, {"--set", "EQ Bass"}, {"--set", "EQ Bass=loud"}, {"--enable", "Flanger"},
             {"--reverb", "4"}, {"--reverb", "1.5"}, {"--settings", "/nonexistent/Tavrolune.ini"}, {"--set"}}) {
        int status = 0;
        Level(options, &status);
        EXPECT_EQ(status, 2) << options[0] << " " << (options.size() > 1 ? options[1] : "");
    }
}

}  // namespace

namespace {

TEST_F(RenderTool, AnImpulseResponseAndThe3DRendererAreHeard) {
    // Both effects work on stereo streams.
    const std::string stereo = Generate(*dir_, "stereo.wav", "0.1*sin(2*PI*60*t)|0.1*sin(2*PI*60*t)", 2);
    // A response of half the amplitude at 100 ms: the 60 Hz tone comes back 6 dB down.
    const std::string ir = Generate(*dir_, "half.wav", "if(eq(n\\,4410)\\,0.5\\,0)", 0.2);
    const double plain = Level({}, nullptr, stereo);
    EXPECT_NEAR(Level({"--ir", ir, "--enable", "Convolution", "--set", "Conv Mix=100"}, nullptr, stereo) - plain,
                -6.02, 0.1);
    int status = 0;
    Level({"--ir", dir_->file("missing.wav"), "--enable", "Convolution"}, &status, stereo);
    EXPECT_EQ(status, 2);
    // A settings file naming a response that is gone renders dry, as the player plays.
    const std::string ini = dir_->file("Gone.ini");
    WriteFile(ini, "[DSPEffects]\nConvolution=1\nConvolutionIR=" + dir_->file("gone.wav") + "\n");
    EXPECT_NEAR(Level({"--settings", ini}, nullptr, stereo) - plain, 0.0, 0.01);
    // 3D audio at blend 0 leaves the tone as it is; at 100 % it is heard.
    EXPECT_NEAR(Level({"--enable", "SpatialAudio", "--set", "3D Blend=0"}, nullptr, stereo) - plain, 0.0, 1e-6);
    EXPECT_GT(std::fabs(Level({"--enable", "SpatialAudio", "--set", "3D Rotation=90"}, nullptr, stereo) - plain), 1.0);
}

}  // namespace
