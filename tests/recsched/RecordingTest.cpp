// Recording what is heard, measured by its signal: each format records the
// mix after tempo and effects, the bitrate setting sets the size, the file
// name follows the template, and a failing disk ends the recording cleanly.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Player.h"
#include "RecordTestUtil.h"
#include "Wav.h"
#include "app/StatusLine.h"
#include "effects/EffectChain.h"
#include "controls/EffectControls.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/Recorder.h"
#include "playback/Recording.h"
#include "playback/engine/Engine.h"
#include "storage/AppSettings.h"

using namespace tavtest;
namespace eng = tav::engine;

namespace {

// The source media is made once per suite in a shared folder. Each test gets its own offline
// player and output folder. rec refers to the live global settings, so what a test changes there
// stays changed unless TearDown resets it.
class Recording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media_ = new TempDir();
        // A 440 Hz tone of 3 s and a 220 Hz tone of 1 s. Later tests find their parts of a
        // recording by these frequencies.
        ASSERT_TRUE(MakeTone(media_->file("tone.flac"), 440, 3));
        ASSERT_TRUE(MakeTone(media_->file("low.flac"), 220, 1));
        // Six seconds of stereo pink noise at 44100 Hz: a signal no encoder can squeeze below the
        // bitrate asked.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.3:c=pink:d=6", "-ac", "2",
                            media_->file("noise.flac")}));
    }
    static void TearDownTestSuite() { delete media_; }
    static TempDir* media_;

    // Files land in this test's folder and are named "take" plus the format's extension unless a
    // test changes the template.
    void SetUp() override {
        ASSERT_TRUE(player.started());
        rec.Path = out.path();
        rec.Template = "take";
    }
    // Undoes what the tests may leave behind: a running recording, the equaliser, the effect
    // parameter set in the equaliser test, and encoders forced missing for any of the four
    // formats.
    void TearDown() override {
        CurrentPlayer().recording().stop();
        CurrentEffects().setDspEnabled(tav::kDspEq, false);
        tav::SetEffectParam(CurrentPlayer(), 17, 0.0f);
        for (int f = 0; f < 4; ++f) tav::SetRecordEncoderMissingForTest(static_cast<tav::RecordFormat>(f), false);
    }

    void Open(const char* name) {
        // Draining the queue first keeps a message from the previous file from being read as one
        // about the new one.
        player.poster.take();  // the end of the track before
        ASSERT_TRUE(CurrentPlayer().open(media_->file(name)));
        ASSERT_NE(tav::Session().playStream, 0u);
    }
    // Records the whole of a file: what was heard, and the recording's path.
    std::string RecordWhole(const char* name, Audio* heard) {
        Open(name);
        // Recording starts after the file is opened, so the file is heard from its first frame.
        CurrentPlayer().recording().toggle();
        EXPECT_TRUE(CurrentPlayer().recording().active());
        const std::string path = CurrentPlayer().recording().currentPath();
        *heard = player.render(60);
        CurrentPlayer().recording().toggle();
        EXPECT_FALSE(CurrentPlayer().recording().active());
        return path;
    }

    OfflinePlayer player;
    TempDir out;
    tav::AppSettings::Recording& rec = tav::Settings().recording;
};
TempDir* Recording::media_ = nullptr;

// The middle of a signal: away from the edges that encoders pad.
std::vector<float> Middle(const Audio& a, int channel) {
    // For 88200 frames, this keeps frames 22050 to 66150: the middle half.
    const size_t n = a.frames();
    return a.channel(channel, n / 4, n * 3 / 4);
}

struct FormatCase {
    int format;
    const char* extension;
    double lengthTolerance;  // seconds: encoder delay and padding
    double levelTolerance;   // dB
};

