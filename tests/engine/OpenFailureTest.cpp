// What the user is told when something cannot be played, and that nothing
// stays loaded afterwards.
#include <gtest/gtest.h>

#include "i18n/Translate.h"
#include "Fixtures.h"
#include "Player.h"
#include "i18n/Translate.h"
#include "playlist/Navigation.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

// The location is built by a function that takes the test's own TempDir, so file cases can create
// their input there. expectedText is the whole box text, compared exactly.
struct FailureCase {
    const char* name;
    std::function<std::string(TempDir&)> location;
    std::string expectedText;
    tav::BoxIcon icon;
};

class OpenFailures : public ::testing::TestWithParam<FailureCase> {};

// Every failure must show exactly one box captioned "Tavrolune" and leave the session with no play
// stream and no load in progress.
TEST_P(OpenFailures, ShowTheirTextAndLeaveNothingLoaded) {
    const FailureCase& c = GetParam();
    TempDir dir;
    OfflinePlayer player;
    const std::string location = c.location(dir);
    EXPECT_FALSE(CurrentPlayer().open(location));
    ASSERT_EQ(player.ui.boxes.size(), 1u) << c.name;
    EXPECT_EQ(player.ui.boxes[0].text, c.expectedText) << c.name;
    EXPECT_EQ(player.ui.boxes[0].caption, "Tavrolune");
    EXPECT_EQ(player.ui.boxes[0].icon, c.icon) << c.name;
    EXPECT_EQ(tav::Session().playStream, 0u);
    EXPECT_FALSE(tav::Session().loading);
}

// Builds an http URL on the loopback address using the port FreePort returns.
std::string ClosedPortUrl() { return "http://127.0.0.1:" + std::to_string(FreePort()) + "/radio"; }

INSTANTIATE_TEST_SUITE_P(
    Engine, OpenFailures,
    ::testing::Values(
        FailureCase{"missing_file", [](TempDir& d) { return d.file("missing.mp3"); },
                    "Cannot play file:\nmissing.mp3\n\nCould not open the file.", tav::BoxIcon::Error},
        FailureCase{"random_bytes_flac",
                    [](TempDir& d) {
                        // A fixed seed makes the 200000 junk bytes the same on every run. Each
                        // byte keeps bits 16 to 23 of the generator state.
                        std::string junk;
                        uint32_t x = 12345;
                        for (int i = 0; i < 200000; ++i) {
                            x = x * 1103515245 + 12345;
                            junk += static_cast<char>(x >> 16);
                        }
                        WriteFile(d.file("noise.flac"), junk);
                        return d.file("noise.flac");
                    },
                    "Cannot play file:\nnoise.flac\n\nUnsupported file format.", tav::BoxIcon::Error},
        FailureCase{"ftp", [](TempDir&) { return std::string("ftp://example.org/song.mp3"); },
                    "Only http:// and https:// URLs are supported.", tav::BoxIcon::Warning},
        FailureCase{"closed_port", [](TempDir&) { return std::string("http://127.0.0.1:9/radio"); },
                    "Cannot play URL:\nhttp://127.0.0.1:9/radio\n\nError: Could not connect to URL. (code 2)",
                    tav::BoxIcon::Error}),
    [](const auto& p) { return std::string(p.param.name); });

// The URL is padded with 'a' to exactly 130 characters, which requires the base to be shorter than
// 130. The box shows the first 100 characters followed by "...".
TEST(OpenFailure, LongUrlIsShownCutToOneHundredCharacters) {
    OfflinePlayer player;
    const std::string base = ClosedPortUrl() + "/";
    const std::string url = base + std::string(130 - base.size(), 'a');
    ASSERT_EQ(url.size(), 130u);
    EXPECT_FALSE(OpenUrl(url, false));
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    const std::string expected = "Cannot play URL:\n" + url.substr(0, 100) + "...\n\nError: Could not connect to URL. (code 2)";
    EXPECT_EQ(player.ui.boxes[0].text, expected);
}

