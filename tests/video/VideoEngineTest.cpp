// The video engine over the real libmpv, with generated media, drawing
// nowhere and playing into no sound device: opening and handing over from
// the audio engine, the transport, seeking by the movement units, volume and
// mute, the status line, the end of a video advancing the playlist, audio
// track, subtitle and aspect cycling with their spoken texts, screenshots, a
// video address on 127.0.0.1, and the engine's shutdown.
#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Fixtures.h"
#include "Player.h"
#include "app/Commands.h"
#include "commands/PostCommand.h"
#include "video/VideoBackend.h"
#include "platform/UiThread.h"
#include "app/StatusLine.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Seeking.h"
#include "controls/Transport.h"
#include "controls/Volume.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"
#include "video/VideoEngine.h"
#include "video/VideoHost.h"

using namespace tavtest;

namespace {

// Polls the predicate every 20 ms until it holds and returns false once the deadline passes. A
// predicate that is already true returns at once, even with zero seconds. With the default, a test
// waits up to 20 seconds for slow media start-up.
template <typename Predicate>
bool WaitFor(Predicate done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The deadline is checked only after a failed try, so the predicate gets one last call
        // even on a late wake-up.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The main window as far as the video needs it: whether the picture shows.
class VideoUi final : public tav::UiServices {
public:
    // Every text the engine reports in a box, kept in order; the test fixture never clears it, so
    // each test starts with an empty list.
    std::vector<std::string> boxes;
    // Counts hideVideoHost calls; tests compare it before and after a change rather than expect a
    // total.
    int hides = 0;
    // Set by FakeHost::showForVideo and cleared by hideVideoHost, so videoHostVisible follows what
    // the engine did to the picture.
    bool shown = false;
    // Always answers OK, so a box never blocks a test waiting for a choice.
    int messageBox(const std::string& text, const std::string&, tav::BoxIcon, tav::BoxButtons) override {
        boxes.push_back(text);
        return tav::kBoxOk;
    }
    bool videoHostVisible() override { return shown; }
    void hideVideoHost() override {
        ++hides;
        shown = false;
    }
};

// Counts the engine's requests to show the picture and marks the VideoUi as shown, which ties the
// two fakes together: a show here and a hide there are seen through the same flag.
class FakeHost final : public tav::VideoHostWindow {
public:
    explicit FakeHost(VideoUi& ui) : ui_(ui) {}
    int shows = 0;
    // Zero is handed over as the window id; the suite sets vo to null, so nothing is drawn into
    // it.
    int64_t nativeWindowId() override { return 0; }
    void showForVideo() override {
        ++shows;
        ui_.shown = true;
    }

private:
    VideoUi& ui_;
};

// One temp folder and one set of generated media serve the whole suite, while the fakes, player
// and dispatcher are built afresh for each test.
class Video : public ::testing::Test {
protected:
    // Runs once before any test: the environment and media it makes stay for every test and are
    // freed in TearDownTestSuite.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // Screenshots go to the pictures folder of the user's folders file.
        const std::string config = dir_->file("config");
        std::filesystem::create_directories(config);
        WriteFile(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + dir_->file("Pictures") + "\"\n");
        // Overwrites XDG_CONFIG_HOME for the whole process, so the screenshot test finds Pictures
        // inside the temp folder.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);

        // Every frame a key frame, so relative seeks land where they aim.
        auto clip = [](const std::string& out, int seconds, const std::vector<std::string>& extra = {}) {
            // Two generated inputs, a 160x120 test picture at 5 frames per second and a 440 Hz
            // sine, each lasting the given seconds.
            std::vector<std::string> args = {"-f", "lavfi", "-i",
                                             "testsrc=size=160x120:rate=5:duration=" + std::to_string(seconds),
                                             "-f", "lavfi", "-i",
                                             "sine=frequency=440:duration=" + std::to_string(seconds)};
            // Extra inputs and maps go before the codec options, so they take effect for the
            // single output file.
            args.insert(args.end(), extra.begin(), extra.end());
            // -shortest ends the file with its shortest stream, so the length stays the requested
            // seconds.
            for (const char* a : {"-c:v", "mpeg4", "-g", "1", "-c:a", "mp2", "-shortest"}) args.push_back(a);
            args.push_back(out);
            return Ffmpeg(args);
        };
        // These lengths are what Playing(2) and Playing(30) later check against the engine's
        // duration.
        ASSERT_TRUE(clip(File("short.mkv"), 2));
        ASSERT_TRUE(clip(File("long.mkv"), 30));
        // Two languages: the first has a title, the second only its language.
        ASSERT_TRUE(clip(File("talk.mkv"), 10,
                         {"-f", "lavfi", "-i", "sine=frequency=880:duration=10", "-map", "0:v", "-map", "1:a",
                          "-map", "2:a", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                          "-metadata:s:a:1", "language=fra"}));
        // One cue, "Hello", shown from 0 to 9 seconds; talk.srt shares its stem with talk.mkv,
        // which the track test expects to be picked up with the video, while extra.srt is only
        // added by hand.
        const std::string cues = "1\n00:00:00,000 --> 00:00:09,000\nHello\n\n";
        WriteFile(File("talk.srt"), cues);
        WriteFile(File("extra.srt"), cues);
        // An audio-only file, used where a test switches between the audio and video engines.
        ASSERT_TRUE(MakeTone(File("song.ogg"), 660, 5));
        // Set once for every engine the suite starts, including the ones restarted after
        // ShutdownVideoEngine.
        tav::SetVideoOptionOverrides({{"vo", "null"}, {"ao", "null"}});
    }
    static void TearDownTestSuite() { delete dir_; }
    static std::string File(const char* name) { return dir_->file(name); }

    // The fakes are installed before the availability check, and each test gets a fresh
    // VideoBackend on the shared settings, the player's state and its session.
    void SetUp() override {
        tav::SetUiServices(&ui);
        tav::SetVideoHostWindow(&host);
        ASSERT_TRUE(tav::IsVideoEngineAvailable());
        // As the shell does: the video engine is the player's other backend.
        player.player.setVideoBackend(std::make_unique<tav::VideoBackend>(
            tav::Settings(), player.player.state(), player.player.session(), [] { return std::string(); }));
    }
    // The engine is shut down after the player lets go of it, and the host window is cleared last.
    void TearDown() override {
        // Before the recording poster goes: the event thread posts to it.
        player.player.release();
        tav::ShutdownVideoEngine();
        tav::SetVideoHostWindow(nullptr);
    }

    // Replaces the whole playlist and starts its first entry through the current core.
    void Start(std::vector<std::string> entries) {
        pl.entries = std::move(entries);
        tav::StartTrack(CurrentCore(), 0, true);
    }
    // A duration within half a second of the expected one counts, so Playing(30) accepts anything
    // from 29.5 to 30.5.
    bool Playing(double duration) {
        return WaitFor([&] { return tav::VideoIsPlaying() && std::fabs(tav::VideoDuration() - duration) < 0.5; });
    }
    // The position must come within 0.3 s of the target inside 10 s.
    bool At(double seconds) {
        return WaitFor([&] { return std::fabs(tav::VideoPosition() - seconds) < 0.3; }, 10);
    }
    // Runs the posted commands, the end of a video and what was handed to
    // the UI thread, as the main window does.
    void Pump() {
        // take empties the poster, so each message is handled once; one message is checked against
        // all three kinds.
        for (const tav::PostedMessage& m : player.poster.take()) {
            if (const auto* c = m.as<tav::msg::Command>()) commands.dispatch(c->command, c->detail);
            // Only a video end becomes a Next command here; other ends are left alone.
            if (const auto* end = m.as<tav::msg::EndOfTrack>(); end && end->kind == tav::MediaKind::Video)
                commands.dispatch(tav::Command::Next, 0);
            if (const auto* call = m.as<tav::msg::CallOnUi>(); call && call->fn) call->fn();
        }
    }
    // Numeric command ids go through CommandOf as a menu would send them; the tests show 1240
    // cycling audio tracks, 1201 and 1203 subtitles, 1270 the aspect and 1280 a screenshot.
    void Dispatch(int id) { commands.dispatch(tav::CommandOf(id)); }
    // Hands back what was spoken since the last call, so tests call it once to throw away earlier
    // speech.
    std::vector<std::string> Said() { return player.spoken(); }

    static TempDir* dir_;
    OfflinePlayer player;
    VideoUi ui;
    // Built from ui, which is declared first and so exists before the host refers to it.
    FakeHost host{ui};
    tav::CommandDispatcher commands{player.core};
    tav::Playlist& pl = player.core.playlist;
    const tav::PlaybackSession& s = player.player.session();
};
TempDir* Video::dir_ = nullptr;

using Texts = std::vector<std::string>;

// Extensions match in any case: .MKV and .webm count as video, .mp4 and .mp3 do not.
TEST_F(Video, FilesAndAddressesAreTakenByTheirExtensionInAnyCase) {
    EXPECT_TRUE(tav::IsVideoFile("/media/Lecture.MKV"));
    EXPECT_TRUE(tav::IsVideoFile("talk.webm"));
    EXPECT_FALSE(tav::IsVideoFile("/media/clip.mp4"));
    EXPECT_FALSE(tav::IsVideoFile("/media/song.mp3"));
    const struct {
        const char* url;
        bool video;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc", true},
        {"https://youtu.be/abc", true},
        {"https://www.youtube.com/playlist?list=PL1", true},
        {"http://127.0.0.1:8080/films/Clip.MKV?token=1", true},
        {"http://127.0.0.1:8080/radio/stream.mp3", false},
        {"http://example.mkv", false},
        {"ftp://127.0.0.1/clip.mkv", false},
    };
    // The address is printed with a failure so the broken case is named.
    for (const auto& c : cases) EXPECT_EQ(tav::IsVideoAddress(c.url), c.video) << c.url;
}

// The cases show the rule: a window narrower than 640 or lower than 400 grows to 854x530; 639x900
// and 900x399 both grow, while exactly 640x400 and larger windows keep their size.
TEST(VideoWindowSize, ASmallWindowGrowsAndALargeOneKeepsItsSize) {
    const struct {
        tav::WindowSize in, out;
    } cases[] = {
        {{500, 150}, {854, 530}}, {{1024, 768}, {1024, 768}}, {{639, 900}, {854, 530}},
        {{900, 399}, {854, 530}}, {{640, 400}, {640, 400}},
    };
    for (const auto& c : cases) {
        const tav::WindowSize got = tav::VideoWindowSizeFor(c.in);
        EXPECT_EQ(got.width, c.out.width) << c.in.width << "x" << c.in.height;
        EXPECT_EQ(got.height, c.out.height) << c.in.width << "x" << c.in.height;
    }
}

// Embedding by window id needs X11: a Wayland session with XWayland runs the
// program on its X11 display unless the user chose a backend.
TEST(VideoDisplay, AWaylandSessionWithXWaylandUsesX11) {
    // Only Wayland together with an X display and no chosen backend returns true and sets
    // GDK_BACKEND to x11; a user's backend is left as it was, and a missing display of either kind
    // changes nothing.
    const struct {
        const char *wayland, *display, *backend;
        bool chosen;
        const char* after;
    } cases[] = {
        {"wayland-0", ":0", nullptr, true, "x11"},
        {"wayland-0", ":0", "wayland", false, "wayland"},
        {"wayland-0", nullptr, nullptr, false, nullptr},
        {nullptr, ":0", nullptr, false, nullptr},
    };
    // A null value unsets the variable, so each case starts from exactly its own environment.
    auto put = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const auto& c : cases) {
        put("WAYLAND_DISPLAY", c.wayland);
        put("DISPLAY", c.display);
        put("GDK_BACKEND", c.backend);
        EXPECT_EQ(tav::PreferX11DisplayForVideo(), c.chosen) << (c.wayland ? c.wayland : "-") << " " << (c.display ? c.display : "-");
        const char* now = std::getenv("GDK_BACKEND");
        EXPECT_EQ(now ? std::string(now) : "", c.after ? std::string(c.after) : "");
    }
    // Clears what the cases left so later tests see no display variables.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "GDK_BACKEND"}) unsetenv(name);
}