TEST_F(Recording, EachFormatHoldsWhatWasHeardAfterTempoAndEq) {
    const FormatCase cases[] = {
        {0, ".wav", 0.001, 0.01}, {1, ".mp3", 0.08, 0.3}, {2, ".ogg", 0.03, 0.3}, {3, ".flac", 0.001, 0.01}};
    tav::ThePlayerState().Tempo = 50;  // 3 s of tone heard in 2 s
    Open("tone.flac");
    // The level heard with the equaliser off, the reference for the 6 dB drop checked below.
    const double withoutEq = Db(Rms(Middle(player.render(60), 0)));
    // The equaliser on, its preamp 6 dB down: heard, so recorded.
    CurrentEffects().setDspEnabled(tav::kDspEq, true);
    tav::SetEffectParam(CurrentPlayer(), 17, -6.0f);
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.extension);
        rec.Format = c.format;
        rec.Template = std::string("tempo") + c.extension;
        Audio heard;
        const std::string path = RecordWhole("tone.flac", &heard);
        // The extension is appended even when the template already ends in it, giving
        // "tempo.wav.wav".
        EXPECT_EQ(path, out.file("tempo" + std::string(c.extension) + c.extension));
        EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started, Recording stopped"}));
        ASSERT_NEAR(heard.seconds(), 2.0, 0.05);
        // The heard level is checked first, so the recording is compared with a signal known to
        // carry the equaliser.
        EXPECT_NEAR(Db(Rms(Middle(heard, 0))), withoutEq - 6.0, 0.1);

        Audio recorded;
        ASSERT_TRUE(DecodeFile(path, &recorded)) << path;
        EXPECT_EQ(recorded.rate, 44100);
        EXPECT_EQ(recorded.channels, 2);
        EXPECT_NEAR(recorded.seconds(), heard.seconds(), c.lengthTolerance);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(DominantFrequency(Middle(recorded, ch), 44100), 440, 2);
            EXPECT_NEAR(Db(Rms(Middle(recorded, ch))), Db(Rms(Middle(heard, ch))), c.levelTolerance);
        }
        if (c.format == 0 || c.format == 3) {
            // Lossless 16-bit: sample for sample what was heard.
            ASSERT_EQ(recorded.samples.size(), heard.samples.size());
            double worst = 0;
            for (size_t i = 0; i < heard.samples.size(); ++i)
                worst = std::max(worst, std::fabs(double{recorded.samples[i]} - heard.samples[i]));
            // 1.5 / 32768 is one and a half steps of 16-bit quantisation.
            EXPECT_LT(worst, 1.5 / 32768);
        }
    }
}

TEST_F(Recording, BitrateSettingSetsTheSize) {
    // Noise, so that no encoder can make it smaller than asked.
    struct Case {
        int format;
        int kbps;
    };
    const Case cases[] = {{1, 128}, {1, 320}, {2, 96}, {2, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.kbps));
        rec.Format = c.format;
        rec.Bitrate = c.kbps;
        rec.Template = "noise-" + std::to_string(c.kbps);
        Audio heard;
        const std::string path = RecordWhole("noise.flac", &heard);
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Bytes to kilobits per second: a 240000-byte file over 6 s gives 240000 × 8 / 1000 / 6 =
        // 320 kbps.
        const double kbps = st.st_size * 8.0 / 1000.0 / heard.seconds();
        // MP3 at a constant rate is exact; Ogg Vorbis keeps an average.
        EXPECT_NEAR(kbps, c.kbps, c.format == 1 ? c.kbps * 0.03 : c.kbps * 0.15);
        // The measured rate is printed so the test log shows how close each encoder came.
        std::fprintf(stderr, "format %d at %d kbps: %.1f kbps\n", c.format, c.kbps, kbps);
    }
}

// The recording runs across a pause and the opening of another file. Its length must equal the two
// renders, so the paused time adds nothing.
TEST_F(Recording, TrackChangesAndPausesDoNotEndTheRecording) {
    rec.Format = 0;
    Open("low.flac");
    CurrentPlayer().recording().toggle();
    const std::string path = CurrentPlayer().recording().currentPath();
    Audio first = player.render(60);
    eng::ChannelPause(tav::Session().playStream);
    player.render(0.5);  // nothing plays, nothing is recorded
    Open("tone.flac");
    Audio second = player.render(60);
    EXPECT_TRUE(CurrentPlayer().recording().active());
    CurrentPlayer().recording().stop();
    Audio recorded;
    ASSERT_TRUE(DecodeFile(path, &recorded));
    EXPECT_NEAR(recorded.seconds(), first.seconds() + second.seconds(), 0.001);
    const size_t split = first.frames();
    // The first part should hold the 220 Hz tone.
    EXPECT_NEAR(DominantFrequency(recorded.channel(0, split / 4, split * 3 / 4), 44100), 220, 2);
    // 10000 frames are skipped on each side of the seam so the 440 Hz measure sees only the second
    // file.
    EXPECT_NEAR(DominantFrequency(recorded.channel(0, split + 10000, recorded.frames() - 10000), 44100), 440, 2);
}

