// Resume positions through the transport on the "No sound" device: a long
// file left for another entry starts again where it was, heard by its
// signal; short files, places at the end and the setting's 0 do not resume.
#include "DbTestUtil.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "controls/Seeking.h"
#include "controls/Transport.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "playback/ResumePositions.h"
#include "storage/AppSettings.h"

namespace {

using namespace tavtest;

class Resume : public DatabaseTest {
protected:
    static void SetUpTestSuite() {
        media_ = new TempDir();
        // Ten minutes exactly: 300 Hz up to 4:00, 900 Hz after it, so what is
        // heard tells where playback is.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*if(lt(t\\,240)\\,300\\,900)*t):s=8000:d=600",
                            media_->file("ten.flac")}));
        ASSERT_TRUE(MakeTone(media_->file("nine.flac"), 440, 540, {}, 8000, 1));
    }
    static void TearDownTestSuite() { delete media_; }
    void SetUp() override {
        DatabaseTest::SetUp();
        ASSERT_TRUE(player.started());
        ASSERT_TRUE(open());
        tav::Settings().playback.RememberPosMinutes = 10;
        pl.entries = {ten, nine};
    }

    double heardFrequency(double seconds) {
        Audio a = player.render(seconds);
        return DominantFrequency(a.channel(0), a.rate);
    }

    static TempDir* media_;
    OfflinePlayer player;
    tav::Playlist& pl = tav::ThePlaylist();
    const std::string ten = media_->file("ten.flac");
    const std::string nine = media_->file("nine.flac");
};
TempDir* Resume::media_ = nullptr;

TEST_F(Resume, ALongFileLeftAtFourMinutesResumesThere) {
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_NEAR(heardFrequency(0.5), 300, 10) << "a file never left starts at the beginning";
    CurrentPlayer().seekTo(236);
    EXPECT_NEAR(heardFrequency(4.0), 300, 10) << "heard up to 4:00";
    EXPECT_NEAR(CurrentPlayer().position(), 240, 0.1);

    tav::StartTrack(CurrentCore(), 1, true);  // leaves the ten-minute file at 4:00
    EXPECT_NEAR(tav::LoadPosition(ten), 240, 0.1);
    CurrentPlayer().seekTo(100);
    tav::StartTrack(CurrentCore(), 0, true);  // nine minutes are below the ten of the setting
    EXPECT_EQ(tav::LoadPosition(nine), 0.0);
    EXPECT_NEAR(CurrentPlayer().position(), 240, 0.1);
    EXPECT_NEAR(heardFrequency(0.5), 900, 10) << "nothing of the beginning is heard";

    tav::StartTrack(CurrentCore(), 1, true);
    EXPECT_LT(CurrentPlayer().position(), 1.0) << "the short file starts at 0";
}

TEST_F(Resume, StoredPlacesAtTheEdgesStartFromTheBeginning) {
    struct Case {
        double stored, resumed;
    } cases[] = {{0, 0}, {600, 0}, {700, 0}, {-3, 0}, {599, 599}, {0.5, 0.5}};
    for (const Case& c : cases) {
        tav::SavePosition(ten, c.stored);
        tav::StartTrack(CurrentCore(), 1, true);
        tav::SavePosition(ten, c.stored);  // over what leaving it stored
        tav::StartTrack(CurrentCore(), 0, true);
        EXPECT_NEAR(CurrentPlayer().position(), c.resumed, 0.05) << "stored " << c.stored;
    }
}

TEST_F(Resume, TheSettingDecidesAndExactlyItsLengthCounts) {
    for (int minutes : {0, 11, 10}) {
        SCOPED_TRACE(minutes);
        tav::Settings().playback.RememberPosMinutes = minutes;
        tav::SavePosition(ten, 42);
        tav::StartTrack(CurrentCore(), 0, true);
        EXPECT_NEAR(CurrentPlayer().position(), minutes == 10 ? 42 : 0, 0.05);
        CurrentPlayer().seekTo(123);
        tav::StartTrack(CurrentCore(), 1, true);
        EXPECT_NEAR(tav::LoadPosition(ten), minutes == 10 ? 123 : 42, 0.05);
    }
}

TEST_F(Resume, WithoutADatabaseFilesStartAtTheBeginning) {
    tav::StartTrack(CurrentCore(), 0, true);
    CurrentPlayer().seekTo(300);
    tav::CloseDatabase();
    tav::StartTrack(CurrentCore(), 1, true);
    tav::StartTrack(CurrentCore(), 0, true);
    EXPECT_LT(CurrentPlayer().position(), 1.0);
    EXPECT_EQ(tav::LoadResumePosition(tav::Settings(), ten, CurrentPlayer().length()), 0.0);
    ASSERT_TRUE(open());
    EXPECT_EQ(tav::LoadPosition(ten), 0.0) << "nothing was stored";
}

}  // namespace
