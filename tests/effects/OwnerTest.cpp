// The effect state belongs to the player that owns it: another player's
// effects neither see nor change it, the chain's callbacks hear the values
// of the effects that built them, and effects that go take their chain off
// the stream first.
#include <gtest/gtest.h>

#include "Player.h"

#include <cmath>
#include <memory>

#include "EffectsTestUtil.h"
#include "effects/Effects.h"
#include "playback/PlaybackSession.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

class Owner : public EffectsTest {};

TEST_F(Owner, TwoEffectsKeepApartWhatEachIsGiven) {
    tav::AppSettings settingsA, settingsB;
    tav::Effects a(settingsA), b(settingsB);
    a.setDspParam(26, 40.0f);
    a.setDspEnabled(tav::kDspEcho, true);
    a.setReverbChoice(2);
    a.setCurrentParam(26);
    a.publishVolume(0.5f, false);

    EXPECT_FLOAT_EQ(a.values().live(26), 40.0f);
    EXPECT_FLOAT_EQ(b.values().live(26), 100.0f);  // the table's default
    EXPECT_EQ(a.stored().params[26], 40.0);
    EXPECT_FALSE(b.stored().params[26].has_value());
    EXPECT_TRUE(a.dspFlag(tav::kDspEcho));
    EXPECT_TRUE(a.stored().enabled[tav::kDspEcho]);
    EXPECT_FALSE(b.dspFlag(tav::kDspEcho));
    EXPECT_FALSE(b.stored().enabled[tav::kDspEcho]);
    // The reverb choice lives in the settings each was given.
    EXPECT_EQ(settingsA.effects.ReverbAlgorithm, 2);
    EXPECT_EQ(settingsB.effects.ReverbAlgorithm, 0);
    EXPECT_EQ(b.reverbChoice(), 0);
    EXPECT_EQ(b.currentParam(), 0);
    // Neither is the player's.
    EXPECT_FLOAT_EQ(CurrentEffects().values().live(26), 100.0f);
    EXPECT_FALSE(CurrentEffects().dspFlag(tav::kDspEcho));
}

TEST_F(Owner, TheChainHearsTheValuesOfTheEffectsThatBuiltIt) {
    TempDir dir;
    // Side only: full width keeps it, width 0 leaves nothing.
    const std::string side = Generate(dir, "side.wav", "0.3*sin(2*PI*440*t)|-0.3*sin(2*PI*440*t)", 2);
    CurrentEffects().setDspEnabled(tav::kDspStereoWidth, true);
    tav::AppSettings otherSettings;
    tav::Effects other(otherSettings);
    other.setDspEnabled(tav::kDspStereoWidth, true);
    other.setDspParam(26, 0.0f);
    const double full = LevelDb(Render(side, 2), 0, 0.5, 2);
    EXPECT_NEAR(full, Db(0.3 / std::sqrt(2.0)), 0.1);
    CurrentEffects().setDspParam(26, 0.0f);
    EXPECT_LT(LevelDb(Render(side, 2), 0, 0.5, 2), -90.0);
}

TEST_F(Owner, EffectsThatGoTakeTheirChainOffTheStream) {
    TempDir dir;
    const std::string tone = Generate(dir, "tone.wav", "0.25*sin(2*PI*440*t)", 5);
    ASSERT_TRUE(CurrentPlayer().open(tone));
    const double plain = LevelDb(player.render(0.5), 0, 0.1, 0.5);

    tav::AppSettings extraSettings;
    auto extra = std::make_unique<tav::Effects>(extraSettings);
    extra->publishVolume(0.5f, false);  // a quarter of the amplitude: -12 dB
    extra->buildChain(CurrentPlayer().session().playStream);
    // Past what was mixed ahead before (at most half a second of buffer).
    EXPECT_NEAR(LevelDb(player.render(1.5), 0, 0.9, 1.5) - plain, -12.04, 0.1);

    // Its volume callback pointed into it: gone with it, never called again.
    extra.reset();
    EXPECT_NEAR(LevelDb(player.render(1.5), 0, 0.9, 1.5) - plain, 0.0, 0.05);
    EXPECT_FALSE(player.ended());
}

}  // namespace