TEST_F(Recording, OutputMuteSilencesTheSpeakersButNotTheRecording) {
    rec.Format = 0;
    Open("tone.flac");
    CurrentPlayer().recording().toggle();
    const std::string path = CurrentPlayer().recording().currentPath();
    // One second, or 44100 frames, is heard unmuted. The frames 50000 to 120000 checked below
    // therefore lie in the muted part.
    const Audio loud = player.render(1.0);
    eng::SetOutputMute(true);
    const Audio muted = player.render(60);
    eng::SetOutputMute(false);
    CurrentPlayer().recording().stop();
    // A peak of exactly zero: the speakers got pure silence.
    EXPECT_EQ(Peak(muted.samples), 0.0);
    Audio recorded;
    ASSERT_TRUE(DecodeFile(path, &recorded));
    EXPECT_NEAR(recorded.seconds(), 3.0, 0.01);
    const double level = Db(Rms(loud.channel(0, 4410)));
    // The level is checked to be loud, so matching it below proves the muted part was recorded at
    // full level.
    EXPECT_GT(level, -30);
    EXPECT_NEAR(Db(Rms(recorded.channel(0, 4410, 44100))), level, 0.1);
    EXPECT_NEAR(Db(Rms(recorded.channel(0, 50000, 120000))), level, 0.1);
}

// ---- Starting and stopping ----------------------------------------------------------------

TEST_F(Recording, FileNameFollowsTheTemplate) {
    // tm_year counts from 1900 and tm_mon from zero, so the expected names show the full year and
    // a month one higher.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    struct Case {
        const char* pattern;
        int format;
        const char* name;
    };
    // 300 characters, longer than a file name may be. The name part is dropped and only the
    // extension is left.
    const std::string tooLong(300, 'x');
    // English and French placeholders, including the French forms without accents, and
    // strftime-style % codes all give the same fields.
    const Case cases[] = {
        {"rec_{year}{month}{day}_{hour}{min}{sec}", 1, "rec_20240305_070809.mp3"},
        {"rec_{année}{mois}{jour}_{heure}{minute}{seconde}", 1, "rec_20240305_070809.mp3"},
        {"{annee}-{year}", 0, "2024-2024.wav"},
        {"{second}{sec}{minute}{min}", 2, "09090808.ogg"},
        {"%Y-%m-%d_%H-%M-%S", 3, "2024-03-05_07-08-09.flac"},
        {"{Year} {YEAR}", 0, "{Year} {YEAR}.wav"},  // placeholders are case-sensitive
        {"news %d/%m", 0, "news 05-03.wav"},       // no folder can sneak in
        {"", 0, ".wav"},
        {tooLong.c_str(), 1, ".mp3"},  // longer than a name may be
        {"Émission {jour}", 0, "Émission 05.wav"},
    };
    for (const Case& c : cases) {
        rec.Template = c.pattern;
        rec.Format = c.format;
        // The time is passed in, so the names do not depend on the clock.
        EXPECT_EQ(CurrentPlayer().recording().fileName(t), c.name) << c.pattern;
    }
    rec.Format = 9;  // out of range: the last format
    rec.Template = "x";
    EXPECT_EQ(CurrentPlayer().recording().fileName(t), "x.flac");
}