// With the quiet flag set, a failed open returns false but shows no box.
TEST(OpenFailure, QuietUrlFailureShowsNothing) {
    OfflinePlayer player;
    EXPECT_FALSE(OpenUrl(ClosedPortUrl(), true));
    EXPECT_TRUE(player.ui.boxes.empty());
}

// Both entries are missing files. Starting the first entry loads nothing and shows no box, unlike
// opening a single missing file.
TEST(OpenFailure, InAPlaylistOfSeveralEntriesNothingIsShown) {
    TempDir dir;
    OfflinePlayer player;
    tav::ThePlaylist().entries = {dir.file("a.mp3"), dir.file("b.mp3")};
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_FALSE(CurrentPlayer().loaded());
    EXPECT_TRUE(player.ui.boxes.empty());
}

// The upper-case ".MP3" file gets its format forced with "-f mp3" when it is written. The player
// must still open it, and it must treat the AAC ".mp4" file as audio.
TEST(OpenSuccess, ExtensionsAreCaseInsensitiveAndMp4IsAudio) {
    TempDir dir;
    OfflinePlayer player;
    ASSERT_TRUE(MakeTone(dir.file("song.MP3"), 440, 0.5, {"-f", "mp3"}));
    ASSERT_TRUE(MakeTone(dir.file("clip.mp4"), 440, 0.5, {"-c:a", "aac"}));
    EXPECT_TRUE(CurrentPlayer().open(dir.file("song.MP3")));
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    EXPECT_TRUE(CurrentPlayer().open(dir.file("clip.mp4")));
    EXPECT_EQ(CurrentPlayer().mediaKind(), tav::MediaKind::Audio);
    EXPECT_TRUE(player.ui.boxes.empty());
}

// With tempo algorithm 2 chosen before opening, the processor must report type 2.
TEST(OpenSuccess, TheChosenEngineIsUsedAndTheSessionKeepsItsSource) {
    TempDir dir;
    OfflinePlayer player;
    tav::Settings().advanced.TempoAlgorithm = 2;
    ASSERT_TRUE(MakeTone(dir.file("t.flac"), 440, 0.5));
    EXPECT_TRUE(CurrentPlayer().open(dir.file("t.flac")));
    EXPECT_EQ(tav::GetTempoProcessor()->getType(), 2);
    // Only the SoundTouch stream owns its source; with the other engines the
    // session keeps the decoding stream (the sequence a next file can join)
    // and frees it itself. Tags come from the file's own channel in it.
    EXPECT_NE(tav::Session().sourceStream, 0u);
    // The information channel the audio layer reports must be the session's tag stream.
    EXPECT_NE(tav::Session().tagStream, 0u);
    EXPECT_EQ(CurrentPlayer().audio().informationChannel(), tav::Session().tagStream);
}

// rfind with position 0 only matches at the start, so it tests a prefix. The report must also
// contain a "Failed: " line.
TEST(PluginReport, ListsTheDecoderComponents) {
    OfflinePlayer player;
    const std::string r = CurrentPlayer().audio().pluginReport();
    EXPECT_EQ(r.rfind("Loaded: FFmpeg (libavformat ", 0), 0u) << r;
    EXPECT_NE(r.find("FluidSynth"), std::string::npos);
    EXPECT_NE(r.find("SoundTouch"), std::string::npos);
    EXPECT_NE(r.find("\nFailed: "), std::string::npos);
    // In French the words are French; the components keep their names.
    tav::SetLanguage("fr");
    const std::string fr = CurrentPlayer().audio().pluginReport();
    // English is restored before the French results are checked, so a failing check cannot leave
    // later tests in French.
    tav::SetLanguage("en");
    // The French strings are written as UTF-8 byte escapes. The literal is split after "\x89"
    // because a following 'c' would otherwise be read as another hex digit.
    EXPECT_EQ(fr.rfind("Charg\xc3\xa9s : FFmpeg (libavformat ", 0), 0u) << fr;
    EXPECT_NE(fr.find("\n\xc3\x89" "checs : "), std::string::npos) << fr;
}

}  // namespace