TEST_F(Video, PlaysPausesSeeksAndShowsItsTimesOnTheStatusLine) {
    Start({File("long.mkv")});
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Video);
    EXPECT_TRUE(s.videoLoaded);
    EXPECT_EQ(host.shows, 1);
    ASSERT_TRUE(Playing(30));
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "Playing | Video");
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - long.mkv");

    tav::PausePlayback(CurrentCore());
    ASSERT_TRUE(WaitFor([] { return tav::VideoIsPaused(); }));
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "Paused | Video");

    CurrentPlayer().seekTo(20);
    ASSERT_TRUE(At(20));
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[0], "0:20 / 0:30");

    // Each time unit moves by its amount.
    auto& m = tav::Settings().movement;
    // All three units are switched on before CurrentSeek picks units 0, 1 and 2.
    m.Seek1s = m.Seek5s = m.Seek10s = true;
    const struct {
        int unit;
        bool forward;
        double expected;
    } moves[] = {{0, true, 21}, {2, false, 11}, {1, false, 6}, {1, true, 11}};
    for (const auto& mv : moves) {
        tav::ThePlayerState().CurrentSeek = mv.unit;
        mv.forward ? tav::SeekForward(CurrentCore()) : tav::SeekBackward(CurrentCore());
        EXPECT_TRUE(At(mv.expected)) << "unit " << mv.unit << " at " << tav::VideoPosition();
    }
    tav::SeekToBeginning(CurrentCore());
    EXPECT_TRUE(At(0));

    tav::Play(CurrentCore());
    EXPECT_TRUE(WaitFor([] { return tav::VideoIsPlaying(); }));
    tav::PlayPause(CurrentCore());
    EXPECT_TRUE(WaitFor([] { return tav::VideoIsPaused(); }));
    tav::PlayPause(CurrentCore());
    EXPECT_TRUE(WaitFor([] { return tav::VideoIsPlaying(); }));
    // The player must report the engine's own position, not a copy that could lag.
    EXPECT_EQ(CurrentPlayer().position(), tav::VideoPosition());

    // Half volume arrives as an engine volume starting with "50."; only the prefix is compared
    // because the text carries decimals.
    tav::SetVolume(CurrentPlayer(), 0.5f);
    EXPECT_EQ(tav::VideoPropertyText("volume").substr(0, 3), "50.");
    tav::ToggleMute(CurrentPlayer());
    EXPECT_EQ(tav::VideoPropertyText("mute"), "yes");
    tav::ToggleMute(CurrentPlayer());
    EXPECT_EQ(tav::VideoPropertyText("mute"), "no");

    // Stopping must unload the video, hide the picture once and blank both the time and state
    // parts of the status line.
    tav::StopPlayback(CurrentCore());
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Nothing);
    EXPECT_FALSE(s.videoLoaded);
    EXPECT_EQ(ui.hides, 1);
    EXPECT_TRUE(WaitFor([] { return !tav::VideoIsPlaying() && !tav::VideoIsPaused(); }));
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[0], "--:-- / --:--");
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "");
}