TEST_F(Recording, FolderIsThePathSettingOrTheMusicFolder) {
    // A trailing slash is added only when it is missing.
    rec.Path = out.path() + "/";
    EXPECT_EQ(CurrentPlayer().recording().folder(), out.path() + "/");
    rec.Path = out.path();
    EXPECT_EQ(CurrentPlayer().recording().folder(), out.path() + "/");
    // Empty: the XDG music folder of user-dirs.dirs.
    const std::string config = out.file("config");
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    WriteFile(config + "/user-dirs.dirs", "XDG_MUSIC_DIR=\"" + out.path() + "/Tunes\"\n");
    // The old value is saved so the variable can be restored after the test.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    rec.Path.clear();
    EXPECT_EQ(CurrentPlayer().recording().folder(), out.path() + "/Tunes/");
    // It is made when the recording starts.
    rec.Template = "first";
    Open("tone.flac");
    CurrentPlayer().recording().toggle();
    EXPECT_EQ(CurrentPlayer().recording().currentPath(), out.path() + "/Tunes/first.wav");
    CurrentPlayer().recording().stop();
    // Starting the recording created the Tunes folder, which did not exist before.
    EXPECT_EQ(FilesIn(out.path() + "/Tunes"), (std::vector<std::string>{"first.wav"}));
    if (oldConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(Recording, StartAndStopAreSpokenAndShown) {
    CurrentPlayer().recording().toggle();
    // Without an open file there is nothing to record, so it is refused and said.
    EXPECT_FALSE(CurrentPlayer().recording().active());
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Nothing to record"}));

    Open("tone.flac");
    CurrentPlayer().recording().toggle();
    EXPECT_TRUE(CurrentPlayer().recording().active());
    // The third status text shows "REC" while a recording runs.
    EXPECT_NE(tav::StatusTexts(CurrentCore())[2].find("REC"), std::string::npos) << tav::StatusTexts(CurrentCore())[2];
    // R again at once: the recording just started ends, and it is a valid file.
    CurrentPlayer().recording().toggle();
    EXPECT_FALSE(CurrentPlayer().recording().active());
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2].find("REC"), std::string::npos);
    EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started, Recording stopped"}));
    Audio empty;
    // Stopping at once still leaves a readable WAV: a header with zero frames.
    ASSERT_TRUE(ReadWav(out.file("take.wav"), &empty));
    EXPECT_EQ(empty.frames(), 0u);
    // The same name within the same second: the first file is kept.
    CurrentPlayer().recording().toggle();
    player.render(0.5);
    CurrentPlayer().recording().toggle();
    // A second start under the same name within the same second gets " (2)" added, and no message
    // box is shown.
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"take (2).wav", "take.wav"}));
    EXPECT_TRUE(player.ui.boxes.empty());
    CurrentPlayer().recording().stop();  // nothing runs: nothing said
    // What was said so far is read and discarded, so the check below sees only what the second
    // stop says.
    player.spoken();
    CurrentPlayer().recording().stop();
    EXPECT_TRUE(player.spoken().empty());
}

