// The player with libmpv hidden: an incomplete stand-in sits in the lib folder
// beside this executable, where the library is looked for first. Video files
// get the explanation box, video addresses are not taken, and audio plays.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "controls/Transport.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "video/VideoBackend.h"
#include "video/VideoEngine.h"

using namespace tavtest;

namespace {

// A video backend is installed before any check, so every refusal below is made with a backend in
// place; the callable passed as its last argument always yields an empty string.
TEST(WithoutLibmpv, VideoFilesGetTheBoxAndAudioStillPlays) {
    OfflinePlayer player;
    ASSERT_TRUE(player.started());
    player.player.setVideoBackend(
        std::make_unique<tav::VideoBackend>(tav::Settings(), player.player.state(), player.player.session(),
                                            [] { return std::string(); }));
    TempDir dir;
    const std::string clip = dir.file("Lecture.MKV");
    // The clip is one second of mpeg4 video with an mp2 sine track, and -shortest ends it with the
    // shorter stream; the upper-case .MKV extension must survive unchanged into the box text.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5:duration=1", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1", "-c:v", "mpeg4", "-c:a", "mp2", "-shortest", clip}));
    ASSERT_TRUE(MakeTone(dir.file("song.ogg"), 660, 2));

    // With the engine unavailable, neither the clip nor either address counts as video, whatever
    // its extension or host.
    EXPECT_FALSE(tav::IsVideoEngineAvailable());
    EXPECT_FALSE(tav::IsVideoFile(clip));
    EXPECT_FALSE(tav::IsVideoAddress("http://127.0.0.1:8080/clip.mkv"));
    EXPECT_FALSE(tav::IsVideoAddress("https://www.youtube.com/watch?v=abc"));

    tav::ThePlaylist().entries = {clip};
    // The refusal comes from open itself: it returns false and shows exactly one information box
    // that names the file by its base name, not by the temporary folder's path.
    EXPECT_FALSE(CurrentPlayer().open(clip));
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(player.ui.boxes[0].icon, tav::BoxIcon::Information);
    EXPECT_EQ(player.ui.boxes[0].caption, "Tavrolune");
    EXPECT_EQ(player.ui.boxes[0].text,
              "Cannot play video file:\nLecture.MKV\n\nTavrolune needs libmpv to play video files.\n\n"
              "Download libmpv (libmpv.so.2) from:\nhttps://mpv.io/installation/\n\n"
              "Then place libmpv.so.2 in the lib folder of Tavrolune.");
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Nothing);

    // The same player goes on with audio.
    tav::ThePlaylist().entries = {dir.file("song.ogg")};
    // The same player, after the refusal, must reach the audio path: one rendered second has to be
    // audible (RMS above 0.02) with its peak within 5 Hz of 660 Hz.
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    const Audio heard = player.render(1.0);
    EXPECT_GT(Rms(heard.channel(0)), 0.02);
    EXPECT_NEAR(DominantFrequency(heard.channel(0), heard.rate), 660, 5);
    // Still one box: the audio track adds none, so the earlier refusal leaves nothing behind that
    // blocks or warns on audio.
    EXPECT_EQ(player.ui.boxes.size(), 1u);
}

}  // namespace