// With amplification allowed, a volume of 3.0 reaches the engine as 300.
TEST_F(Video, AmplifiedVolumeReachesTheVideo) {
    tav::Settings().playback.AllowAmplify = true;
    Start({File("short.mkv")});
    tav::SetVolume(CurrentPlayer(), 3.0f);
    EXPECT_EQ(tav::VideoPropertyText("volume").substr(0, 4), "300.");
    // A video opened later gets the volume too.
    tav::ThePlayerState().Volume = 0.25f;
    Start({File("short.mkv")});
    EXPECT_EQ(tav::VideoPropertyText("volume").substr(0, 3), "25.");
}

TEST_F(Video, TheEndPostsOneNextAndThePlaylistAdvances) {
    Start({File("short.mkv"), File("long.mkv")});
    ASSERT_TRUE(WaitFor([&] { return player.poster.count<tav::msg::EndOfTrack>() > 0; }));
    // The extra half second would catch a second end message for the same video.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(player.poster.count<tav::msg::EndOfTrack>(), 1);
    // The single end turns into Next, which moves the playlist to entry 1 and starts the long
    // clip.
    Pump();
    EXPECT_EQ(pl.current, 1);
    EXPECT_TRUE(Playing(30));
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune - long.mkv");
}

TEST_F(Video, AudioTracksAndSubtitlesAreCycledAndSpoken) {
    Start({File("talk.mkv")});
    ASSERT_TRUE(Playing(10));
    Said();
    // The first track is the titled "Main" one, so one press moves to the untitled track, which is
    // named by its language.
    Dispatch(1240);
    EXPECT_EQ(Said(), Texts{"Audio: fra"});
    Dispatch(1240);  // no audio track: nothing to name
    EXPECT_EQ(Said(), Texts{});
    // After no track, the cycle wraps to the first track, named by its title.
    Dispatch(1240);
    EXPECT_EQ(Said(), Texts{"Audio: Main"});

    // The subtitle file beside the video was loaded and chosen with it.
    EXPECT_EQ(tav::VideoPropertyText("current-tracks/sub/title"), "talk.srt");
    // 1201 switches subtitles off and on again, while 1203 only switches them off, which shows as
    // sid "no".
    Dispatch(1201);
    EXPECT_EQ(Said(), Texts{"Subtitles off"});
    Dispatch(1201);
    EXPECT_EQ(Said(), Texts{"Subtitle: talk.srt"});
    Dispatch(1203);
    EXPECT_EQ(Said(), Texts{"Subtitles off"});
    EXPECT_EQ(tav::VideoPropertyText("sid"), "no");

    tav::AddSubtitleFile(File("extra.srt"));
    EXPECT_EQ(Said(), Texts{"Subtitle loaded"});
    EXPECT_EQ(tav::VideoPropertyText("current-tracks/sub/external-filename"), File("extra.srt"));
    // A subtitle file that does not exist is spoken as a failure instead of staying silent.
    tav::AddSubtitleFile(File("missing.srt"));
    EXPECT_EQ(Said(), Texts{"Failed to load subtitle"});
}