// Each case either forces the encoder missing through the test hook or asks for a bitrate it
// refuses, 4 kbps for Vorbis or 0 for MP3. Each time, a warning box is shown and the recording
// starts as WAV under the same name.
TEST_F(Recording, MissingOrRefusingEncoderFallsBackToWav) {
    Open("tone.flac");
    struct Case {
        int format;
        int bitrate;
        bool missing;
        const char* box;
    };
    const Case cases[] = {
        {1, 192, true, "MP3 encoding failed.\nFalling back to WAV format."},
        {2, 192, true, "OGG encoding failed.\nFalling back to WAV format."},
        {3, 192, true, "FLAC encoding failed.\nFalling back to WAV format."},
        {2, 4, false, "OGG encoding failed.\nFalling back to WAV format."},  // no Vorbis at 4 kbps
        {1, 0, false, "MP3 encoding failed.\nFalling back to WAV format."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        rec.Format = c.format;
        rec.Bitrate = c.bitrate;
        // The counter gives each case its own name, so no case finds the file of another.
        rec.Template = "fallback" + std::to_string(++n);
        tav::SetRecordEncoderMissingForTest(static_cast<tav::RecordFormat>(c.format), c.missing);
        player.ui.boxes.clear();
        player.spoken();
        CurrentPlayer().recording().toggle();
        ASSERT_TRUE(CurrentPlayer().recording().active());
        EXPECT_EQ(CurrentPlayer().recording().currentPath(), out.file("fallback" + std::to_string(n) + ".wav"));
        ASSERT_EQ(player.ui.boxes.size(), 1u);
        EXPECT_EQ(player.ui.boxes[0].text, c.box);
        EXPECT_EQ(player.ui.boxes[0].caption, "Tavrolune");
        EXPECT_EQ(player.ui.boxes[0].icon, tav::BoxIcon::Warning);
        EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started"}));
        player.render(0.3);
        CurrentPlayer().recording().stop();
        tav::SetRecordEncoderMissingForTest(static_cast<tav::RecordFormat>(c.format), false);
        Audio a;
        ASSERT_TRUE(DecodeFile(out.file("fallback" + std::to_string(n) + ".wav"), &a));
        // 0.3 s at 44100 Hz is 13230 frames, so more than 10000 means the fallback really
        // recorded.
        EXPECT_GT(a.frames(), 10000u);
    }
    // Only the WAV files: a refused encoder leaves no file of its own.
    for (const std::string& f : FilesIn(out.path())) EXPECT_EQ(f.substr(f.size() - 4), ".wav") << f;
}

TEST_F(Recording, UnwritableFolderShowsTheErrorAndRecordsNothing) {
    WriteFile(out.file("plain"), "a file, not a folder");
    // The folder would have to be under a plain file, so creating it fails with ENOTDIR.
    rec.Path = out.file("plain") + "/sub";
    Open("tone.flac");
    CurrentPlayer().recording().toggle();
    EXPECT_FALSE(CurrentPlayer().recording().active());
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(player.ui.boxes[0].text, "Failed to start recording (error " + std::to_string(ENOTDIR) + ")");
    EXPECT_EQ(player.ui.boxes[0].icon, tav::BoxIcon::Error);
    // A recording that never started says nothing.
    EXPECT_TRUE(player.spoken().empty());
}

// ---- A disk that fills up -------------------------------------------------------------------

// A disk that fills up: a small file system of its own (when this process may
// mount one), or the file-size limit, which makes writes past the same point
// fail with "file too large".
class SmallDisk {
public:
    // Mounting a tmpfs needs the right to mount. If it fails, ready() is false in that mode. In
    // the limit mode, SIGXFSZ is ignored before the limit is set, so a write past the limit fails
    // with EFBIG instead of killing the process.
    SmallDisk(const std::string& dir, long bytes, bool tmpfs) : dir_(dir) {
        if (tmpfs) {
            mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                             ("size=" + std::to_string(bytes)).c_str()) == 0;
            return;
        }
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        limited_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    // MNT_DETACH unmounts even while files inside are still open. The signal handler is restored
    // only if one was saved.
    ~SmallDisk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        if (limited_) setrlimit(RLIMIT_FSIZE, &saved_);
        if (oldHandler_ != SIG_ERR) std::signal(SIGXFSZ, oldHandler_);
    }
    bool ready() const { return mounted_ || limited_; }
    // The expected report depends on the mode: a full file system or a write past the size limit.
    std::string spoken() const { return mounted_ ? "Recording stopped: disk full" : "Recording stopped: file too large"; }

private:
    std::string dir_;
    bool mounted_ = false, limited_ = false;
    rlimit saved_{};
    // SIG_ERR marks that no handler was saved.
    void (*oldHandler_)(int) = SIG_ERR;
};

