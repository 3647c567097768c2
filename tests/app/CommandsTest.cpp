// The command table: dispatch by id and range, the video guards, hotkeys.
#include <gtest/gtest.h>

#include "Player.h"

#include "AppTestUtil.h"
#include "app/Commands.h"
#include "commands/PostCommand.h"
#include "platform/UiThread.h"
#include "hotkeys/Hotkeys.h"
#include "playlist/Core.h"

namespace {

using tav::Command;
using tav::CommandOf;

// One recorded dispatch: the command number and its detail value.
struct Call {
    int id;
    intptr_t detail;
};

class Commands : public ::testing::Test {
protected:
    // Replaces an operation with one that notes its calls.
    void record(const char* operation) {
        // bind returns false for an unknown operation name, so a misspelt name fails the test
        // here.
        ASSERT_TRUE(commands.bind(operation, [this](Command id, intptr_t detail) {
            calls.push_back({tav::Id(id), detail});
        }));
    }
    void dispatch(int id, intptr_t detail = 0) { commands.dispatch(CommandOf(id), detail); }

    tav::Core core;
    // Built on core, so the video guards read core's player state.
    tav::CommandDispatcher commands{core};
    std::vector<Call> calls;
};

TEST_F(Commands, RangesAndSingleIdsFindTheirOperation) {
    struct Case {
        int id;
        const char* operation;
    };
    // Both ends of ranges are checked (240 and 243, 6000 and 6009), and so are two ids, 102 and
    // 701, that share one operation.
    const Case cases[] = {
        {101, "OpenFilesCommand"},  {102, "DestroyMainWindow"}, {701, "DestroyMainWindow"},
        {204, "NextTrack"},         {240, "ToggleStreamEffect"}, {243, "ToggleStreamEffect"},
        {244, "NextReverbChoice"},  {249, "ToggleDspEffect"},    {261, "SpeakTagField"},
        {279, "ShowTagDialog"},     {5099, "SwitchToDevice"},    {6000, "OpenRecentEntry"},
        {6009, "OpenRecentEntry"},  {7100, "DeletePreset"},      {7200, "SavePresetAsNew"},
    };
    for (const Case& c : cases) {
        const tav::CommandInfo* e = tav::FindCommand(CommandOf(c.id));
        ASSERT_NE(e, nullptr) << c.id;
        EXPECT_STREQ(e->operation, c.operation) << c.id;
    }
    // Ids just outside ranges, such as 239, 6010 and 7201, find no entry.
    for (int id : {0, 100, 115, 239, 253, 280, 6010, 7201, 9999})
        EXPECT_EQ(tav::FindCommand(CommandOf(id)), nullptr) << id;
}

TEST_F(Commands, RangesDoNotOverlap) {
    const auto table = tav::CommandTable();
    // Each range has first <= last and no two ranges share an id, so one id cannot find two
    // operations.
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_LE(tav::Id(table[i].first), tav::Id(table[i].last));
        for (size_t j = i + 1; j < table.size(); ++j)
            EXPECT_TRUE(tav::Id(table[i].last) < tav::Id(table[j].first) ||
                        tav::Id(table[j].last) < tav::Id(table[i].first))
                << tav::Id(table[i].first) << " and " << tav::Id(table[j].first);
    }
}

TEST_F(Commands, DispatchPassesIdAndLParamToTheBoundOperation) {
    record("NextTrack");
    record("ToggleStreamEffect");
    EXPECT_FALSE(commands.bind("NoSuchOperation", [](Command, intptr_t) {}));
    dispatch(204, 1);
    dispatch(242, 0);
    // 4242 is in no range, so dispatching it adds no call.
    dispatch(4242, 0);  // unknown
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 204);
    EXPECT_EQ(calls[0].detail, 1);
    EXPECT_EQ(calls[1].id, 242);
}