TEST_F(Video, VideoCommandsDoNothingWhileAudioPlays) {
    Start({File("song.ogg")});
    ASSERT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    Said();
    // None of these ids speaks while an audio file is playing.
    for (int id : {1201, 1203, 1240, 1270, 1280}) Dispatch(id);
    EXPECT_EQ(Said(), Texts{});
}

// The only test that cycles the aspect: the choice is never reset in a run.
TEST_F(Video, AspectRatiosCycleFromFourThreeAndBackToAuto) {
    Start({File("short.mkv")});
    Said();
    std::vector<std::string> values;
    Texts spoken;
    // Five presses run through every ratio and back to Auto; the read-back value shows which ratio
    // the engine got.
    for (int i = 0; i < 5; ++i) {
        Dispatch(1270);
        values.push_back(tav::VideoPropertyText("video-aspect-override"));
        for (const std::string& t : Said()) spoken.push_back(t);
    }
    EXPECT_EQ(spoken, (Texts{"Aspect: 4:3", "Aspect: 16:9", "Aspect: 16:10", "Aspect: 2.35:1", "Aspect: Auto"}));
    EXPECT_NEAR(std::atof(values[0].c_str()), 4.0 / 3.0, 0.001);
    EXPECT_NEAR(std::atof(values[1].c_str()), 16.0 / 9.0, 0.001);
    EXPECT_NEAR(std::atof(values[2].c_str()), 1.6, 0.001);
    EXPECT_NEAR(std::atof(values[3].c_str()), 2.35, 0.001);
    // Auto shows as a negative override value.
    EXPECT_LT(std::atof(values[4].c_str()), 0.0);
}