// Both kinds of full disk are run with all four formats. Each run gets a fresh folder.
TEST_F(Recording, FullDiskEndsTheRecordingWithWhatFitted) {
    int run = 0;
    for (bool tmpfs : {true, false}) {
        for (int format : {0, 1, 2, 3}) {
            SCOPED_TRACE((tmpfs ? "full file system, format " : "file size limit, format ") + std::to_string(format));
            const std::string dir = out.file("disk" + std::to_string(++run));
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            // WAV: about 1.5 s of the 3 s tone; the others: about a second of noise at 320 kbps.
            const long bytes = format == 0 ? 256 * 1024 : 48 * 1024;
            std::string path;
            Audio heard;
            {
                SmallDisk disk(dir, bytes, tmpfs);
                if (!disk.ready()) {
                    ASSERT_TRUE(tmpfs) << "the file-size limit cannot be set";
                    std::fprintf(stderr, "no tmpfs can be mounted here: the file-size limit alone stands for a full disk\n");
                    // Leaves the format loop of the tmpfs mode only, so the file-size limit mode
                    // still runs.
                    break;
                }
                rec.Path = dir;
                rec.Format = format;
                rec.Bitrate = 320;
                Open(format == 0 ? "tone.flac" : "noise.flac");
                CurrentPlayer().recording().toggle();
                ASSERT_TRUE(CurrentPlayer().recording().active());
                path = CurrentPlayer().recording().currentPath();
                heard = player.render(60);
                // The recorder's report reaches the UI thread.
                for (int i = 0; i < 500 && CurrentPlayer().recording().active(); ++i) {
                    RunPostedCalls(player);
                    if (CurrentPlayer().recording().active()) usleep(10000);
                }
                EXPECT_FALSE(CurrentPlayer().recording().active());
                EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started, " + disk.spoken()}));
                EXPECT_EQ(tav::StatusTexts(CurrentCore())[2].find("REC"), std::string::npos);

                // What fitted plays, from the start, up to the failure.
                Audio recorded;
                ASSERT_TRUE(DecodeFile(path, &recorded));
                EXPECT_GT(recorded.seconds(), 0.2);
                // At least 0.2 s shorter than what was heard: the recording really was cut.
                EXPECT_LT(recorded.seconds(), heard.seconds() - 0.2);
                if (format == 0) {
                    struct stat st{};
                    ASSERT_EQ(stat(path.c_str(), &st), 0);
                    // 44 header bytes plus 4 bytes per 16-bit stereo frame. The header's count
                    // matches the file, and no partial frame is left.
                    EXPECT_EQ(static_cast<off_t>(recorded.frames() * 4 + 44), st.st_size);
                    EXPECT_NEAR(DominantFrequency(recorded.channel(0), 44100), 440, 2);
                }
            }
            // The program goes on: the next recording in a roomy folder works.
            rec.Path = out.path();
            rec.Template = "after" + std::to_string(run);
            CurrentPlayer().recording().toggle();
            player.render(0.2);
            CurrentPlayer().recording().stop();
            EXPECT_EQ(player.spoken(), (std::vector<std::string>{"Recording started, Recording stopped"}));
        }
    }
}

// A 44-byte header claims no data and is followed by 42 bytes. At 4 bytes per frame, that is 10
// whole frames and 2 spare bytes.
TEST(WavHeader, PatchCountsTheWholeFramesOnDisk) {
    TempDir dir;
    // A header that says nothing was written, then 10 frames and a half.
    std::string bytes = "RIFF";
    // Little-endian, as WAV stores its numbers.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        bytes += static_cast<char>(v);
        bytes += static_cast<char>(v >> 8);
    };
    // 36 is the RIFF size for no data: 44 header bytes minus the 8 of "RIFF" and the size itself.
    u32(36);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    // Byte rate and block align for 16-bit stereo: 4 bytes per frame.
    u32(44100 * 4);
    u16(4);
    u16(16);
    bytes += "data";
    u32(0);
    bytes += std::string(42, '\x01');
    WriteFile(dir.file("cut.wav"), bytes);
    ASSERT_TRUE(tav::PatchWavHeader(dir.file("cut.wav")));
    const std::string patched = ReadFile(dir.file("cut.wav"));
    // The 2 spare bytes are cut off, leaving 40 bytes of data.
    ASSERT_EQ(patched.size(), 44u + 40u);
    auto at = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(patched[i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(patched[i + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(patched[i + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(patched[i + 3])) << 24;
    };
    // The data size at offset 40 and the RIFF size at offset 4 now count the 40 bytes.
    EXPECT_EQ(at(40), 40u);
    EXPECT_EQ(at(4), 36u + 40u);
    // A file without fmt and data chunks is refused, and so is a file that does not exist.
    WriteFile(dir.file("junk.wav"), "RIFF\x10\0\0\0WAVEjunk\xff\xff\xff\x7f");
    EXPECT_FALSE(tav::PatchWavHeader(dir.file("junk.wav")));
    EXPECT_FALSE(tav::PatchWavHeader(dir.file("missing.wav")));
}

}  // namespace
