#pragma once
// Shared set-up for the storage tests: a private settings file and the
// test's own records back at their defaults.
#include <gtest/gtest.h>

#include <string>

#include "support/Fixtures.h"
#include "playlist/Playlist.h"
#include "playlist/PlaylistState.h"
#include "storage/Settings.h"
#include "TestState.h"

namespace tavtest {

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::Settings() = tav::AppSettings{};
        tav::ThePlayerState() = tav::PlayerState{};
        tav::TheHotkeys() = tav::HotkeyList{};
        tav::ThePlaylist() = tav::Playlist{};
        tav::TheRecentFiles() = tav::RecentFiles{};
        ini_ = dir_.file("Tavrolune.ini");
        tav::UseSettingsFile(ini_);
    }

    // The playlist state of the records above, opened and positioned through media_.
    bool SaveState() { return tav::SavePlaylistState(tav::ThePlaylist(), tav::Settings(), media_); }
    void LoadState() { tav::LoadPlaylistState(tav::ThePlaylist(), tav::Settings(), media_); }

    void writeIni(const std::string& text) { WriteFile(ini_, text); }
    std::string readIni() const { return ReadFile(ini_); }
    tav::IniFile loadIni() const {
        tav::IniFile ini;
        ini.load(ini_);
        return ini;
    }

    TempDir dir_;
    std::string ini_;
    // The DSP sections as a player's effects keep them: not loaded yet.
    tav::StoredDspSettings dsp_;
    tav::PlaylistMedia media_{[](const std::string&) { return false; }, [] { return false; }, [](double) {},
                              [] { return 0.0; }};
};

}  // namespace tavtest
