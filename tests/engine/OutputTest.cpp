// The real output path: SDL's disk driver receives exactly what would be
// heard, in real time, and a machine without sound still gets an output.
#include <gtest/gtest.h>

#include "playlist/Core.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Fixtures.h"
#include "Player.h"
#include "Wav.h"
#include "platform/Log.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "platform/Posting.h"
#include "storage/AppSettings.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

// Sets or unsets an environment variable for the life of the object and puts back what was there
// before on destruction; a null value unsets it. The name is kept as a bare pointer, so it must
// outlive the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, because the pointer getenv
        // returns may not survive a later setenv.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(Output, DiskDriverReceivesTheTrackAndTheEndIsReported) {
    tav::Core core;
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("t.ogg"), 440, 1.0, {"-c:a", "libvorbis"}));
    const std::string raw = dir.file("out.raw");
    // Both variables are set before start() so that the disk driver, writing to raw, is the one
    // chosen.
    EnvVar drv("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", raw.c_str());
    core.settings = tav::AppSettings{};
    QueuePoster poster;
    RecordingUi ui;
    tav::SetPoster(&poster);
    tav::SetUiServices(&ui);
    ASSERT_TRUE(core.player.audio().start());
    EXPECT_FALSE(eng::UsingDummyDriver());
    ASSERT_TRUE(core.player.open(dir.file("t.ogg")));
    // Polling every 20 ms for at most 10 s makes a missing end report fail the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (poster.count<tav::msg::EndOfTrack>() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(poster.count<tav::msg::EndOfTrack>(), 1);
    EXPECT_EQ(eng::ChannelIsActive(core.player.session().playStream), eng::kStopped);
    // Output is shut down and the poster and UI services cleared before the raw file is read.
    core.player.audio().shutdown();
    tav::SetPoster(nullptr);
    tav::SetUiServices(nullptr);

    Audio a;
    // The file is read as 44100 Hz, two-channel float.
    ASSERT_TRUE(ReadRawFloat(raw, 44100, 2, &a));
    const size_t loud = FirstLoudFrame(a, 0.02);
    ASSERT_LT(loud, a.frames());
    const size_t quiet = FirstQuietFrame(a, 0.001, loud);
    // The whole second, without gaps.
    EXPECT_NEAR(static_cast<double>(quiet - loud) / 44100, 1.0, 0.03);
    // The frequency is measured only over the loud span, so silence at either end does not skew
    // it.
    EXPECT_NEAR(DominantFrequency(a.channel(0, loud, quiet), 44100), 440.0, 9.0);
}

TEST(Output, WithoutASoundDeviceTheDummyOutputIsUsedAndLogged) {
    tav::Core core;
    TempDir dir;
    // No driver named and none that can open a device here: the ALSA default
    // is pointed at a card that does not exist.
    EnvVar drv("SDL_AUDIODRIVER", nullptr), card("ALSA_CARD", "TavroluneNoSuchCard"),
        pulse("PULSE_SERVER", "unix:/nonexistent"), state("XDG_STATE_HOME", dir.path().c_str());
    tav::StartLog();
    core.settings = tav::AppSettings{};
    RecordingUi ui;
    tav::SetUiServices(&ui);
    ASSERT_TRUE(core.player.audio().start());
    const bool dummy = eng::UsingDummyDriver();
    core.player.audio().shutdown();
    tav::SetUiServices(nullptr);
    tav::StopLog();
    // The fallback must not show a message box, whichever driver ended up open.
    EXPECT_TRUE(ui.boxes.empty());
    if (!dummy) GTEST_SKIP() << "this machine has a sound device";
    const std::string log = ReadFile(tav::LogFilePath());
    EXPECT_NE(log.find("dummy output"), std::string::npos) << log;
}

TEST(Output, DeviceListStartsAtOneAndNamesTheDefault) {
    tav::Core core;
    EnvVar drv("SDL_AUDIODRIVER", "dummy");
    eng::DeviceInfo info;
    ASSERT_TRUE(eng::GetDeviceInfo(1, &info));
    EXPECT_FALSE(info.name.empty());
    EXPECT_TRUE(info.enabled);
    int defaults = 0, count = 0;
    // The loop stops at the first index GetDeviceInfo refuses, so count ends as the number of
    // devices and defaults counts those flagged default.
    for (int i = 1; eng::GetDeviceInfo(i, &info); ++i, ++count) defaults += info.isDefault;
    EXPECT_EQ(defaults, 1);
    EXPECT_FALSE(eng::GetDeviceInfo(count + 1, &info));
    EXPECT_EQ(tav::AudioBackend::findDeviceByName("No Such Device"), -1);
}

}  // namespace
