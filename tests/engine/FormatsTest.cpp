// Every supported format opens, reports its length and plays as what it holds.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaGen.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

// Each row gives one encoding: the file name with its extension, the encoder arguments (none lets
// ffmpeg choose from the extension), and the tolerance used both for the length the tempo
// processor reports and for the length actually rendered.
struct FormatCase {
    const char* file;
    std::vector<std::string> encode;  // ffmpeg arguments before the output name
    double lengthTolerance;          // seconds
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

// A two-second 440 Hz tone is encoded, opened and rendered for up to ten seconds, so ended() can
// only be true if playback stopped on its own near the two-second mark.
TEST_P(Formats, OpensReportsLengthAndPlaysTheTone) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(MakeTone(path, 440, 2.0, c.encode)) << "ffmpeg could not write " << c.file;
    OfflinePlayer player;
    // The player must have started before open() is tried, or a failure would be blamed on the
    // format.
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(CurrentPlayer().open(path)) << c.file;
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 2.0, c.lengthTolerance) << c.file;
    Audio a = player.render(10);
    EXPECT_TRUE(player.ended()) << c.file;
    EXPECT_NEAR(a.seconds(), 2.0, c.lengthTolerance) << c.file;
    // A 2 % window is 8.8 Hz either side of 440. Channel 1 must be loud too, which for the mono
    // MP3 case means the one channel is heard on both sides.
    EXPECT_NEAR(DominantFrequency(a.channel(0), a.rate), 440.0, 440 * 0.02) << c.file;
    EXPECT_GT(Rms(a.channel(1)), 0.05) << c.file;
}

// The MP3, AAC and WMA cases allow 60 to 80 ms of length error. The lossless ones allow 10 ms.
INSTANTIATE_TEST_SUITE_P(
    Engine, Formats,
    ::testing::Values(FormatCase{"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 0.06},
                      FormatCase{"tone.ogg", {"-c:a", "libvorbis"}, 0.03},
                      FormatCase{"tone.opus", {"-c:a", "libopus"}, 0.03},
                      FormatCase{"tone.flac", {}, 0.01},
                      FormatCase{"tone-aac.m4a", {"-c:a", "aac"}, 0.06},
                      FormatCase{"tone-alac.m4a", {"-c:a", "alac"}, 0.01},
                      FormatCase{"tone.wma", {"-c:a", "wmav2"}, 0.08},
                      FormatCase{"tone.wav", {}, 0.01},
                      FormatCase{"tone.wv", {"-c:a", "wavpack"}, 0.01},
                      FormatCase{"tone.aiff", {}, 0.01},
                      FormatCase{"tone-mono.mp3", {"-ac", "1", "-c:a", "libmp3lame"}, 0.06},
                      FormatCase{"tone-48k.flac", {"-ar", "48000"}, 0.01}),
    [](const auto& p) {
        // Test names may hold only letters, digits and underscores, so "tone-aac.m4a" becomes
        // "tone_aac_m4a". The cast keeps isalnum away from negative char values.
        std::string n = p.param.file;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(FormatsByteGenerated, TrackerModulePlaysItsPattern) {
    TempDir dir;
    const std::string path = dir.file("tone.mod");
    ASSERT_TRUE(WriteModule(path, 32));
    OfflinePlayer player;
    ASSERT_TRUE(CurrentPlayer().open(path));
    // One pattern of 64 rows at speed 6 and 125 BPM.
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 7.68, 0.05);
    // The PAL clock of about 7093789 Hz, halved and divided by period 214, is about 16574 samples
    // per second. Divided by the 32-sample cycle that is about 518 Hz, measured from frame 4410 to
    // frame 44100.
    Audio a = player.render(12);
    EXPECT_NEAR(a.seconds(), 7.68, 0.15);
    // Period 214 plays a 32-sample cycle at about 518 Hz (PAL clock).
    EXPECT_NEAR(DominantFrequency(a.channel(0, 4410, 44100), a.rate), 518.0, 518 * 0.03);
}

// Both DSD containers run through one loop, with the writer chosen by extension and a fresh player
// for each file. The first 4410 frames are skipped before the frequency and level checks.
TEST(FormatsByteGenerated, DsdFilesPlayTheirTone) {
    TempDir dir;
    for (const char* name : {"tone.dsf", "tone.dff"}) {
        const std::string path = dir.file(name);
        ASSERT_TRUE(std::string(name).ends_with(".dsf") ? WriteDsf(path, 440, 1.5) : WriteDff(path, 440, 1.5));
        OfflinePlayer player;
        ASSERT_TRUE(CurrentPlayer().open(path)) << name;
        EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 1.5, 0.02) << name;
        Audio a = player.render(5);
        EXPECT_NEAR(a.seconds(), 1.5, 0.05) << name;
        EXPECT_NEAR(DominantFrequency(a.channel(0, 4410), a.rate), 440.0, 440 * 0.02) << name;
        EXPECT_GT(Rms(a.channel(0, 4410)), 0.05) << name;
    }
}

// For each setting of sinc interpolation, the sound font and interpolation flag are written first
// and the audio is then shut down and restarted, all before the file is opened.
TEST(FormatsMidi, RendersWithTheConfiguredSoundFontWithAndWithoutSinc) {
    TempDir dir;
    const std::string path = dir.file("tune.mid");
    // Eight quarter notes at 120 BPM: 4 s.
    // Ocarina: a nearly pure tone, so the strongest frequency is the note's.
    ASSERT_TRUE(WriteMidi(path, {{60, 480}, {62, 480}, {64, 480}, {65, 480}, {67, 480}, {69, 480}, {71, 480}, {72, 480}}, 79));
    for (bool sinc : {false, true}) {
        OfflinePlayer player;
        tav::Settings().midi.SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
        tav::Settings().midi.SincInterp = sinc;
        CurrentPlayer().audio().shutdown();
        ASSERT_TRUE(CurrentPlayer().audio().startWithoutOutput());
        ASSERT_TRUE(CurrentPlayer().open(path)) << "sinc " << sinc;
        EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 4.0, 0.01);
        Audio a = player.render(10);
        EXPECT_TRUE(player.ended());
        EXPECT_GE(a.seconds(), 4.0);
        EXPECT_LE(a.seconds(), 7.0);  // release tails, then the end
        EXPECT_GT(Rms(a.channel(0, 0, 44100 * 4)), 0.02) << "sinc " << sinc;
        // The first note is middle C (261.6 Hz).
        EXPECT_NEAR(DominantFrequency(a.channel(0, 2000, 20000), a.rate), 261.6, 261.6 * 0.03);
    }
}

// 1920 ticks are four quarters, which is two seconds at 120 BPM. Seeking to 2.5 s therefore lands
// half a second into the A5 note, and the check runs after the first 4410 frames.
TEST(FormatsMidi, SeekLandsOnTheRequestedNote) {
    TempDir dir;
    const std::string path = dir.file("two.mid");
    // Two seconds of A4 (440 Hz), then two seconds of A5 (880 Hz).
    ASSERT_TRUE(WriteMidi(path, {{69, 1920}, {81, 1920}}, 79));
    OfflinePlayer player;
    ASSERT_TRUE(CurrentPlayer().open(path));
    tav::GetTempoProcessor()->seek(2.5);
    EXPECT_NEAR(tav::GetTempoProcessor()->getPosition(), 2.5, 0.01);
    Audio a = player.render(1.0);
    EXPECT_NEAR(DominantFrequency(a.channel(0, 4410), a.rate), 880.0, 880 * 0.03);
}

}  // namespace
