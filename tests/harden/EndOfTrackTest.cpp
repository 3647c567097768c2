// The end of a track is only posted from the engine's thread; whether the next
// entry plays is decided on the UI thread from the settings it owns, as they
// are when the message is handled.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Player.h"
#include "playlist/Navigation.h"
#include "playback/AudioBackend.h"
#include "storage/AppSettings.h"

using namespace tavtest;

namespace {

TEST(EndOfTrack, ThePostedMessageCarriesNoDecisionAndTheUiThreadMakesIt) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("short.flac"), 440, 0.3));
    struct Case {
        bool autoAdvance;
        int repeat;
        bool plays;
    } cases[] = {{true, 0, true}, {false, 0, false}, {false, 1, true}, {false, 2, true}, {true, 2, true}};
    for (const Case& c : cases) {
        OfflinePlayer player;
        auto& p = tav::Settings().playback;
        // The settings at the end of the track are not what counts ...
        p.AutoAdvance = !c.autoAdvance;
        tav::ThePlayerState().RepeatMode = c.repeat == 0 ? 1 : 0;
        ASSERT_TRUE(CurrentPlayer().open(dir.file("short.flac")));
        player.render(5);
        ASSERT_TRUE(player.ended());
        std::vector<tav::MediaKind> posted;
        for (const auto& m : player.poster.take())
            if (const auto* end = m.as<tav::msg::EndOfTrack>()) posted.push_back(end->kind);
        ASSERT_EQ(posted, std::vector<tav::MediaKind>{tav::MediaKind::Audio});
        // ... but those when the UI thread handles the message (as the Next
        // command with the end-of-track detail).
        p.AutoAdvance = c.autoAdvance;
        tav::ThePlayerState().RepeatMode = c.repeat;
        EXPECT_EQ(tav::NextEntryPlays(CurrentCore(), tav::kEndOfTrackDetail), c.plays)
            << c.autoAdvance << " " << c.repeat;
    }
    // The other senders of Next keep their meaning: 0 plays, 1 loads paused.
    OfflinePlayer player;
    EXPECT_TRUE(tav::NextEntryPlays(player.core, 0));
    EXPECT_FALSE(tav::NextEntryPlays(player.core, 1));
}

}  // namespace