TEST_F(Video, AScreenshotIsSavedInThePicturesFolder) {
    Start({File("long.mkv")});
    // Waits past half a second so there is a picture to capture.
    ASSERT_TRUE(WaitFor([] { return tav::VideoIsPlaying() && tav::VideoPosition() > 0.5; }));
    Said();
    Dispatch(1280);
    EXPECT_EQ(Said(), Texts{"Screenshot saved"});
    // The name joins the program name, the video's stem and a counter that starts at 0001.
    EXPECT_TRUE(std::filesystem::exists(File("Pictures/Tavrolune-long-0001.jpg")));
}

// Opening audio over a video must unload the video, hide the picture once and leave an audio
// stream open.
TEST_F(Video, AnAudioFileOpenedOverAVideoStopsItAndHidesThePicture) {
    Start({File("long.mkv")});
    ASSERT_TRUE(Playing(30));
    Start({File("song.ogg")});
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    EXPECT_FALSE(s.videoLoaded);
    EXPECT_EQ(ui.hides, 1);
    EXPECT_TRUE(WaitFor([] { return !tav::VideoIsPlaying(); }));
    EXPECT_NE(s.playStream, 0u);

    // And back: the audio is released before the video plays.
    Start({File("short.mkv")});
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Video);
    // Both audio stream handles must be zero once the video has taken over.
    EXPECT_EQ(s.playStream, 0u);
    EXPECT_EQ(s.sourceStream, 0u);
    EXPECT_TRUE(Playing(2));
}

