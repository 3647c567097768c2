// The settings file under pressure: playlists of hundreds of thousands of
// entries, files over the size the reader takes, lines it does not look into,
// and the temporary files that saves killed midway leave behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "../storage/StorageTestUtil.h"
#include "platform/Paths.h"
#include "playlist/Playlist.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"
#include "TestState.h"

using namespace tavtest;
using tav::IniFile;

namespace {

class SettingsFile : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        media_ = {[](const std::string&) { return true; }, [] { return false; }, [](double) {}, [] { return 0.0; }};
        tav::Settings().playback.RememberState = true;
    }
    static std::vector<std::string> Entries(size_t n, size_t length) {
        std::vector<std::string> v;
        v.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            std::string e = "/home/user/Music/" + std::to_string(i) + "/";
            e.resize(length, 'x');
            v.push_back(std::move(e));
        }
        return v;
    }
};

const char* const kHotkeys = "[Hotkeys]\nEnabled=1\nCount=1\nHotkey0=3,80,0\n";

TEST_F(SettingsFile, AHundredThousandEntriesSurviveTheNextSaves) {
    // The hotkeys come after the playlist in the file, as an older save left them.
    writeIni("[Playback]\nRememberState=1\n[State]\nTrackCount=1\n[Playlist]\nTrack0=/a.mp3\n" + std::string(kHotkeys));
    tav::LoadHotkeys(tav::TheHotkeys());
    tav::ThePlaylist().entries = Entries(100000, 100);  // 10 MB of playlist
    tav::ThePlaylist().current = 99999;
    ASSERT_TRUE(SaveState());
    // The settings save re-reads the file and must write all of it back.
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    ASSERT_TRUE(tav::SaveHotkeys(tav::TheHotkeys()));

    tav::ThePlaylist() = tav::Playlist{};
    LoadState();
    EXPECT_EQ(tav::ThePlaylist().entries, Entries(100000, 100));
    EXPECT_EQ(tav::ThePlaylist().current, 99999);
    tav::TheHotkeys() = tav::HotkeyList{};
    tav::LoadHotkeys(tav::TheHotkeys());
    ASSERT_EQ(tav::TheHotkeys().items.size(), 1u);
    EXPECT_EQ(tav::TheHotkeys().items[0].key, 80u);
}

TEST_F(SettingsFile, APlaylistBeyondTheLimitKeepsTheFileReadable) {
    // 34 000 entries of 2047 characters: more than the reader takes.
    writeIni(std::string("[Playback]\nRememberState=1\n") + kHotkeys);
    tav::ThePlaylist().entries = Entries(34000, 2047);
    tav::ThePlaylist().current = 3;
    ASSERT_TRUE(SaveState());
    IniFile ini;
    ASSERT_TRUE(ini.load(ini_));  // whole, below the cap
    const int saved = ini.getInt("State", "TrackCount", 0);
    EXPECT_GT(saved, 25000);
    EXPECT_LT(saved, 34000);
    EXPECT_TRUE(ini.hasKey("Playlist", "Track" + std::to_string(saved - 1)));
    EXPECT_FALSE(ini.hasKey("Playlist", "Track" + std::to_string(saved)));
    // Room stays for the other saves.
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    ASSERT_TRUE(ini.load(ini_));
    EXPECT_EQ(ini.getInt("Hotkeys", "Count", 0), 1);
}

TEST_F(SettingsFile, AFileOverTheCapIsNeverOverwritten) {
    std::string text = "[Playback]\nVolume=40\n[Other]\n";
    const std::string filler = "k=0123456789012345678901234567890123456789\n";
    while (text.size() <= IniFile::kMaxFileBytes) text += filler;
    text += "last=1\n";
    writeIni(text);
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    EXPECT_FLOAT_EQ(tav::ThePlayerState().Volume, 0.4f);  // what can be read is used
    EXPECT_FALSE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    EXPECT_FALSE(SaveState());
    EXPECT_FALSE(tav::SaveHotkeys(tav::TheHotkeys()));
    EXPECT_EQ(readIni(), text);
}

TEST_F(SettingsFile, LinesTooLongToReadAreWrittenBackAsTheyWere) {
    const std::string longLine = "Blob=" + std::string(IniFile::kMaxLineBytes + 100, 'b');
    writeIni("[Unknown]\n" + longLine + "\nafter=1\n[Playback]\nVolume=40\n");
    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    ASSERT_TRUE(tav::SaveSettings(tav::Settings(), tav::ThePlayerState(), dsp_, tav::TheRecentFiles().entries));
    const std::string back = readIni();
    EXPECT_NE(back.find("[Unknown]\n" + longLine + "\nafter=1\n"), std::string::npos);
}

TEST_F(SettingsFile, TemporaryFilesOfKilledSavesGoAtStart) {
    writeIni("[Playback]\nVolume=40\n");
    auto make = [&](const std::string& name, bool old) {
        const std::string path = dir_.file(name);
        WriteFile(path, "[Playback]\nVolume=1\n");
        if (old) {
            const time_t then = time(nullptr) - 3600;
            utimbuf times{then, then};
            utime(path.c_str(), &times);
        }
        return path;
    };
    const std::string stale1 = make("Tavrolune.ini.tmpAb12Cd", true);
    const std::string stale2 = make("Tavrolune.ini.tmpZZZZZZ", true);
    // Another process may be saving right now: a fresh one stays.
    const std::string fresh = make("Tavrolune.ini.tmp9x9x9x", false);
    // Not of our pattern.
    const std::string shortName = make("Tavrolune.ini.tmpAB", true);
    const std::string other = make("Other.ini.tmpAbCdEf", true);
    const std::string punctuation = make("Tavrolune.ini.tmp..abcd", true);
    mkdir(dir_.file("Tavrolune.ini.tmpFolder").c_str(), 0700);

    tav::LoadSettings(tav::Settings(), tav::ThePlayerState());
    EXPECT_FALSE(tav::PathExists(stale1));
    EXPECT_FALSE(tav::PathExists(stale2));
    for (const std::string& kept : {fresh, shortName, other, punctuation, dir_.file("Tavrolune.ini.tmpFolder")})
        EXPECT_TRUE(tav::PathExists(kept)) << kept;
    EXPECT_FLOAT_EQ(tav::ThePlayerState().Volume, 0.4f);
}

}  // namespace