TEST_F(Commands, VideoCommandsActOnlyWithAVideo) {
    // A video backend that only says it holds a video.
    struct LoadedVideo final : tav::PlaybackBackend {
        // Only kind and loaded matter to the guards here; the other overrides do nothing.
        tav::MediaKind kind() const override { return tav::MediaKind::Video; }
        bool claims(const std::string&) const override { return false; }
        bool open(const std::string&, const tav::OpenOptions&) override { return false; }
        void release() override {}
        bool loaded() const override { return true; }
        bool playing() const override { return true; }
        bool play() override { return false; }
        void pause() override {}
        void stop() override {}
        bool seekTo(double) override { return false; }
        bool seekBy(double) override { return false; }
        double position() const override { return 0; }
        double length() const override { return 0; }
        void applyVolume(float, bool) override {}
        std::string title() const override { return {}; }
        std::string tag(std::string_view) const override { return {}; }
    };
    record("CycleSubtitles");
    record("ToggleFullscreen");
    // Without a video backend, both commands are dropped.
    dispatch(1201);
    dispatch(1200);
    EXPECT_TRUE(calls.empty());
    core.player.setVideoBackend(std::make_unique<LoadedVideo>());
    dispatch(1201);
    // With a loaded video backend, 1201 passes, but 1200 also needs session().videoLoaded.
    dispatch(1200);  // kind alone is not enough for full screen
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 1201);
    core.player.session().videoLoaded = true;
    dispatch(1200);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Commands, EveryDispatchIsNotedInTheTestLog) {
    tavtest::TempDir dir;
    tavtest::TestLogCapture log(dir);
    // 232 as if its operation were not written yet: the log says so.
    ASSERT_TRUE(commands.bind("AdjustCurrent", nullptr));
    dispatch(232, 0);
    record("NextTrack");
    dispatch(204, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"command\t232\t0", "pending\t232", "command\t204\t1"}));
}

TEST_F(Commands, MediaHotkeysPostTransportCommands) {
    tavtest::RecordingPoster poster;
    tavtest::ScopedPoster scoped(&poster);
    // The four media hotkeys post commands 201 to 204, in this order, each with detail 0.
    tav::HandleHotkey(tav::TheHotkeys(), tav::kHotkeyMediaPlayPause);
    tav::HandleHotkey(tav::TheHotkeys(), tav::kHotkeyMediaStop);
    tav::HandleHotkey(tav::TheHotkeys(), tav::kHotkeyMediaPrevious);
    tav::HandleHotkey(tav::TheHotkeys(), tav::kHotkeyMediaNext);
    // A hotkey with no assignment posts nothing, so exactly four messages are expected.
    tav::HandleHotkey(tav::TheHotkeys(), 77);  // no assignment
    const auto posted = poster.take();
    ASSERT_EQ(posted.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto* command = posted[i].as<tav::msg::Command>();
        ASSERT_NE(command, nullptr) << i;
        EXPECT_EQ(tav::Id(command->command), 201 + static_cast<int>(i));
        EXPECT_EQ(command->detail, 0);
    }
}

}  // namespace

namespace {

TEST(DialogMessages, AnOpenDialogGetsItsMessageUntilItCloses) {
    int calls = 0;
    // Dialog messages as a sender would declare them.
    struct TrackMoved {
        int to = 0;
    };
    struct ListReady {};
    // A handler registered for TrackMoved only; delivery returns true only when a handler for that
    // message type is routed.
    tav::RouteToDialog<TrackMoved>([&calls](const TrackMoved& m) {
        ++calls;
        EXPECT_EQ(m.to, 7);
        // Stopping the route from inside its own handler is allowed, and the next TrackMoved finds
        // no route.
        tav::StopRoutingToDialog<TrackMoved>();  // closes while handling it
    });
    // ListReady has no route, so it is not delivered.
    EXPECT_FALSE(tav::DeliverToDialog(ListReady{}));
    EXPECT_TRUE(tav::DeliverToDialog(TrackMoved{7}));
    EXPECT_FALSE(tav::DeliverToDialog(TrackMoved{7}));
    EXPECT_EQ(calls, 1);
}

}  // namespace