TEST_F(Video, AMissingVideoFileFailsSoThePlaylistGoesOn) {
    // A direct open of a missing file speaks the failure and leaves nothing loaded.
    CurrentPlayer().open(File("gone.mkv"));
    EXPECT_EQ(Said(), Texts{"Failed to load video"});
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Nothing);
    // In a playlist the failing first entry is passed over, so entry 1 plays.
    Start({File("gone.mkv"), File("short.mkv")});
    EXPECT_EQ(pl.current, 1);
    EXPECT_TRUE(Playing(2));
}

TEST_F(Video, AVideoAddressOnThisMachinePlays) {
    const int port = FreePort();
    // A plain file server over the suite's temp folder, on this machine only, so no outside
    // network is needed.
    Child server({Python(), "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                  dir_->path()});
    ASSERT_TRUE(WaitForPort(port, 10));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/long.mkv";
    Start({url});
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Video);
    EXPECT_TRUE(Playing(30));
    EXPECT_TRUE(WaitFor([] { return tav::VideoPosition() > 0.5; }));
}

// The player opens an address in the background: the open is accepted at
// once, and a failure comes later. It is spoken, and the window title and
// status line no longer name a video.
TEST_F(Video, AnAddressThatFailsLaterIsSpokenAndLeavesNothingLoaded) {
    // What the status line and the window title hear of the player.
    struct Heard final : tav::PlayerListener {
        // Track changes and error texts the player reports to its listeners, as the status line
        // and title would hear them.
        int trackChanges = 0;
        std::vector<std::string> errors;
        void playerTrackChanged() override { ++trackChanges; }
        void playerError(const std::string& text) override { errors.push_back(text); }
    } heard;
    player.player.addListener(&heard);
    // No server is started on this port, so the open can only fail once the engine tries to fetch
    // it.
    const std::string url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/gone.mkv";
    Start({url});
    ASSERT_EQ(player.player.mediaKind(), tav::MediaKind::Video) << "accepted at first";
    const int hidesBefore = ui.hides;
    const int changesBefore = heard.trackChanges;
    std::vector<std::string> said;
    // Each round runs what was posted and gathers speech, because Said drains and the failure
    // arrives only later.
    ASSERT_TRUE(WaitFor([&] {
        Pump();
        for (std::string& t : Said()) said.push_back(std::move(t));
        return !said.empty();
    })) << "the failure is spoken";
    EXPECT_EQ(said, Texts{"Failed to load video URL"});
    EXPECT_EQ(heard.errors, Texts{"Failed to load video URL"});
    EXPECT_GT(heard.trackChanges, changesBefore) << "title and status line are told";
    EXPECT_EQ(player.player.mediaKind(), tav::MediaKind::Nothing);
    EXPECT_FALSE(s.videoLoaded);
    EXPECT_GT(ui.hides, hidesBefore) << "the empty picture goes";
    EXPECT_EQ(tav::WindowCaption(CurrentCore()), "Tavrolune");
    EXPECT_EQ(tav::StatusTexts(CurrentCore())[2], "") << "no \"Playing\" or \"Video\" on the status line";
    // A file that plays afterwards is not touched by it.
    Start({File("short.mkv")});
    EXPECT_TRUE(Playing(2));
    Pump();
    EXPECT_TRUE(Said().empty());
    EXPECT_EQ(heard.errors.size(), 1u);
    player.player.removeListener(&heard);
}

TEST_F(Video, ShutdownEndsThePlayerAndTheNextVideoStartsAnother) {
    Start({File("long.mkv")});
    ASSERT_TRUE(Playing(30));
    // Shutting down resets what the engine reports, and the next Start must bring it up again.
    tav::ShutdownVideoEngine();
    EXPECT_FALSE(tav::IsVideoEngineRunning());
    EXPECT_FALSE(tav::VideoIsPlaying());
    EXPECT_EQ(tav::VideoPosition(), 0.0);
    EXPECT_EQ(tav::VideoMediaTitle(), "");
    Start({File("short.mkv")});
    EXPECT_TRUE(tav::IsVideoEngineRunning());
    EXPECT_TRUE(Playing(2));
}

}  // namespace
