// Corrupt and mislabelled files say what is wrong with them: the format
// error of the opening table, not "Unknown error.".
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"

using namespace tavtest;

namespace {

TEST(CorruptFiles, AreReportedAsAnUnsupportedFormat) {
    TempDir dir;
    ASSERT_TRUE(MakeTone(dir.file("whole.mp3"), 440, 2, {"-f", "mp3"}));
    ASSERT_TRUE(MakeTone(dir.file("whole.ogg"), 440, 2, {"-c:a", "libvorbis"}));
    const std::string mp3 = ReadFile(dir.file("whole.mp3")), ogg = ReadFile(dir.file("whole.ogg"));
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty.mp3", ""}, {"empty.ogg", ""}, {"text.mp3", "This is a text file, not music.\n"}};
    for (size_t cut : {4, 16, 64, 128, 417})
        files.push_back({"cut" + std::to_string(cut) + ".mp3", mp3.substr(0, cut)});
    for (size_t cut : {4, 16, 64, 128, 417, 1024, 4096})
        files.push_back({"cut" + std::to_string(cut) + ".ogg", ogg.substr(0, cut)});
    std::string noise;
    uint32_t x = 7;
    // Each step of the linear congruential generator keeps bits 16 to 23 of the state as one byte;
    // with the fixed seed 7 the same 20000 bytes of noise come out on every run.
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    files.push_back({"noise.mp3", noise});

    for (const auto& [name, bytes] : files) {
        WriteFile(dir.file(name), bytes);
        // A fresh player for each file, so exactly one message box means this file's open alone
        // produced it.
        OfflinePlayer player;
        EXPECT_FALSE(CurrentPlayer().open(dir.file(name))) << name;
        ASSERT_EQ(player.ui.boxes.size(), 1u) << name;
        // The box names the file and gives the format error for empty, text, truncated and noise
        // input alike.
        EXPECT_EQ(player.ui.boxes[0].text, "Cannot play file:\n" + name + "\n\nUnsupported file format.");
        // A zero stream handle shows the failed open left no stream behind.
        EXPECT_EQ(tav::Session().playStream, 0u) << name;
    }
}

}  // namespace
