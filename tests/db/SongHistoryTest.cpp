// The song history fed by a station: every new title the local ICY server
// announces is stored once, in the order heard, and the dialog's lines show
// title and local time.
#include <ctime>

#include "DbTestUtil.h"
#include "IcyServer.h"
#include "Player.h"
#include "history/SongHistory.h"
#include "playback/AudioBackend.h"
#include "controls/TrackInfo.h"
#include "playlist/Playlist.h"

namespace {

using namespace tavtest;

class StationHistory : public DatabaseTest {
protected:
    static void SetUpTestSuite() {
        media_ = new TempDir();
        ASSERT_TRUE(MakeTone(media_->file("radio.mp3"), 440, 20, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    }
    static void TearDownTestSuite() { delete media_; }

    // Listens until n titles were stored (or a minute of audio passed),
    // handling each posted title change as the main window does.
    std::vector<std::string> listen(size_t n) {
        std::vector<std::string> stored;
        for (double heard = 0; heard < 60 && stored.size() < n;) {
            Audio a = player.render(0.2);
            if (a.frames() == 0) break;
            heard += a.seconds();
            for (const tav::PostedMessage& m : player.poster.take())
                if (m.id == tav::kMsgStreamTitle) CurrentPlayer().handleStreamTitle();
            stored.clear();
            for (const auto& e : tav::ListSongHistory()) stored.insert(stored.begin(), e.title);
        }
        return stored;
    }

    static TempDir* media_;
    OfflinePlayer player;
    // The shell's recorder, listening to this player.
    tav::SongHistoryRecorder recorder{player.player};
    struct Subscription {
        tav::Player& p;
        tav::PlayerListener* l;
        ~Subscription() { p.removeListener(l); }
    } subscription{(player.player.addListener(&recorder), player.player), &recorder};
};
TempDir* StationHistory::media_ = nullptr;

TEST_F(StationHistory, EveryNewTitleIsStoredInTheOrderHeard) {
    ASSERT_TRUE(open());
    // The cycle repeats a title in a row (B, B) and comes back to A.
    IcyServer server(media_->file("radio.mp3"), {"--title-every", "16384", "--titles", "A|B|B|C"});
    ASSERT_TRUE(server.ready());
    tav::ThePlaylist().entries = {server.url()};
    tav::ThePlaylist().current = 0;
    ASSERT_TRUE(OpenUrl(server.url(), false));
    const std::vector<std::string> stored = listen(4);
    ASSERT_GE(stored.size(), 4u);
    // A, B, C, A ... from wherever listening began: B is stored once.
    const std::string next = "ABCA";
    for (size_t i = 1; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], std::string(1, next[next.find(stored[i - 1][0]) + 1])) << testing::PrintToString(stored);
}

TEST(SongHistoryLine, TitleTabAndLocalTime) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    const int64_t when = static_cast<int64_t>(std::mktime(&t));
    EXPECT_EQ(tav::SongHistoryLine({1, "Band - Song", when}), "Band - Song\t2025-03-01 07:05:09");
    EXPECT_EQ(tav::SongHistoryLine({2, "Tab\tinside", when}), "Tab\tinside\t2025-03-01 07:05:09");
}

}  // namespace
